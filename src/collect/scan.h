#pragma once

#include "run_state.h"

// True when the text holds "?" or "*".
bool has_wildcard(const char* text);

// Collects the files of dir_table entry `position` and rewrites its text;
// returns how many records it appended.
int scan_directory(run_state& run, int position);
