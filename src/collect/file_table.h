#pragma once

#include <cstring>

#include "run_state.h"

// Appends a record of `name` (at most 13 characters) under the directory
// number. False, with nothing appended, when the table is full; the refusal
// is counted in files_left_out and marks the run incomplete.
bool append_file_record(run_state& run, const char* name, int directory_number);

// Byte-wise order of two names, bytes unsigned: below, at or above 0.
// strcmp compares bytes as unsigned char; inline, for the sort and the
// lookup that call it for every comparison.
inline int compare_names(const char* a, const char* b) { return std::strcmp(a, b); }

// Sorts slots 0 .. file_count - 1 by name; equal names keep their order.
void sort_file_table(run_state& run);

// True when a record among slots 0 .. count - 1, which the last sort must
// have put in order, has the name `key`.
bool is_online(const run_state& run, const char* key, int count);
