#pragma once

// A temporary host directory mapped as drive T: for the whole fuzzing
// process, removed at exit, with the console going nowhere: each input runs
// the real services on real files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.h"

class fuzz_drive {
 public:
  // The one drive of this process, made on first use.
  static fuzz_drive& get();

  const std::string& root() const { return root_; }
  std::string host(const std::string& relative) const;
  void make_dir(const std::string& relative);
  // Creates parent directories as needed.
  void write_file(const std::string& relative, const std::string& bytes);
  std::string read_file(const std::string& relative) const;

  // Which drives exist and where the working directory lies; T: is the
  // root unless changed.
  dos_drive_map& drive_map() { return map_; }

  // Fresh services for one input, so that no directory listing or
  // current directory carries over from the input before.
  std::unique_ptr<dos_system> start();

 private:
  fuzz_drive();

  std::string base_;
  std::string root_;
  int console_handle_ = -1;
  dos_drive_map map_;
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
