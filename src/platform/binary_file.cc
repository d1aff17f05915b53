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

// Reports the close itself; earlier failures were reported by their calls.
bool dos_binary_file::close() {
  if (handle_ < 0) return true;
  int result = ::close(handle_);
  handle_ = -1;
  if (result != 0) error_reason_ = host_error_text(errno);
  return result == 0;
}

std::unique_ptr<dos_binary_file> dos_system::open_binary_update(
    const char* path) {
  std::string host;
  if (!resolve(path, host)) return nullptr;
  int handle = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (handle < 0) return nullptr;
  // Root may write any file; DOS refuses one without a write bit.
  struct stat status;
  if (fstat(handle, &status) != 0 || (status.st_mode & 0222) == 0) {
    ::close(handle);
    return nullptr;
  }
  return std::make_unique<dos_binary_file>(handle);
}
