#pragma once

// Everything one run keeps: the tables, the output names and the counters.
// Each phase takes this value, so a phase can be run on its own in a test.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_record.h"
#include "platform/dos.h"

// Directory numbers are signed 16-bit, the offline entry included.
constexpr int dir_table_capacity = 32767;

struct run_state {
  explicit run_state(dos_system& system) : dos(system) {
    file_store.reserve(file_table_capacity);
  }

  dos_system& dos;

  std::string index_file_name;
  std::string dirlist_file_name;
  std::string tabs_file_name;

  // The configuration file as the command line gives it.
  std::string config_file_name;

  // The directory entries as the configuration gave them, then the offline
  // entry; never changed. Entry i has directory number i + 1.
  std::vector<std::string> dir_table;
  // What the directory list shows for each directory number, line i for
  // number i + 1: set by the scan of each entry and by the offline phase.
  std::vector<std::string> dir_list;
  // The configuration line each entry came from (the drive line for the
  // drive entries), to say where a warning's cause is.
  std::vector<int> dir_line_numbers;
  // How many entries read_config may take; one less when the offline entry
  // must still fit.
  int dir_lines_capacity = dir_table_capacity;
  // Directory lines left out because the table was full: their files were
  // never looked for, so no mark may be written on the strength of the scan.
  int dir_lines_skipped = 0;

  // Every record of the run, in the order appended. Room for all is taken
  // at the start, so a record never moves; the sorts move only the slots
  // of file_table, each of which refers to one record here.
  std::vector<file_record> file_store;
  file_record* file_table[file_table_capacity];
  int file_count = 0;
  int64_t files_left_out = 0;  // appends refused because the table was full

  uint16_t tab_table[36] = {};

  // What the FMS file holds at the width given, for a dry run to show.
  std::string fms_summary;

  int64_t deleted_count = 0;
  int64_t replaced_count = 0;

  // Something was left undone: the run ends with status 2.
  bool incomplete = false;
  // An output could not be written, so none may replace its file.
  bool output_failed = false;

  // Likely mistakes in the configuration, which a dry run lists.
  struct config_warning {
    int line;
    std::string text;
  };
  std::vector<config_warning> warnings;
  // Every message report_problem printed, for the run's report.
  std::vector<std::string> problems;

  int dir_count() const { return static_cast<int>(dir_table.size()); }
  const std::string& dir_entry(int number) const { return dir_table[number - 1]; }
  // The directory list's line for directory `number`.
  void set_dir_line(int number, const std::string& text) {
    if (static_cast<int>(dir_list.size()) < number) dir_list.resize(number);
    dir_list[number - 1] = text;
  }
  // 0 for an entry that no configuration line gave.
  int dir_line_number(int number) const {
    return number <= static_cast<int>(dir_line_numbers.size())
               ? dir_line_numbers[number - 1]
               : 0;
  }
};
