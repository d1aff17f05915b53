#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/dos_text.h"
#include "platform/host_calls.h"

void dos_system::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  formatted_text text(format, arguments);
  va_end(arguments);
  write_console(text.data(), text.size());
}

namespace {

bool is_control(char c) {
  return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f';
}

}  // namespace

// The host speaks UTF-8: a byte of the page above 127 is shown as its
// character. A log has no use for the bell, and a control byte that no line
// end holds (only a name can bring one) is "?" there, so that grep and the
// journal take the log for text.
std::string dos_system::host_text(const char* text, size_t size) const {
  std::string shown;
  shown.reserve(size);
  for (const char* c = text; c < text + size; ++c) {
    if (console_is_terminal_ || !is_control(*c)) shown += *c;
    else if (*c != '\a') shown += '?';
  }
  return code_page_.to_utf8(shown);
}

// On a terminal one write per message, so that a message without a newline
// (a prompt, the spinner) shows at once. The count of bytes held grows only
// once they are in place, so a stop signal never writes a byte not yet set.
void dos_system::write_console(const char* text, size_t size) {
  if (size == 0) return;
  const bool as_is = std::none_of(text, text + size, [this](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (!console_is_terminal_ && is_control(c));
  });
  std::string shown;
  if (!as_is) {
    shown = host_text(text, size);
    if (shown.empty()) return;
    text = shown.data();
    size = shown.size();
  }
  for (const char* end = text + size; text < end;) {
    // Room for a CR before every byte of the piece.
    if (console_buffer_size - console_used_ < 2) flush_console();
    const size_t piece = std::min(static_cast<size_t>(end - text),
                                  (console_buffer_size - console_used_) / 2);
    char* buffer = console_buffer_.get();
    char* filled = copy_dos_text(text, piece, buffer + console_used_);
    console_used_ = static_cast<size_t>(filled - buffer);
    text += piece;
  }
  console_at_line_start_ = text[-1] == '\n';
  if (console_is_terminal_) flush_console();
}

// After the first failure the rest is dropped: the run goes on, and tells
// at its end. What is written is counted as it goes, so that a stop signal
// writes only the rest; in pieces a pipe takes whole, so that a stop in the
// middle of a write leaves no piece half counted.
void dos_system::flush_console() {
  const size_t used = console_used_;
  while (console_error_ == 0 && console_written_ < used) {
    const ssize_t count = ::write(console_handle_,
                                  console_buffer_.get() + console_written_,
                                  std::min<size_t>(used - console_written_, PIPE_BUF));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      console_error_ = count < 0 ? errno : EIO;
      continue;
    }
    console_written_ += static_cast<size_t>(count);
    console_out_at_line_start_ = console_buffer_[console_written_ - 1] == '\n';
  }
  console_used_ = 0;
  console_written_ = 0;
}

std::string dos_system::console_failure() const {
  return console_error_ == 0 ? "" : host_error_text(console_error_);
}

void dos_system::write_plain(const std::string& text) {
  flush_console();
  if (console_error_ == 0)
    console_error_ = write_all(console_handle_, text.data(), text.size());
}

void write_plain_error(const std::string& text) {
  write_all(2, text.data(), text.size());
}
