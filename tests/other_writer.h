#pragma once

// Another program writing the same file: it takes a POSIX lock, holds it a
// while, makes its change and lets go, in a process of its own, since
// such locks only keep other processes out.

#include <sys/types.h>

#include <functional>
#include <string>

// Locks `length` bytes of the file at `offset`, holds them for `hold_ms`,
// runs `change` on its own handle and lets go. Returns once the lock is
// held.
class other_writer {
 public:
  other_writer(const std::string& host_path, off_t offset, off_t length,
               int hold_ms, const std::function<void(int)>& change);
  // Waits for the other program to end.
  ~other_writer();
  other_writer(const other_writer&) = delete;
  other_writer& operator=(const other_writer&) = delete;

 private:
  pid_t child_;
};
