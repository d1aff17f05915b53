#pragma once

#include "run_state.h"

// True when the text holds "?" or "*".
bool has_wildcard(const char* text);

// Collects the files of the entry of directory `number` and sets its line
// of the directory list; returns how many records it appended. `failure` says why the entry may
// have more files than it gave (a missing drive, a list file that cannot
// be opened, a folder that cannot be read, a full table), or is empty. A
// folder that does not exist is no failure: its files are offline.
int scan_directory(run_state& run, int number, std::string& failure);
