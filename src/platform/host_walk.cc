// Host paths walked a step at a time from an open folder: each symbolic
// link is judged where it stands, by its owner, and then followed from
// there, so that the link judged is the link followed and no name is
// looked up twice.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos_text.h"
#include "platform/host_calls.h"

namespace {

constexpr int link_hops_max = 40;

// Whoever owns a link chooses where it leads; a run goes only where root
// or its own user chose, wherever the link stands.
bool may_follow(const struct stat& link) {
  return link.st_uid == 0 || link.st_uid == geteuid();
}

std::string owner_text(uid_t owner) {
  std::string text = "uid " + std::to_string(owner);
  if (const passwd* user = getpwuid(owner)) text = user->pw_name + (" (" + text + ")");
  return text;
}

// The steps of a path, the first one last, ready to be taken from the back.
void push_steps(const std::string& path, std::vector<std::string>& to_walk) {
  const std::vector<std::string> steps = path_steps(path, "/");
  to_walk.insert(to_walk.end(), steps.rbegin(), steps.rend());
}

// Where an absolute or relative walk starts.
int open_start(const std::string& path, std::string& folder_path) {
  folder_path = path.starts_with("/") ? "/" : ".";
  return ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The target of the link open as `link` (an O_PATH handle of the link
// itself), read through that handle.
std::string link_text(int link) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t length = readlinkat(link, "", text.data(), text.size());
    if (length < 0) return "";
    if (static_cast<size_t>(length) < text.size())
      return std::string(text.data(), static_cast<size_t>(length));
    text.resize(text.size() * 2);
  }
}

// A step opened as itself, a link not followed: what is judged on this
// handle is what is followed or entered, whatever another user swaps in
// meanwhile.
struct open_step {
  open_step(const open_step&) = delete;
  open_step& operator=(const open_step&) = delete;
  open_step(int folder, const std::string& name)
      : handle(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}
  ~open_step() {
    if (handle >= 0) ::close(handle);
  }
  int release() { return std::exchange(handle, -1); }
  int handle;
};

}  // namespace

walked_path::~walked_path() {
  if (folder >= 0) ::close(folder);
}

dos_status walk_host_path(const std::string& host_path, walked_path& walked) {
  walked.folder = open_start(host_path, walked.folder_path);
  if (walked.folder < 0) return host_failure(errno);
  return walk_on(host_path, walked);
}

dos_status walk_on(const std::string& steps, walked_path& walked) {
  auto fail = [](int error, const std::string& why) { return host_failure(error, why); };
  auto fail_by = [](int error) { return host_failure(error); };
  std::vector<std::string> to_walk;
  push_steps(steps, to_walk);
  int hops = 0;
  while (!to_walk.empty()) {
    const std::string step = to_walk.back();
    to_walk.pop_back();
    if (step == ".") continue;
    const bool last = to_walk.empty();
    if (step == "..") {
      const int up = openat(walked.folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0) return fail_by(errno);
      ::close(walked.folder);
      walked.folder = up;
      walked.folder_path = parent_of(walked.folder_path);
      if (last) break;
      continue;
    }
    open_step opened(walked.folder, step);
    struct stat status;
    if (opened.handle < 0 || fstat(opened.handle, &status) != 0) {
      // A last step that is not there names a file to create.
      if (errno == ENOENT && last) {
        walked.name = step;
        walked.found = false;
        return {};
      }
      return fail_by(errno);
    }
    if (S_ISLNK(status.st_mode)) {
      if (!may_follow(status)) {
        return fail(EPERM, "the symbolic link " + host_child(walked.folder_path, step) +
                    " belongs to " + owner_text(status.st_uid) +
                    ", and only links of root and of the user running TARVOLIN are "
                    "followed");
      }
      if (++hops > link_hops_max) return fail_by(ELOOP);
      const std::string target = link_text(opened.handle);
      if (target.empty()) return fail_by(errno != 0 ? errno : EINVAL);
      if (target.starts_with("/")) {
        ::close(walked.folder);
        walked.folder = open_start(target, walked.folder_path);
        if (walked.folder < 0) return fail_by(errno);
      }
      push_steps(target, to_walk);
      continue;
    }
    if (last) {
      walked.name = step;
      walked.found = true;
      walked.status = status;
      return {};
    }
    if (!S_ISDIR(status.st_mode)) return fail_by(ENOTDIR);
    ::close(walked.folder);
    walked.folder = opened.release();
    walked.folder_path = host_child(walked.folder_path, step);
  }
  // The path ends in a folder: it is the name "." of itself.
  walked.name = ".";
  walked.found = fstat(walked.folder, &walked.status) == 0;
  return {};
}

dos_status walk_to_folder(const std::string& host_path, std::string& folder) {
  walked_path walked;
  const dos_status status = walk_host_path(host_path, walked);
  if (!status.ok() && !status.is(dos_status::kind::not_found)) return status;
  if (!status.ok() || !walked.found || !S_ISDIR(walked.status.st_mode))
    return dos_status::not_found("");
  folder = walked.name == "." ? walked.folder_path
                              : host_child(walked.folder_path, walked.name);
  return {};
}

dos_status open_folder_to_list(const std::string& host_path, int& handle) {
  walked_path walked;
  handle = -1;
  const dos_status status = walk_host_path(host_path, walked);
  if (!status.ok()) return status;
  if (!walked.found) return host_failure(ENOENT);
  handle = openat(walked.folder, walked.name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return handle < 0 ? host_failure(errno) : dos_status();
}
