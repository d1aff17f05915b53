#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/host_support.h"

dos_binary_file::dos_binary_file(int handle) : handle_(handle) {}

dos_binary_file::~dos_binary_file() { close(); }

int64_t dos_binary_file::length() {
  struct stat status;
  if (fstat(handle_, &status) != 0) {
    error_reason_ = host_error_text(errno);
    return -1;
  }
  return status.st_size;
}

long dos_binary_file::read_at(int64_t offset, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t count =
        pread(handle_, bytes + done, size - done,
              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error_reason_ = host_error_text(errno);
      return -1;
    }
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  return static_cast<long>(done);
}

bool dos_binary_file::write_at(int64_t offset, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t count =
        pwrite(handle_, bytes + done, size - done,
               static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error_reason_ = host_error_text(errno);
      return false;
    }
    done += static_cast<size_t>(count);
  }
  return true;
}

// Polled rather than waited for in the host, so that the wait has a bound.
dos_lock_result dos_binary_file::lock_region(int64_t offset, size_t size,
                                             int wait_ms) {
  constexpr int poll_ms = 10;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(size);
  for (int waited = 0;; waited += poll_ms) {
    if (fcntl(handle_, F_SETLK, &lock) == 0) return dos_lock_result::locked;
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
      error_reason_ = host_error_text(errno);
      return dos_lock_result::failed;
    }
    if (waited >= wait_ms) return dos_lock_result::held_by_another;
    usleep(poll_ms * 1000);
  }
}

void dos_binary_file::unlock_region(int64_t offset, size_t size) {
  struct flock lock = {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(size);
  fcntl(handle_, F_SETLK, &lock);
}

// Reports the close itself; earlier failures were reported by their calls.
bool dos_binary_file::close() {
  if (handle_ < 0) return true;
  int result = ::close(handle_);
  handle_ = -1;
  if (result != 0) error_reason_ = host_error_text(errno);
  return result == 0;
}

// Root may write any file; DOS refuses one without a write bit.
std::unique_ptr<dos_binary_file> dos_system::open_binary_update(
    const char* path, std::string& reason) {
  std::string host;
  if (!resolve(path, host, reason)) return nullptr;
  reason = shared_link_problem(host);
  if (!reason.empty()) return nullptr;
  int handle = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) {
    reason = host_error_text(errno);
    return nullptr;
  }
  struct stat status;
  int error = fstat(handle, &status) != 0 ? errno : 0;
  if (error == 0 && (status.st_mode & 0222) == 0) error = EACCES;
  if (error != 0) {
    ::close(handle);
    reason = host_error_text(error);
    return nullptr;
  }
  add_input(handle, path);
  return std::make_unique<dos_binary_file>(handle);
}

bool dos_system::exists(const char* path) {
  std::string host, reason;
  struct stat status;
  return resolve(path, host, reason) && lstat(host.c_str(), &status) == 0;
}

void dos_system::protect_input(const char* path) {
  std::string host, reason;
  struct stat status;
  if (!resolve(path, host, reason) || stat(host.c_str(), &status) != 0) return;
  inputs_.push_back({static_cast<uint64_t>(status.st_dev),
                     static_cast<uint64_t>(status.st_ino), path});
}

void dos_system::add_input(int handle, const char* name) {
  struct stat status;
  if (fstat(handle, &status) != 0) return;
  inputs_.push_back({static_cast<uint64_t>(status.st_dev),
                     static_cast<uint64_t>(status.st_ino), name});
}

const dos_system::input_file* dos_system::input_at(const std::string& host) const {
  struct stat status;
  if (stat(host.c_str(), &status) != 0) return nullptr;
  for (const input_file& input : inputs_) {
    if (input.device == static_cast<uint64_t>(status.st_dev) &&
        input.inode == static_cast<uint64_t>(status.st_ino))
      return &input;
  }
  return nullptr;
}
