/*
 * Keeps one function-local static drive for the whole process, hands its /dev/null console handle
 * to the new services of each start(), and aborts on a failed check.
 */
#include "fuzz_drive.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

fuzz_drive& fuzz_drive::get() {
  static fuzz_drive drive;
  return drive;
}

fuzz_drive::fuzz_drive() {
  console_handle_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
}

std::unique_ptr<dos_services> fuzz_drive::start() {
  return std::make_unique<dos_services>(drive_map(), console_handle_);
}

void fuzz_check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
