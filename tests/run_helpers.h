#pragma once

// What tests of whole runs share: a run in this process on a test drive,
// FMS records, and the outputs of an earlier run.

#include <string>
#include <vector>

#include "program.h"
#include "temp_drive.h"

// Runs tarvolin on the drive's services with `args` after the program
// name; returns the exit status.
int run_on_drive(temp_drive& drive, std::vector<const char*> args);

// The record length of a width of 10, and where each record's mark is.
constexpr int fms_record_length = 48;
constexpr int fms_mark_offset = 32;

// For the built program: the drive mapped as T:, and its folder the
// working directory.
program_options on_drive(const temp_drive& drive);

// An FMS record: the name area padded with spaces to 13 bytes, then filler
// that a translating or careless write would change (CR, LF, 0x1A, NUL,
// high bytes), the mark at offset 32, and for a skip record "." at
// record_length - 3.
std::string fms_record(const std::string& name_area, char mark,
                       int record_length = fms_record_length, bool skip = false);

// Index files of an earlier run, as OUT.IDX, OUT.DIR and OUTT.IDX.
extern const std::string old_index;
extern const std::string old_dirlist;
extern const std::string old_tabs;
void write_old_outputs(temp_drive& drive);
