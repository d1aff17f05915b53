/*
 * Searches a folder for DOS names that match a pattern. find_first splits the full path into
 * folder and pattern, reads the folder through the directory cache and copies every matching name
 * into the caller's dos_find; find_next then hands them out one by one. The search's state lives
 * in that object, so searches with separate objects do not disturb each other's place.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/dos_text.h"

// The listing keeps the ordinary files in DOS-name order already, so a
// search only filters.
bool dos_system::find_first(const char* spec, unsigned /*attributes*/,
                            dos_find& find) {
  // Everything is reset first, so a dos_find can be used again after an earlier search.
  find.matches.clear();
  find.next = 0;
  find.failure.clear();
  find.folder_missing = false;
  std::string full;
  if (!full_path(spec, full, &find.failure)) return false;
  size_t last_separator = full.rfind('\\');
  // At least 3 characters are kept, so that "T:\*.*", with its last separator at 2, gives "T:\"
  // and not "T:". "T:\FILES\*.ZIP" gives "T:\FILES".
  std::string directory = full.substr(0, std::max<size_t>(last_separator, 3));
  const dos_wildcard pattern(full.c_str() + last_separator + 1, code_page_);
  std::string host_dir;
  std::string unreadable;
  if (!host_path(directory, host_dir, &unreadable)) {
    find.failure = missing_drive_text(full[0] - 'A');
    return false;
  }
  const drive& disk = drives_[full[0] - 'A'];
  const dos_listing& found = directories_->read(host_dir, disk.naming, full[0]);
  // None of these cases ends the search: the names the listing does hold are still matched, so
  // find_first can return true with a failure text set.
  if (found.error != 0)
    find.failure = unreadable_folder_text(directory, found.error_text);
  else if (!found.opened)
    // The folder may be there under a name that an unlisted folder hid.
    find.failure = unreadable;
  else if (found.unnamed > 0)
    find.failure = std::to_string(found.unnamed) + " names in " + directory +
                   " got no DOS name, since every alias code of their stem is taken: "
                   "they cannot be found";
  // The folder counts as missing only when no other failure explains why it did not open.
  find.folder_missing = !found.opened && find.failure.empty();
  find.matches.reserve(found.search_order.size());
  for (uint32_t index : found.search_order) {
    const std::string_view name = found.dos_name(found.entries[index]);
    if (!pattern.matches(name.data())) continue;
    find.matches.emplace_back(name);
    if (found.entries[index].aliased && !disk.naming.chosen) ++default_aliases_found_;
  }
  return find_next(find);
}

bool dos_system::find_next(dos_find& find) {
  if (find.next >= find.matches.size()) return false;
  const std::string& match = find.matches[find.next++];
  // A name too long for the field is cut, leaving room for the NUL.
  size_t length = std::min(match.size(), sizeof find.name - 1);
  std::memcpy(find.name, match.data(), length);
  find.name[length] = '\0';
  return true;
}
