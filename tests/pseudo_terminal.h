#pragma once

// A pseudo-terminal in raw mode, for what only a terminal shows: the
// program writes to handle(), the test reads what appeared.

#include <string>

class pseudo_terminal {
 public:
  pseudo_terminal();
  ~pseudo_terminal();
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  // False when the host has no pseudo-terminal to give.
  bool ready() const { return terminal_ >= 0; }
  // The terminal's side, to write to.
  int handle() const { return terminal_; }
  // Up to `size` bytes that appeared, within a generous wait; fewer when
  // no more come.
  std::string read(size_t size);

 private:
  int master_ = -1;
  int terminal_ = -1;
};
