#pragma once

#include <vector>

#include "run_state.h"

// Appends a record of `name` (at most 13 characters) under the directory
// number. False, with nothing appended, when the table is full; the refusal
// is counted in files_left_out and marks the run incomplete.
bool append_file_record(run_state& run, const char* name, int directory_number);

// Byte-wise order of two names, bytes unsigned: -1, 0 or +1. Inline, for
// the sort and the lookup that call it for every comparison of names this
// short.
inline int compare_names(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (*left == *right && *right != 0) {
    ++left;
    ++right;
  }
  if (*left == *right) return 0;
  return *left < *right ? -1 : 1;
}

// Sorts slots 0 .. file_count - 1 by name; equal names keep their order.
void sort_file_table(run_state& run);

// The names of slots 0 .. count - 1, as the offline pass looks them up.
// Hashed: a binary search of the sorted slots took 2.4 M more instructions
// and 6% more CPU time for a full run (bench/results.md).
class online_names {
 public:
  online_names(const run_state& run, int count);
  bool contains(const char* name) const;

 private:
  const std::vector<file_record>& store_;
  // Open addressing, at most half full: 1 + the record's place in the
  // store, 0 for a free slot. Two bytes a slot, not a pointer's eight:
  // every new page of memory costs a fault.
  std::vector<uint16_t> slots_;
};

// True when a record among the slots `names` was made from has the name
// `key`.
bool is_online(const online_names& names, const char* key);
