#pragma once

// While it lives, the host refuses writes at or past `bytes` into any file
// (EFBIG instead of the SIGXFSZ that would end the process), so a test can
// make a write fail on an ordinary file mid-way.

#include <sys/resource.h>

#include <csignal>

class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit saved_;
  void (*saved_handler_)(int);
};
