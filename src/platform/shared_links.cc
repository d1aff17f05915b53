#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/host_support.h"

namespace {

constexpr int link_hops_max = 40;

bool is_shared_folder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

std::vector<std::string> steps_of(const std::string& path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) steps.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

}  // namespace

// Walks the path a step at a time as the host would, following each link
// where it stands; the folders walked so far hold no link, so ".." in a
// link's text is taken on the text.
std::string shared_link_problem(const std::string& host_path) {
  // The steps still to walk, the next one last.
  std::vector<std::string> to_walk = steps_of(host_path);
  std::reverse(to_walk.begin(), to_walk.end());
  std::string walked = host_path.starts_with("/") ? "/" : ".";
  int hops = 0;
  while (!to_walk.empty()) {
    const std::string step = to_walk.back();
    to_walk.pop_back();
    if (step == ".") continue;
    if (step == "..") {
      walked = parent_of(walked);
      continue;
    }
    const std::string here = host_child(walked, step);
    struct stat status;
    if (lstat(here.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      walked = here;
      continue;
    }
    struct stat folder;
    if (stat(walked.c_str(), &folder) == 0 && is_shared_folder(folder) &&
        status.st_uid != geteuid() && status.st_uid != folder.st_uid)
      return "it leads through a symbolic link in a shared folder that "
             "belongs to another user";
    if (++hops > link_hops_max) return host_error_text(ELOOP);
    std::string target;
    if (!read_link(here, target)) return "";
    // The link's steps come next, in its place.
    std::vector<std::string> link_steps = steps_of(target);
    to_walk.insert(to_walk.end(), link_steps.rbegin(), link_steps.rend());
    if (target.starts_with("/")) walked = "/";
  }
  return "";
}
