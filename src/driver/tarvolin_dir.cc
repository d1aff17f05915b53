#include "driver/tarvolin_dir.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char usage_text[] =
    "Usage: tarvolin-dir [-l] [DOS path or pattern]\n"
    "Lists a DOS folder as TARVOLIN sees it: DOS name, file or folder, host\n"
    "name, and with -l the host path. Without a path, the current folder.\n";

std::string entry_line(const dos_folder_entry& entry, bool long_form) {
  std::string line = entry.dos_name;
  line.resize(std::max<size_t>(line.size(), 12), ' ');
  line += entry.folder ? "  folder  " : "  file    ";
  line += entry.host_name;
  if (long_form) line += "  " + entry.host_path;
  return line + "\n";
}

}  // namespace

int run_tarvolin_dir(dos_system& dos, int argc, const char* const* argv) {
  bool long_form = false;
  const char* spec = ".";
  int given = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-l") == 0) {
      long_form = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      dos.write_plain(usage_text);
      return 0;
    } else if (argv[i][0] == '-' || ++given > 1) {
      write_plain_error(usage_text);
      return 1;
    } else {
      spec = argv[i];
    }
  }
  std::vector<dos_folder_entry> entries;
  std::string reason;
  if (!dos.list_folder(spec, entries, reason)) {
    write_plain_error("tarvolin-dir: " + std::string(spec) + ": " + reason + "\n");
    return 1;
  }
  std::string text;
  for (const dos_folder_entry& entry : entries) text += entry_line(entry, long_form);
  dos.write_plain(text);
  return 0;
}
