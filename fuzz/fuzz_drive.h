#pragma once

// The test drive, mapped as T:, for the whole fuzzing process and removed
// at exit, with the console going nowhere: each input runs the real
// services on real files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

class fuzz_drive : public temp_drive {
 public:
  // The one drive of this process, made on first use.
  static fuzz_drive& get();

  // Fresh services for one input, so that no directory listing or
  // current directory carries over from the input before.
  std::unique_ptr<dos_services> start();

 private:
  fuzz_drive();

  int console_handle_ = -1;
};

inline std::string input_text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken promise: stops the fuzzer here, with a stack trace.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) fuzz_check_failed(#condition, __FILE__, __LINE__); \
  } while (0)

[[noreturn]] void fuzz_check_failed(const char* condition, const char* file,
                                    int line);
