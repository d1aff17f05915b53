#pragma once

// The configuration file: the three output names and the directory table.

#include <string>
#include <vector>

#include "platform/dos.h"
#include "report.h"

// Directory numbers are signed 16-bit, the offline entry included.
constexpr int dir_table_capacity = 32767;

// One directory entry, numbered by its place: entry i has number i + 1.
struct directory_entry {
  std::string text;  // as the configuration gave it
  int line;          // the line it came from (the drive line for drive entries)
};

struct configuration {
  std::string file_name;  // as the command line gave it, for messages
  std::string index_file_name;
  std::string dirlist_file_name;
  std::string tabs_file_name;
  std::vector<directory_entry> entries;
  // Directory lines left out because the table was full: their files were
  // never looked for, so no mark may be written on the strength of the scan.
  int lines_skipped = 0;

  int entry_count() const { return static_cast<int>(entries.size()); }
  const directory_entry& entry(int number) const {
    return entries[static_cast<size_t>(number - 1)];
  }
};

// The tabs file's name: "T" appended to the base name of the index file.
std::string derive_tabs_file_name(const std::string& index_file_name);

// Reads the configuration file at `path`, named in messages as `shown`:
// the three output names and at most `capacity` entries, each with its line
// number; likely mistakes go to the report as warnings. Not found, refused
// or an I/O error, with the whole message to show, when the file cannot be
// opened or cannot be read whole.
dos_status read_config(dos_inputs& inputs, const char* path, const std::string& shown,
                       int capacity, configuration& config, run_report& report);
