#pragma once

// The platform room's own; nothing outside src/platform includes this, and
// the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/dos_text.h is private to the platform room: include platform/dos.h"
#endif

// DOS text rules: the CR LF form, formatted messages, name patterns and
// the steps of a path.

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A redirected transcript is held and written 64 KiB at a time, not a
// host write per message.
constexpr size_t console_buffer_size = 64 * 1024;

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

// Why a search may have missed files in the DOS folder `dos_folder`.
std::string unreadable_folder_text(const std::string& dos_folder, const std::string& why);

// "\n" as CR LF, the DOS text form: `size` bytes of text into `out`, which
// has room for 2 * size; returns the end of what was written.
char* copy_dos_text(const char* data, size_t size, char* out);
void append_dos_text(std::string& out, const char* data, size_t size);

class dos_code_page;

// A name pattern in its 8 + 3 form, made once for a whole search; letters
// match through the code page's upper case.
class dos_wildcard {
 public:
  dos_wildcard(const char* pattern, const dos_code_page& page);
  bool matches(const char* dos_name) const;

 private:
  const dos_code_page& page_;
  char fields_[11];
  bool matches_every_name_;  // "*.*" and the like: no name need be looked at
};

// "\\" and "/" both separate the steps of a DOS path.
inline bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

// The steps of a path, empty ones left out, split at every byte that
// `separators` holds ("/" for a host path).
std::vector<std::string> path_steps(std::string_view path, std::string_view separators);
