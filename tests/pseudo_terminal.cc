#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

pseudo_terminal::pseudo_terminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (terminal < 0) return;
  // Raw, so that the terminal adds no CR of its own.
  termios mode;
  if (tcgetattr(terminal, &mode) != 0) {
    close(terminal);
    return;
  }
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  terminal_ = terminal;
}

pseudo_terminal::~pseudo_terminal() {
  if (terminal_ >= 0) close(terminal_);
  if (master_ >= 0) close(master_);
}

std::string pseudo_terminal::read(size_t size) {
  std::string text;
  while (text.size() < size) {
    pollfd ready = {master_, POLLIN, 0};
    // Once the first bytes are there, the rest follow at once or never.
    if (poll(&ready, 1, text.empty() ? 10000 : 500) != 1) break;
    char buffer[256];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}
