#include "platform/dos.h"
#include "platform/host_support.h"

// One write per message, so that a message without a newline (a prompt,
// the spinner) shows at once.
void dos_system::print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = format_text(format, arguments);
  va_end(arguments);
  if (text.empty()) return;
  std::string dos_text = to_dos_text(text.data(), text.size());
  write_all(console_handle_, dos_text.data(), dos_text.size());
  console_at_line_start_ = text.back() == '\n';
}
