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
#include <functional>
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

// A folder opened to be read where it may be, so that listing or holding
// it needs no open of its own; one that may only be searched (mode 0711)
// is opened to walk through. `readable` says which.
int open_folder(int folder, const char* name, int flags, bool& readable) {
  int handle = openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  readable = handle >= 0;
  if (handle < 0 && errno == EACCES)
    handle = openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  return handle;
}

// Where an absolute or relative walk starts.
int open_start(const std::string& path, std::string& folder_path, bool& readable) {
  folder_path = path.starts_with("/") ? "/" : ".";
  return open_folder(AT_FDCWD, folder_path.c_str(), 0, readable);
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
  int handle;
};

}  // namespace

walked_path::~walked_path() {
  if (owns_folder && folder >= 0) ::close(folder);
}

void walked_path::clear() {
  if (owns_folder && folder >= 0) ::close(folder);
  folder = -1;
  owns_folder = true;
  folder_readable = false;
  name.clear();
  folder_path.clear();
  found = false;
  status = {};
}

void walked_path::enter(int handle, std::string path, bool readable) {
  if (owns_folder && folder >= 0) ::close(folder);
  folder = handle;
  owns_folder = true;
  folder_readable = readable;
  folder_path = std::move(path);
}

namespace {

// A step that is a link, opened as itself and judged on that handle: its
// target when it may be followed.
dos_status judge_link(const walked_path& walked, const std::string& step, std::string& target) {
  open_step opened(walked.folder, step);
  struct stat status;
  if (opened.handle < 0 || fstat(opened.handle, &status) != 0) return host_failure(errno);
  if (!S_ISLNK(status.st_mode)) return host_failure(ENOTDIR);
  if (!may_follow(status)) {
    return host_failure(EPERM, "the symbolic link " + host_child(walked.folder_path, step) +
                                   " belongs to " + owner_text(status.st_uid) +
                                   ", and only links of root and of the user running "
                                   "TARVOLIN are followed");
  }
  target = link_text(opened.handle);
  if (target.empty()) return host_failure(errno != 0 ? errno : EINVAL);
  return {};
}

}  // namespace

