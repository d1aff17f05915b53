#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

constexpr size_t write_size = 64 * 1024;

// Checked before the open, so that a refused file is neither created nor
// truncated; the write bits are tested by hand because root passes every
// permission check.
int open_for_output(const std::string& host, std::string& reason) {
  struct stat status;
  int refusal = 0;
  if (stat(host.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode))
      refusal = EISDIR;
    else if ((status.st_mode & 0222) == 0)
      refusal = EACCES;
  }
  int handle = -1;
  if (refusal == 0) {
    handle =
        ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle < 0) refusal = errno;
  }
  if (refusal != 0) reason = host_error_text(refusal);
  return handle;
}

bool names_wildcard(const std::string& host) {
  return host.find_first_of("?*", host.rfind('/') + 1) != std::string::npos;
}

}  // namespace

dos_output_file::dos_output_file(int handle, dos_file_mode mode)
    : handle_(handle), mode_(mode) {}

dos_output_file::~dos_output_file() {
  std::string ignored;
  close(ignored);
}

void dos_output_file::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = format_text(format, arguments);
  va_end(arguments);
  put(text.data(), text.size());
}

void dos_output_file::write(const void* data, size_t size) {
  pending_.append(static_cast<const char*>(data), size);
  if (pending_.size() >= write_size) flush();
}

void dos_output_file::put(const char* data, size_t size) {
  if (mode_ == dos_file_mode::binary) {
    write(data, size);
    return;
  }
  std::string text = to_dos_text(data, size);
  write(text.data(), text.size());
}

// After the first failure the rest is dropped: the file is lost anyway, and
// close() reports that first reason.
void dos_output_file::flush() {
  if (error_reason_.empty()) {
    int error = write_all(handle_, pending_.data(), pending_.size());
    if (error != 0) error_reason_ = host_error_text(error);
  }
  pending_.clear();
}

bool dos_output_file::close(std::string& reason) {
  if (handle_ >= 0) {
    flush();
    if (::close(handle_) != 0 && error_reason_.empty()) {
      error_reason_ = host_error_text(errno);
    }
    handle_ = -1;
  }
  reason = error_reason_;
  return error_reason_.empty();
}

std::unique_ptr<dos_output_file> dos_system::create_output(
    const char* path, dos_file_mode mode, std::string& reason) {
  std::string host;
  if (!resolve(path, host)) {
    reason = host_error_text(ENOENT);
    return nullptr;
  }
  // DOS cannot create a name that holds a wildcard.
  if (names_wildcard(host)) {
    reason = host_error_text(EINVAL);
    return nullptr;
  }
  int handle = open_for_output(host, reason);
  if (handle < 0) return nullptr;
  forget_directory(host);
  return std::make_unique<dos_output_file>(handle, mode);
}
