#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos.h"

namespace {

// Links count as ordinary only when they lead to a regular file; the host
// may also leave the type unknown, and then only stat can tell.
bool is_ordinary(DIR* directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status;
  return fstatat(dirfd(directory), entry.d_name, &status, 0) == 0 &&
         S_ISREG(status.st_mode);
}

std::vector<dos_dir_entry> read_host_directory(const std::string& host_dir) {
  std::vector<dos_dir_entry> entries;
  DIR* directory = opendir(host_dir.c_str());
  if (directory == nullptr) return entries;
  while (const dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    dos_dir_entry item;
    item.host_name = name;
    item.ordinary = is_ordinary(directory, *entry);
    item.hidden = name[0] == '.';
    entries.push_back(std::move(item));
  }
  closedir(directory);
  std::sort(entries.begin(), entries.end(),
            [](const dos_dir_entry& a, const dos_dir_entry& b) {
              return a.host_name < b.host_name;
            });
  return entries;
}

std::string parent_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

}  // namespace

// One listing per host directory for the whole run: the aliases stay the
// same however often a directory is searched.
const std::vector<dos_dir_entry>& dos_system::list_directory(
    const std::string& host_dir) {
  auto found = listings_.find(host_dir);
  if (found != listings_.end()) return found->second;
  std::vector<dos_dir_entry> entries = read_host_directory(host_dir);
  std::vector<std::string> host_names;
  host_names.reserve(entries.size());
  for (const dos_dir_entry& entry : entries)
    host_names.push_back(entry.host_name);
  std::vector<std::string> dos_names = assign_dos_names(host_names);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].dos_name = std::move(dos_names[i]);
  }
  return listings_.emplace(host_dir, std::move(entries)).first->second;
}

void dos_system::forget_directory(const std::string& host_path) {
  listings_.erase(parent_of(host_path));
}
