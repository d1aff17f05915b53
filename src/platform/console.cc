#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

// A run's transcript is mostly spinner steps of two bytes each: held, they
// cost a host write per 64 KiB instead of one each.
constexpr size_t console_buffer_size = 64 * 1024;

}  // namespace

dos_system::~dos_system() { flush_console(); }

void dos_system::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  formatted_text text(format, arguments);
  va_end(arguments);
  write_console(text.data(), text.size());
}

// On a terminal one write per message, so that a message without a newline
// (a prompt, the spinner) shows at once.
void dos_system::write_console(const char* text, size_t size) {
  if (size == 0) return;
  if (!console_buffer_)
    console_buffer_ = std::make_unique_for_overwrite<char[]>(console_buffer_size);
  char* buffer = console_buffer_.get();
  for (const char* end = text + size; text < end; ++text) {
    // Room for a CR and the byte itself.
    if (console_used_ + 2 > console_buffer_size) flush_console();
    if (*text == '\n') buffer[console_used_++] = '\r';
    buffer[console_used_++] = *text;
  }
  console_at_line_start_ = text[-1] == '\n';
  if (console_is_terminal_) flush_console();
}

// A console that cannot be written to has nobody to tell.
void dos_system::flush_console() {
  if (console_used_ == 0) return;
  write_all(console_handle_, console_buffer_.get(), console_used_);
  console_used_ = 0;
}
