#pragma once

#include <cstddef>

#include "run_state.h"

// Each writer reports a file it could not complete and marks the run
// incomplete; the run goes on.
void write_name_index(run_state& run, const char* file_name);
void write_dirlist(run_state& run, const char* file_name);

// One name index line, the bytes of "%-12s%4d\n", into `line` with room
// for index_line_max bytes; returns its length.
constexpr size_t index_line_max = 32;
size_t format_index_line(const file_record& record, char* line);
