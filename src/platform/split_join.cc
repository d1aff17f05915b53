/*
 * Cuts a path into drive, directory, base name and extension by its text alone, leaving separators
 * and the dot inside the parts so that joining them gives the same path back.
 */
#include <algorithm>

#include "platform/names.h"
#include "platform/dos_text.h"

void split_path(const char* path, dos_path_parts& parts) {
  std::string rest = path;
  parts = dos_path_parts();
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  size_t name_start = rest.find_last_of("\\/");
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  parts.directory = rest.substr(0, name_start);
  std::string name = rest.substr(name_start);
  // Sought in the name only, so the dot in \BBS.DAT\LIST starts no extension.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) dot = name.size();
  parts.base_name = name.substr(0, dot);
  parts.extension = name.substr(dot);
}

std::string join_path(const dos_path_parts& parts) {
  std::string path = parts.drive + parts.directory;
  if (!parts.directory.empty() && !is_dos_separator(parts.directory.back())) {
    path += '\\';
  }
  path += parts.base_name;
  if (!parts.extension.empty() && parts.extension[0] != '.') path += '.';
  return path + parts.extension;
}

std::string folder_of(const std::string& full_path) {
  // At least three characters stay: C:\A.TXT has its last backslash at 2 and gives the root C:\,
  // not C: alone.
  return full_path.substr(0, std::max<size_t>(full_path.rfind('\\'), 3));
}
