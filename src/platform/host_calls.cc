/*
 * Carries writes through to their last byte, turns errno values into a dos_status, and splits and
 * joins host paths as text.
 */
#include "platform/host_calls.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

host_call_table host_calls = {
    ::fchmod, ::fsync, ::renameat,
    [](int handle, int command, struct flock* region) { return ::fcntl(handle, command, region); },
    ::close, ::mmap};

// Returns 0, or the errno that stopped it, by which time part of the data may be written. A short
// write goes on from the first byte not taken. A full non-blocking handle is polled until it has
// room, and the time limit starts anew with each wait.
int write_all(int handle, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(handle, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
      pollfd writable = {handle, POLLOUT, 0};
      const int ready = poll(&writable, 1, straight_write_wait_ms);
      if (ready == 0) return ETIMEDOUT;
      if (ready < 0 && errno != EINTR) return errno;
      continue;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

std::string host_error_text(int error) { return strerror(error); }

dos_status host_failure(int error, std::string why) {
  if (why.empty()) why = host_error_text(error);
  if (error == ENOENT || error == ENOTDIR) return dos_status::not_found(std::move(why));
  if (error == EACCES || error == EPERM || error == ELOOP)
    return dos_status::refused(std::move(why));
  return dos_status::io_error(std::move(why));
}

// By text alone: "/srv/a" gives "/srv", "/a" gives "/", and a bare "a" gives ".".
std::string parent_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string host_child(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}
