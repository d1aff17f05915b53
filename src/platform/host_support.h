#pragma once

// Helpers shared by the files of the platform room only; nothing outside
// src/platform includes this.

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The printf-style text, however long it gets; on the stack when it is
// short, which nearly every message and line is.
class formatted_text {
 public:
  formatted_text(const char* format, va_list arguments);
  formatted_text(const formatted_text&) = delete;
  formatted_text& operator=(const formatted_text&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char local_[256];
  std::unique_ptr<char[]> long_;
  const char* data_ = local_;
  size_t size_ = 0;
};

std::string format_text(const char* format, va_list arguments);

// Writes every byte, retrying short and interrupted writes; 0 or the errno.
int write_all(int handle, const char* data, size_t size);

// The host's reason text for an errno value.
std::string host_error_text(int error);

// "\n" as CR LF, the DOS text form.
std::string to_dos_text(const char* data, size_t size);
void append_dos_text(std::string& out, const char* data, size_t size);

// Only ASCII letters change case; bytes from 0x80 up never do.
inline char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// assign_dos_names of names held elsewhere.
std::vector<std::string> assign_dos_name_views(
    const std::vector<std::string_view>& host_names);

// A name pattern in its 8 + 3 form, made once for a whole search.
class dos_wildcard {
 public:
  explicit dos_wildcard(const char* pattern);
  bool matches(const char* dos_name) const;

 private:
  char fields_[11];
  bool matches_every_name_;  // "*.*" and the like: no name need be looked at
};

// `directory` + "/" + `name`, without doubling the separator after "/".
std::string host_child(const std::string& directory, const std::string& name);
