// The inputs of a run: every file opened for reading or update, by its
// identity on the host, so that no output replaces one; and how an input
// is opened, a step at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/host_calls.h"

// The path walked a step at a time, its last step opened from its folder
// without following a link: what was judged on the way is what is opened.
// A device is refused before it is opened when asked (opening one may wait,
// and reading one may never end); a pipe is never waited for.
int dos_system::open_input(const char* path, int access, bool devices_refused,
                           std::string& host, struct stat& opened, std::string& reason) {
  if (!resolve(path, host, reason)) return -1;
  walked_path walked;
  if (!walk_host_path(host, walked, reason)) return -1;
  if (!walked.found) {
    reason = host_error_text(ENOENT);
    return -1;
  }
  const struct stat& status = walked.status;
  if (devices_refused && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
    reason = "it is a device, not a file";
    return -1;
  }
  const int handle = openat(walked.folder, walked.name.c_str(),
                            access | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (handle < 0) {
    reason = host_error_text(errno);
    return -1;
  }
  int error = fstat(handle, &opened) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(opened.st_mode)) error = EISDIR;
  if (error == 0 && devices_refused && (S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode)))
    error = ENODEV;
  // Root may write any file; DOS refuses one without a write bit.
  if (error == 0 && (access & O_ACCMODE) != O_RDONLY && (opened.st_mode & 0222) == 0)
    error = EACCES;
  if (error != 0) {
    ::close(handle);
    reason = host_error_text(error);
    return -1;
  }
  inputs_.push_back({static_cast<uint64_t>(opened.st_dev),
                     static_cast<uint64_t>(opened.st_ino), path});
  return handle;
}

bool dos_system::exists(const char* path) {
  std::string host, reason;
  struct stat status;
  return resolve(path, host, reason) && lstat(host.c_str(), &status) == 0;
}

int64_t dos_system::file_size(const char* path) {
  std::string host, reason;
  struct stat status;
  if (!resolve(path, host, reason) || stat(host.c_str(), &status) != 0) return -1;
  return status.st_size;
}

void dos_system::protect_input(const char* path) {
  std::string host, reason;
  struct stat status;
  if (!resolve(path, host, reason) || stat(host.c_str(), &status) != 0) return;
  inputs_.push_back({static_cast<uint64_t>(status.st_dev),
                     static_cast<uint64_t>(status.st_ino), path});
}

const dos_system::input_file* dos_system::input_like(const struct stat& status) const {
  for (const input_file& input : inputs_) {
    if (input.device == static_cast<uint64_t>(status.st_dev) &&
        input.inode == static_cast<uint64_t>(status.st_ino))
      return &input;
  }
  return nullptr;
}
