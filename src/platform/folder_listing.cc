/*
 * Lists the files and folders that a DOS path names, sorted by DOS name, each with its host name
 * and host path. The path is made full and turned into a host path; what the host finds there
 * decides between a whole folder and a folder with a pattern. The listing then comes from the
 * directory cache and is filtered here. On failure the result is false and reason says why.
 */
#include <sys/stat.h>

#include <algorithm>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/dos_text.h"
#include "platform/host_calls.h"

// A path that names a folder lists it whole; any other path is a folder
// and a pattern, as a directory search takes it.
bool dos_system::list_folder(const char* spec,
                             std::vector<dos_folder_entry>& entries,
                             std::string& reason) {
  std::string full;
  if (!full_path(spec, full, &reason)) return false;
  std::string host;
  if (!host_path(full, host)) {
    reason = missing_drive_text(full[0] - 'A');
    return false;
  }
  std::string folder = full;
  std::string pattern = "*.*";
  struct stat status;
  // stat follows links, so a link to a folder is listed as that folder. A path that does not exist
  // also comes here: "T:\FILES\*.ZIP" becomes the folder "T:\FILES" and the pattern "*.ZIP".
  if (stat(host.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    const size_t last_separator = full.rfind('\\');
    folder = full.substr(0, std::max<size_t>(last_separator, 3));
    pattern = full.substr(last_separator + 1);
    // The host path still names the full path with its pattern, so it is formed again for the
    // folder alone.
    host_path(folder, host);
  }
  const dos_listing& found = directories_->read(host, drives_[full[0] - 'A'].naming, full[0]);
  if (found.error != 0) {
    reason = unreadable_folder_text(folder, found.error_text);
    return false;
  }
  if (!found.opened) {
    reason = "the folder " + folder + " does not exist";
    return false;
  }
  const dos_wildcard match(pattern.c_str(), code_page_);
  for (const dos_dir_entry& entry : found.entries) {
    // A dos_size of 0 marks an entry without a DOS name, which no DOS path could reach.
    if (entry.hidden || entry.dos_size == 0 || !(entry.ordinary || entry.folder))
      continue;
    // The listing ends each name with a NUL.
    if (!match.matches(found.dos_name(entry).data())) continue;
    const std::string host_name(found.host_name(entry));
    entries.push_back({std::string(found.dos_name(entry)), entry.folder, host_name,
                       host_child(host, host_name)});
  }
  // An empty folder is a valid result with no entries; a pattern or single name that matches
  // nothing is a failure.
  const bool whole_folder = folder == full;
  if (entries.empty() && !whole_folder) {
    reason = pattern.find_first_of("?*") == std::string::npos
                 ? "there is no such file or folder"
                 : "nothing in " + folder + " matches " + pattern;
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const dos_folder_entry& a, const dos_folder_entry& b) {
              return a.dos_name < b.dos_name;
            });
  return true;
}
