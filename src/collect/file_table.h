#pragma once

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

// True when a record among slots 0 .. count - 1, which the last sort must
// have put in order, has the name `key`.
bool is_online(const run_state& run, const char* key, int count);
