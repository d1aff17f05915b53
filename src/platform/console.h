#pragma once

// The console: standard output, "\n" as CR LF, and each byte of the code
// page above 127 as its character in UTF-8.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/status.h"

class dos_console {
 public:
  // Writes to the host handle, showing bytes through `page`.
  dos_console(int handle, const dos_code_page& page);
  ~dos_console();  // writes out what it holds
  dos_console(const dos_console&) = delete;
  dos_console& operator=(const dos_console&) = delete;

  // On a terminal each print is shown at once; redirected (a file, a pipe)
  // the text is held until the buffer fills, flush() is called or the
  // console ends. Any control byte but a line end is "?", on a terminal
  // too: only a name or a record can bring one, and it must not drive the
  // terminal.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Text as it stands, no formatting: the same as print("%s") of it.
  void write(const char* text, size_t size);
  // Text in the host's UTF-8 (host names), not the page's, on a line of
  // its own: every control byte is "?", a line feed too.
  void write_utf8(const char* text, size_t size);
  // What a terminal shows for the moment and a log has no use for (the
  // spinner, the bell): the program's own bytes, written as they are, and
  // only when standard output is a terminal.
  void show_progress(const char* text, size_t size) {
    if (is_terminal_) put(text, size, true);
  }
  void ring_bell() { show_progress("\a", 1); }
  // Whether show_progress shows anything, for progress that costs to make.
  bool shows_progress() const { return is_terminal_; }
  // Whether the text so far ends a line.
  bool at_line_start() const { return at_line_start_; }
  // A message that should stand on a line of its own starts one.
  void start_line() {
    if (!at_line_start_) print("\n");
  }
  void flush();
  // An I/O error when some of the transcript could not be written.
  dos_status failure() const;
  // For shells and scripts rather than a DOS console: the text as it
  // stands, LF line ends, after whatever the console holds.
  void write_plain(const std::string& text);

  // For a stop signal's handler, which may call nothing else: the host
  // handle, the text held and not yet written, and whether what the handle
  // has taken so far ends a line.
  int handle() const { return handle_; }
  const char* held_text(size_t& size) const;
  bool out_at_line_start() const { return out_at_line_start_; }

 private:
  // DOS text as the console shows it on the host.
  std::string host_text(const char* text, size_t size, bool utf8) const;
  // `own`: the program's control bytes, not a name's; `utf8`: text the
  // host's already.
  void put(const char* text, size_t size, bool own, bool utf8 = false);

  int handle_;
  bool is_terminal_;
  const dos_code_page& page_;
  std::atomic<bool> at_line_start_ = true;
  // DOS text not yet written: bytes written_ .. used_ of buffer_. Atomic,
  // so that a stop signal can write them out.
  std::unique_ptr<char[]> buffer_;
  std::atomic<size_t> used_ = 0;
  std::atomic<size_t> written_ = 0;
  std::atomic<bool> out_at_line_start_ = true;
  int error_ = 0;  // the first failed write's errno
};
