#pragma once

#include <cstdint>
#include <string>

#include "run_state.h"

// record_length for a width argument: the width read as a decimal number,
// plus 38. False, with a message, unless the record is 33 to 100 bytes:
// long enough to hold the mark column, short enough for a record's
// working area.
bool read_record_length(const char* width, int& record_length,
                        std::string& message);

// The offline set-up before the pass: the full path of the FMS file (as
// given when none can be formed) and the offline entry's text.
struct offline_setup {
  std::string fms_path;
  bool fms_path_formed = false;
  std::string fms_path_problem;  // why no full path formed
  std::string entry_text;
  int record_length = 0;  // from read_record_length
  // How long the pass waits for a record that another program has locked.
  int lock_wait_ms = 10000;
};
void prepare_offline(run_state& run, const char* fms_file,
                     const char* macro_file, offline_setup& setup);

// What the FMS file holds at the setup's record length: its records, the
// bytes after the last whole one, and how many file records (no skip byte)
// hold " " or "*" in the mark column.
struct fms_shape {
  int64_t length = 0;
  int64_t records = 0;
  int64_t left_over = 0;
  bool ends_with_eof_mark = false;  // the one byte left over is 0x1A
  int64_t file_records = 0;
  int64_t marked = 0;
};
// Reads the whole FMS file; false when it cannot be opened or read, which
// the pass itself then reports.
bool measure_fms_file(run_state& run, const offline_setup& setup, fms_shape& shape);
// A width that lands the mark column in other text: the file is not a
// whole number of records and fewer than nine in ten of its file records
// hold " " or "*" there. A right width gives nearly all.
bool width_misfits(const fms_shape& shape);

// Marks and unmarks FMS records in place and appends a record under
// directory number `number` for every offline file; returns the
// offline count. Needs the setup's record_length from read_record_length
// and the file table sorted. An FMS file that cannot be opened, a failing
// read or write and a lock held too long each stop the pass with a
// message and mark the run incomplete. Only mark bytes are written, each
// under a lock on its record, from the record as it is then.
int64_t offline_pass(run_state& run, const offline_setup& setup, int number);

// After a scan that was not whole, when no mark may change: appends a
// record under directory number `number` for every record already
// marked offline whose name was not collected, as the last whole run left
// them; returns their count. The FMS file is only read.
int64_t list_offline_files(run_state& run, const offline_setup& setup,
                           int number);

// Shows the next of the spinner's four characters and a backspace; the
// index, 0 at first, says which.
void spinner_step(dos_system& dos, int& spinner_index);
