/*
 * Formats messages, turns text into its CR LF form and splits paths into steps. The appending
 * conversion reserves the worst case, lets the copying one fill it, and then cuts the string to
 * what was used.
 */
#include "platform/dos_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host_calls.h"

formatted_text::formatted_text(const char* format, va_list arguments) {
  va_list retry;
  // The first vsnprintf uses up `arguments`, so a second pass needs its own copy.
  va_copy(retry, arguments);
  const int length = vsnprintf(local_, sizeof local_, format, arguments);
  if (length >= 0) {
    size_ = static_cast<size_t>(length);
    // A text of 255 bytes still fits with its closing zero; one of 256 is formatted again into 257
    // bytes on the heap.
    if (size_ >= sizeof local_) {
      long_ = std::make_unique_for_overwrite<char[]>(size_ + 1);
      vsnprintf(long_.get(), size_ + 1, format, retry);
      data_ = long_.get();
    }
  }
  va_end(retry);
}

std::string unreadable_folder_text(const std::string& dos_folder, const std::string& why) {
  return "the folder " + dos_folder + " cannot be read: " + why;
}

// The one place where text becomes DOS text.
char* copy_dos_text(const char* data, size_t size, char* out) {
  const char* const end = data + size;
  while (const auto* line_end = static_cast<const char*>(
             std::memchr(data, '\n', static_cast<size_t>(end - data)))) {
    out = std::copy(data, line_end, out);
    *out++ = '\r';
    *out++ = '\n';
    // Skips the newline just written as CR LF.
    data = line_end + 1;
  }
  return std::copy(data, end, out);
}

void append_dos_text(std::string& out, const char* data, size_t size) {
  const size_t start = out.size();
  out.resize(start + 2 * size);  // room for a CR before every byte
  char* end = copy_dos_text(data, size, out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::vector<std::string> path_steps(std::string_view path, std::string_view separators) {
  std::vector<std::string> steps;
  size_t start = 0;
  // An end at path.size() makes start one larger, which stops the loop. "a//b/" gives "a" and "b".
  while (start <= path.size()) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) steps.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}
