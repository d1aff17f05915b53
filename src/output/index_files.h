#pragma once

#include "run_state.h"

// Each writer reports a file it could not complete and marks the run
// incomplete; the run goes on.
void write_name_index(run_state& run, const char* file_name);
void write_dirlist(run_state& run, const char* file_name);
