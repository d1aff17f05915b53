#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drive_map.h"
#include "platform/host_calls.h"

namespace {

// Unset or empty is 437. The page is loaded here, so that a host without
// its tables stops the run before it starts.
dos_status read_code_page(dos_drive_map& map) {
  const char* value = getenv("TARVOLIN_CODEPAGE");
  const std::string text = value != nullptr ? value : "";
  const bool is_number = !text.empty() && text.size() <= 4 &&
                         text.find_first_not_of("0123456789") == std::string::npos;
  int number = text.empty() ? 437 : is_number ? std::stoi(text) : 0;
  // Written as the page is named: "437", never "0437".
  if (is_number && std::to_string(number) != text) number = 0;
  const dos_status loaded = map.code_page.load(number);
  if (loaded.ok()) return loaded;
  return dos_status::invalid("TARVOLIN_CODEPAGE is \"" + text + "\": " + loaded.message());
}

// The current drive and folder come from it; one the host cannot name (too
// long, removed) would silently make every relative path another one.
dos_status read_working_directory(dos_drive_map& map) {
  char* here = getcwd(nullptr, 0);
  const int error = here == nullptr ? errno : 0;
  if (here != nullptr) {
    map.host_working_dir = here;
    std::free(here);
  }
  if (error == 0 && map.host_working_dir.size() < PATH_MAX) return {};
  return dos_status::invalid("The working directory cannot be named: " +
                             std::string(std::strerror(error != 0 ? error : ENAMETOOLONG)));
}

// A drive's own variable, else the one for every drive.
dos_status read_namings(dos_drive_map& map) {
  const char* common = getenv("TARVOLIN_NAMES");
  for (int drive = 0; drive < 26; ++drive) {
    std::string variable = "TARVOLIN_NAMES_";
    variable += static_cast<char>('A' + drive);
    const char* value = getenv(variable.c_str());
    if (value == nullptr) {
      value = common;
      variable = "TARVOLIN_NAMES";
    }
    if (value == nullptr) continue;
    if (dos_status read = read_naming(value, map.naming[drive]); !read.ok())
      return dos_status::invalid(variable + " is \"" + value + "\": " + read.message());
  }
  return {};
}

}  // namespace

dos_status read_naming(const std::string& text, dos_naming& naming) {
  for (const dos_layer_row& row : dos_layer_rows()) {
    const std::string_view name = row.name;
    if (!text.starts_with(name) || (text.size() > name.size() && text[name.size()] != ':'))
      continue;
    naming = {};
    naming.layer = row.layer;
    naming.chosen = true;
    if (row.read_options(std::string_view(text).substr(name.size()), naming)) return {};
  }
  naming = {};
  return dos_status::invalid("the naming must be " + dos_layer_forms());
}

// Reads on past a setting that fails, so that the run it stops can still
// write its report where the other drives lead; the first failure is the
// one given. A drive whose variable fails has no root.
dos_status read_drive_map(dos_drive_map& map) {
  dos_status first;
  map.folders = std::make_shared<walked_folders>();
  for (auto read : {read_code_page, read_namings, read_working_directory}) {
    if (dos_status status = read(map); !status.ok() && first.ok()) first = status;
  }
  for (int drive = 0; drive < 26; ++drive) {
    std::string variable = "TARVOLIN_DRIVE_";
    variable += static_cast<char>('A' + drive);
    const char* value = getenv(variable.c_str());
    if (value == nullptr) {
      // With nothing set, every host path is a path on C:.
      map.host_root[drive] = drive == 'C' - 'A' ? "/" : "";
      continue;
    }
    map.host_root[drive] = value;
    map.set_empty[drive] = *value == '\0';
    std::string folder;
    const dos_status found =
        *value != '\0' ? map.folders->walk_to_folder(value, folder) : dos_status();
    if (!found.ok()) {
      map.host_root[drive].clear();
      if (first.ok())
        first = dos_status::invalid(variable + " is \"" + value + "\"" +
                                    (found.message().empty()
                                         ? ", which is not an existing directory"
                                         : ": " + found.message()));
      continue;
    }
    map.walked_root[drive] = folder;
  }
  return first;
}
