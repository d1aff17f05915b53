#pragma once

// The offline phase: the FMS file's records of vanished files marked
// offline and those of returned ones unmarked, in place, and every
// offline file listed under an entry of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "collect/directory_list.h"
#include "collect/file_table.h"
#include "platform/dos.h"
#include "report.h"

// A record is its width plus this many bytes.
constexpr int fms_width_offset = 38;

// record_length for a width argument: the width read as a decimal number,
// plus 38. Invalid, with the message, unless the record is 33 to 100 bytes:
// long enough to hold the mark column, short enough for a record's
// working area.
dos_status read_record_length(const char* width, int& record_length);

// The offline set-up before the pass.
struct offline_setup {
  // The full path of the FMS file, or as given when none can be formed;
  // `fms_path_status` then says why.
  std::string fms_path;
  dos_status fms_path_status;
  std::string entry_text;  // "M! " and the macro file's full path
  int record_length = 0;   // from read_record_length
  // How long the pass waits for a record that another program has locked.
  int lock_wait_ms = 10000;
};
offline_setup prepare_offline(const dos_drives& drives, const char* fms_file,
                              const char* macro_file, int record_length);

// What the FMS file holds at the setup's record length: its records, the
// bytes after the last whole one, how many file records (no skip byte)
// hold " " or "*" in the mark column, and the record length its bytes
// repeat at.
struct fms_shape {
  int64_t length = 0;
  int64_t records = 0;
  int64_t left_over = 0;
  bool ends_with_eof_mark = false;  // the one byte left over is 0x1A
  int64_t file_records = 0;
  int64_t marked = 0;
  int looks_like = 0;  // from likely_record_length
};
// The FMS file as a pass opens it, once a run: for update when the pass
// marks, else to read, and kept from being written as an output. A file
// that could not be opened holds why, for the pass to report.
struct fms_file {
  dos_status opened;
  std::unique_ptr<dos_binary_file> file;
};
fms_file open_fms_file(const offline_setup& setup, bool marking, dos_inputs& inputs);

// Measures the FMS file; fails when it cannot be read, which the pass
// itself then reports. One that could not be opened for the pass is
// opened to read for this alone: the width still decides. Its first bytes
// tell the record length they repeat at; its file records and marks are
// counted, reading it whole, when `count_records` asks or its length is
// not a whole number of records.
dos_status measure_fms_file(dos_inputs& inputs, const offline_setup& setup, const fms_file& fms,
                            bool count_records, fms_shape& shape);
// A fixed-record file repeats itself every record: the share of bytes
// equal to the byte `lag` further on peaks at the true record length.
// Gives the length within 3 of `record_length` whose share leads the given
// one's clearly, else `record_length`; a file of fewer than 5 records is
// too short to tell.
int likely_record_length(std::string_view bytes, int record_length);
// A width that lands the mark column in other text: the file's bytes
// repeat at another record length, or the file is not a whole number of
// records and fewer than nine in ten of its file records hold " " or "*"
// there. A right width gives nearly all.
bool width_misfits(const fms_shape& shape, int record_length);

struct offline_result {
  int number = 0;  // the offline entry's directory number
  int64_t offline = 0;
  int64_t replaced = 0;
  int64_t deleted = 0;
  int64_t left_out = 0;  // offline files the full table could not take
  bool stopped = false;  // the pass did not get through the file, or close it
};

// Appends the offline entry to the directory list, marks and unmarks FMS
// records in place, and appends a record under the entry's number to the
// table for every offline file. Looks up the names the table holds when
// it starts. An FMS file that cannot be opened, a failing read or write
// and a lock held too long each stop the pass with a problem reported.
// Only mark bytes are written, each under a lock on its record, from the
// record as it is then.
offline_result offline_pass(const offline_setup& setup, fms_file& fms, dos_console& console,
                            file_table& table, directory_list& list, run_report& report);

// After a scan that was not whole, when no mark may change: the same
// entry and records for every record already marked offline whose name
// was not collected, as the last whole run left them. The FMS file is only
// read.
offline_result list_offline_files(const offline_setup& setup, fms_file& fms,
                                  dos_console& console, file_table& table,
                                  directory_list& list, run_report& report);

// Shows the next of the spinner's four characters and a backspace; the
// index, 0 at first, says which.
void spinner_step(dos_console& console, int& spinner_index);
// "File deleted:  NAME" (or "File replaced: "), NAME the record's first 12
// bytes as "%12.12s" gives them, on a line of its own.
void say_mark(dos_console& console, char mark, const char* record);
