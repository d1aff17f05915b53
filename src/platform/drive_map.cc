#include <sys/stat.h>

#include <cstdlib>

#include "platform/dos.h"

namespace {

bool is_directory(const std::string& host_path) {
  struct stat status;
  return stat(host_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool read_drive_map(dos_drive_map& map, std::string& message) {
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
    if (*value != '\0' && !is_directory(value)) {
      message = variable + " is \"" + value +
                "\", which is not an existing directory";
      return false;
    }
  }
  return true;
}
