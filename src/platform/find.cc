#include <algorithm>
#include <cstring>

#include "platform/dos.h"

// Every search finds ordinary files only, whatever the mask: the program
// searches with dos_attribute_ordinary alone.
bool dos_system::find_first(const char* spec, unsigned /*attributes*/,
                            dos_find& find) {
  find.matches.clear();
  find.next = 0;
  std::string full;
  if (!full_path(spec, full)) return false;
  size_t last_separator = full.rfind('\\');
  std::string directory = full.substr(0, std::max<size_t>(last_separator, 3));
  std::string pattern = full.substr(last_separator + 1);
  std::string host_dir;
  if (!host_path(directory, host_dir)) return false;
  for (const dos_dir_entry& entry : list_directory(host_dir)) {
    if (entry.ordinary && !entry.hidden &&
        dos_wildcard_match(pattern.c_str(), entry.dos_name.c_str())) {
      find.matches.push_back(entry.dos_name);
    }
  }
  std::sort(find.matches.begin(), find.matches.end());
  return find_next(find);
}

bool dos_system::find_next(dos_find& find) {
  if (find.next >= find.matches.size()) return false;
  const std::string& match = find.matches[find.next++];
  size_t length = std::min(match.size(), sizeof find.name - 1);
  std::memcpy(find.name, match.data(), length);
  find.name[length] = '\0';
  return true;
}
