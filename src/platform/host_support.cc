/*
 * Formats messages, turns them into DOS text, writes bytes to the host and takes host paths and
 * links apart. Where a length is not known beforehand, a fixed buffer is tried first and a larger
 * one used if the result does not fit. The functions keep no state between calls; the one shared
 * object is the table of replaceable host calls.
 */
#include "platform/host_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

formatted_text::formatted_text(const char* format, va_list arguments) {
  va_list retry;
  // The first vsnprintf uses up its argument list, so a second pass needs its own copy, taken
  // before it.
  va_copy(retry, arguments);
  const int length = vsnprintf(local_, sizeof local_, format, arguments);
  if (length >= 0) {
    size_ = static_cast<size_t>(length);
    // The length leaves out the closing null: 255 characters fit the 256 bytes, 256 do not.
    if (size_ >= sizeof local_) {
      long_ = std::make_unique_for_overwrite<char[]>(size_ + 1);
      vsnprintf(long_.get(), size_ + 1, format, retry);
      data_ = long_.get();
    }
  }
  va_end(retry);
}

host_call_table host_calls = {
    ::fchmod, ::fsync, ::renameat,
    [](int handle, int command, struct flock* region) { return ::fcntl(handle, command, region); },
    ::close};

int write_all(int handle, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(handle, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After a short write, say 60 of 100 bytes, the next call starts at byte 60 with 40 left.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

std::string host_error_text(int error) { return strerror(error); }

std::string unreadable_folder_text(const std::string& dos_folder, int error) {
  return "the folder " + dos_folder + " cannot be read: " + host_error_text(error);
}

// The one place where text becomes DOS text.
char* copy_dos_text(const char* data, size_t size, char* out) {
  for (const char* end = data + size; data < end; ++data) {
    if (*data == '\n') *out++ = '\r';
    *out++ = *data;
  }
  return out;
}

void append_dos_text(std::string& out, const char* data, size_t size) {
  const size_t start = out.size();
  out.resize(start + 2 * size);  // room for a CR before every byte
  char* end = copy_dos_text(data, size, out.data() + start);
  // Cuts off the unused room: "a\n" reserves 4 bytes, fills 3 and keeps 3.
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string parent_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

bool read_link(const std::string& path, std::string& target) {
  std::vector<char> text(256);
  for (;;) {
    ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return false;
    // readlink cuts a long target without an error, so a full buffer may hold only part of it; 256
    // bytes read means another try with 512.
    if (static_cast<size_t>(length) < text.size()) {
      target.assign(text.data(), static_cast<size_t>(length));
      return !target.empty();
    }
    text.resize(text.size() * 2);
  }
}

std::string host_child(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}
