#pragma once

// Warnings counted by kind, for the configuration's and the drives' layers'
// alike: the first of each kind are kept, the rest only counted, so that
// neither memory nor the log grows with a file of like mistakes.

#include <cstdint>
#include <vector>

class kept_counts {
 public:
  static constexpr int64_t kept = 100;  // of each kind

  explicit kept_counts(int kinds) : counts_(static_cast<size_t>(kinds)) {}
  // Counts one of `kind`; true while it is among the kept.
  bool keep(int kind) { return ++counts_[static_cast<size_t>(kind)] <= kept; }
  // How many were past the kept of their kind.
  int64_t not_kept() const {
    int64_t more = 0;
    for (int64_t count : counts_) more += count > kept ? count - kept : 0;
    return more;
  }

 private:
  std::vector<int64_t> counts_;
};