// A folder on the way is opened as a folder that is no link: only a link
// (or no folder) fails that, and only then is anything judged. The last
// step is looked at without following it, and opened as itself only when
// it is a link; with `into_last` it is a folder on the way too.
// `on_entered`, when given, hears of each folder entered with the count of
// the steps of `steps` still to take.
dos_status walk_on(const std::string& steps, walked_path& walked, bool into_last,
                   const std::function<void(size_t steps_left)>& on_entered) {
  std::vector<std::string> to_walk;
  push_steps(steps, to_walk);
  int hops = 0;
  size_t given_left = to_walk.size();
  auto entered = [&](int handle, std::string path, bool readable) {
    walked.enter(handle, std::move(path), readable);
    if (on_entered && to_walk.size() < given_left) {
      given_left = to_walk.size();
      on_entered(given_left);
    }
  };
  auto follow = [&](const std::string& target) -> dos_status {
    if (++hops > link_hops_max) return host_failure(ELOOP);
    if (target.starts_with("/")) {
      std::string start;
      bool readable;
      const int handle = open_start(target, start, readable);
      if (handle < 0) return host_failure(errno);
      walked.enter(handle, start, readable);
    }
    push_steps(target, to_walk);
    return {};
  };
  while (!to_walk.empty()) {
    const std::string step = to_walk.back();
    to_walk.pop_back();
    if (step == ".") continue;
    const bool last = to_walk.empty() && !into_last;
    if (step == "..") {
      bool readable;
      const int up = open_folder(walked.folder, "..", 0, readable);
      if (up < 0) return host_failure(errno);
      entered(up, parent_of(walked.folder_path), readable);
      if (to_walk.empty()) break;
      continue;
    }
    if (!last) {
      bool readable;
      const int next = open_folder(walked.folder, step.c_str(), O_NOFOLLOW, readable);
      if (next >= 0) {
        entered(next, host_child(walked.folder_path, step), readable);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return host_failure(errno);
      std::string target;
      if (dos_status status = judge_link(walked, step, target); !status.ok()) return status;
      if (dos_status status = follow(target); !status.ok()) return status;
      continue;
    }
    struct stat status;
    if (fstatat(walked.folder, step.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // A last step that is not there names a file to create.
      if (errno != ENOENT) return host_failure(errno);
      walked.name = step;
      walked.found = false;
      return {};
    }
    if (S_ISLNK(status.st_mode)) {
      std::string target;
      if (dos_status judged = judge_link(walked, step, target); !judged.ok()) return judged;
      if (dos_status followed = follow(target); !followed.ok()) return followed;
      continue;
    }
    walked.name = step;
    walked.found = true;
    walked.status = status;
    return {};
  }
  // The path ends in a folder: it is the name "." of itself.
  walked.name = ".";
  walked.found = into_last || fstat(walked.folder, &walked.status) == 0;
  return {};
}

dos_status walk_on(const std::string& steps, walked_path& walked) {
  return walk_on(steps, walked, false, nullptr);
}

// ---- The folders of a run, each walked once.

// Closed a run of adjacent handles at a time, since most were opened one
// after another: 2 calls in place of 64 for the benchmark's 60 folders.
walked_folders::~walked_folders() {
  std::vector<int> handles;
  for (const auto& [path, folder] : folders_) {
    handles.push_back(folder.handle);
    if (folder.listing != folder.handle && folder.listing >= 0) handles.push_back(folder.listing);
  }
  std::sort(handles.begin(), handles.end());
  for (size_t first = 0; first < handles.size();) {
    size_t last = first;
    while (last + 1 < handles.size() && handles[last + 1] == handles[last] + 1) ++last;
    close_range(static_cast<unsigned>(handles[first]), static_cast<unsigned>(handles[last]), 0);
    first = last + 1;
  }
}

// The text of the first `count` steps of `steps`, from `start`.
std::string walked_folders::prefix(const std::string& start, const std::vector<std::string>& steps,
                                   size_t count) {
  std::string text = start;
  for (size_t i = 0; i < count; ++i) text = host_child(text, steps[i]);
  return text;
}

// The folder the first `count` steps of the path lead to, walked on from
// the deepest of them walked already; each folder entered at the end of one
// of those steps is kept, under the path's own text up to it.
dos_status walked_folders::walk_into(const std::string& start,
                                     const std::vector<std::string>& steps, size_t count,
                                     walked_path& walked) {
  size_t taken = count;
  auto found = folders_.end();
  for (;; --taken) {
    found = folders_.find(prefix(start, steps, taken));
    if (found != folders_.end() || taken == 0) break;
  }
  if (found == folders_.end()) {
    std::string start_path;
    bool readable;
    const int handle = open_start(start, start_path, readable);
    if (handle < 0) return host_failure(errno);
    found = folders_.emplace(start, kept{handle, start_path, readable ? handle : -1}).first;
  }
  walked.enter(found->second.handle, found->second.folder_path, found->second.listing >= 0);
  walked.owns_folder = false;
  if (taken == count) return {};
  std::string rest;
  for (size_t i = taken; i < count; ++i) rest += (rest.empty() ? "" : "/") + steps[i];
  return walk_on(rest, walked, true, [&](size_t steps_left) {
    const std::string key = prefix(start, steps, count - steps_left);
    const int listing = walked.folder_readable ? walked.folder : -1;
    if (folders_.size() < kept_max &&
        folders_.emplace(key, kept{walked.folder, walked.folder_path, listing}).second)
      walked.owns_folder = false;
  });
}

dos_status walked_folders::walk(const std::string& host_path, walked_path& walked) {
  const std::string start = host_path.starts_with("/") ? "/" : ".";
  const std::vector<std::string> steps = path_steps(host_path, "/");
  const size_t folders = steps.empty() ? 0 : steps.size() - 1;
  if (dos_status status = walk_into(start, steps, folders, walked); !status.ok()) return status;
  return walk_on(steps.empty() ? "." : steps.back(), walked);
}

// Entered as every folder on a way is, and so opened to be read where it
// may be: the listing needs no open of its own, and the folder is kept.
dos_status walked_folders::open_to_list(const std::string& host_path, int& handle,
                                        bool& caller_closes) {
  handle = -1;
  caller_closes = false;
  const std::string start = host_path.starts_with("/") ? "/" : ".";
  const std::vector<std::string> steps = path_steps(host_path, "/");
  walked_path walked;
  if (dos_status status = walk_into(start, steps, steps.size(), walked); !status.ok())
    return status;
  auto found = folders_.find(prefix(start, steps, steps.size()));
  if (found == folders_.end()) {
    // More folders than are kept: this one is the caller's for the listing.
    handle = walked.owns_folder && walked.folder_readable
                 ? std::exchange(walked.folder, -1)
                 : openat(walked.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    caller_closes = handle >= 0;
    return handle >= 0 ? dos_status() : host_failure(errno);
  }
  kept& folder = found->second;
  if (folder.listing < 0) {
    // Walked through only: its handle may be lent out, so it stays.
    folder.listing = openat(folder.handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.listing < 0) return host_failure(errno);
  } else if (folder.listed && lseek(folder.listing, 0, SEEK_SET) != 0) {
    // Listed before: read again from its first entry.
    return host_failure(errno);
  }
  folder.listed = true;
  handle = folder.listing;
  return {};
}

// Entered as every folder on a way is, which tells a folder from all else.
dos_status walked_folders::walk_to_folder(const std::string& host_path, std::string& folder) {
  const std::string start = host_path.starts_with("/") ? "/" : ".";
  const std::vector<std::string> steps = path_steps(host_path, "/");
  walked_path walked;
  const dos_status status = walk_into(start, steps, steps.size(), walked);
  if (status.is(dos_status::kind::not_found)) return dos_status::not_found("");
  if (!status.ok()) return status;
  folder = walked.folder_path;
  return {};
}
