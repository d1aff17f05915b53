#pragma once

#include "run_state.h"

// The tabs file's name: "T" appended to the base name of the index file.
std::string derive_tabs_file_name(const std::string& index_file_name);

// Reads the configuration file: the three output names and the directory
// table, each entry with its line number, and notes likely mistakes.
// Messages name the file by run.config_file_name when that is set. False, after its message, when the file cannot be opened or
// cannot be read whole.
bool read_config(run_state& run, const char* config_file_name);
