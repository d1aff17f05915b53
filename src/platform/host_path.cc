#include <algorithm>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

// Exact name first; then a name equal without ASCII case, the first such
// in byte order; then a long name's alias.
const dos_dir_entry* find_step(const std::vector<dos_dir_entry>& entries,
                               const std::string& step) {
  for (const dos_dir_entry& entry : entries) {
    if (entry.host_name == step) return &entry;
  }
  const dos_dir_entry* first = nullptr;
  for (const dos_dir_entry& entry : entries) {
    if (equal_ignoring_ascii_case(entry.host_name, step) &&
        (first == nullptr || entry.host_name < first->host_name))
      first = &entry;
  }
  if (first != nullptr) return first;
  for (const dos_dir_entry& entry : entries) {
    if (equal_ignoring_ascii_case(entry.dos_name, step)) return &entry;
  }
  return nullptr;
}

}  // namespace

bool dos_system::host_path(const std::string& full, std::string& host,
                           std::string* unreadable) {
  const drive& disk = drives_[full[0] - 'A'];
  if (!disk.exists) return false;
  std::string path = disk.host_root;
  // Past the "X:\" every step is separated by one "\".
  size_t start = 3;
  while (start < full.size()) {
    size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    std::string step = full.substr(start, end - start);
    const dos_listing& folder = directories_->read(path);
    // Unlisted, a folder's steps can only be taken by their exact names.
    if (unreadable != nullptr && unreadable->empty() && folder.error != 0)
      *unreadable = unreadable_folder_text(
          full.substr(0, std::max<size_t>(start - 1, 3)), folder.error);
    // A step not found keeps its text: a created file gets that name.
    const dos_dir_entry* entry = find_step(folder.entries, step);
    path = host_child(path, entry ? std::string(entry->host_name) : step);
    start = end + 1;
  }
  host = path;
  return true;
}

bool dos_system::resolve(const char* path, std::string& host,
                         std::string& reason) {
  std::string full;
  if (!full_path(path, full, &reason)) return false;
  if (host_path(full, host)) return true;
  reason = missing_drive_text(full[0] - 'A');
  return false;
}
