#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"

#include <cstdarg>

#include "platform/dos_text.h"
#include "platform/host_calls.h"
#include "platform/names.h"

dos_console::dos_console(int handle, const dos_code_page& page)
    : handle_(handle),
      is_terminal_(isatty(handle) == 1),
      page_(page),
      buffer_(std::make_unique_for_overwrite<char[]>(console_buffer_size)) {}

dos_console::~dos_console() { flush(); }

void dos_console::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  formatted_text text(format, arguments);
  va_end(arguments);
  write(text.data(), text.size());
}

namespace {

bool is_control(char c) { return c != '\n' && is_control_byte(c); }

}  // namespace

// The host speaks UTF-8: a byte of the page above 127 is shown as its
// character. A control byte that no line end holds (only a name can bring
// one) is "?", so that a name cannot drive a terminal, and grep and the
// journal take a log for text.
std::string dos_console::host_text(const char* text, size_t size, bool utf8) const {
  std::string shown;
  shown.reserve(size);
  // A host name's line end is a name's byte too.
  for (const char* c = text; c < text + size; ++c)
    shown += is_control(*c) || (utf8 && *c == '\n') ? '?' : *c;
  return utf8 ? shown : page_.to_utf8(shown);
}

void dos_console::write(const char* text, size_t size) { put(text, size, false); }

void dos_console::write_utf8(const char* text, size_t size) { put(text, size, false, true); }

// On a terminal one write per message, so that a message without a newline
// (a prompt, the spinner) shows at once. The count of bytes held grows only
// once they are in place, so a stop signal never writes a byte not yet set.
void dos_console::put(const char* text, size_t size, bool own, bool utf8) {
  if (size == 0) return;
  const bool as_is = own || std::none_of(text, text + size, [utf8](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || is_control(c) || (utf8 && c == '\n');
  });
  std::string shown;
  if (!as_is) {
    shown = host_text(text, size, utf8);
    if (shown.empty()) return;
    text = shown.data();
    size = shown.size();
  }
  for (const char* end = text + size; text < end;) {
    // Room for a CR before every byte of the piece.
    if (console_buffer_size - used_ < 2) flush();
    const size_t piece = std::min(static_cast<size_t>(end - text),
                                  (console_buffer_size - used_) / 2);
    char* buffer = buffer_.get();
    char* filled = copy_dos_text(text, piece, buffer + used_);
    used_ = static_cast<size_t>(filled - buffer);
    text += piece;
  }
  at_line_start_ = text[-1] == '\n';
  if (is_terminal_) flush();
}

// After the first failure the rest is dropped: the run goes on, and tells
// at its end. What is written is counted as it goes, so that a stop signal
// writes only the rest; in pieces a pipe takes whole, so that a stop in the
// middle of a write leaves no piece half counted.
void dos_console::flush() {
  const size_t used = used_;
  while (error_ == 0 && written_ < used) {
    const ssize_t count = ::write(handle_,
                                  buffer_.get() + written_,
                                  std::min<size_t>(used - written_, PIPE_BUF));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error_ = count < 0 ? errno : EIO;
      continue;
    }
    written_ += static_cast<size_t>(count);
    out_at_line_start_ = buffer_[written_ - 1] == '\n';
  }
  used_ = 0;
  written_ = 0;
}

dos_status dos_console::failure() const {
  return error_ == 0 ? dos_status() : dos_status::io_error(host_error_text(error_));
}

const char* dos_console::held_text(size_t& size) const {
  const size_t written = written_;
  size = used_ - written;
  return buffer_.get() + written;
}

void dos_console::write_plain(const std::string& text) {
  flush();
  if (error_ == 0)
    error_ = write_all(handle_, text.data(), text.size());
}
