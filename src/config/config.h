#pragma once

#include "run_state.h"

// Removes one newline at the end of the text, in place; returns the text.
char* strip_newline(char* text);

// Upper-cases the ASCII letters of the text, in place; returns the text.
char* upper_case(char* text);

// The tabs file's name: "T" appended to the base name of the index file.
std::string derive_tabs_file_name(const std::string& index_file_name);

// Reads the configuration file: the three output names and the directory
// table. False, after its message, when the file cannot be opened or
// cannot be read whole.
bool read_config(run_state& run, const char* config_file_name);
