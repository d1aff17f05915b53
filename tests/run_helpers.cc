/*
 * Sets up what whole-run tests need: a run in this process, options for a child process, and the
 * bytes of FMS records and earlier outputs.
 */
#include "run_helpers.h"

#include "driver/run.h"

int run_on_drive(temp_drive& drive, std::vector<const char*> args) {
  args.insert(args.begin(), "tarvolin");
  return run_tarvolin(drive.dos(), {}, static_cast<int>(args.size()), args.data());
}

program_options on_drive(const temp_drive& drive) {
  return {.env = {"TARVOLIN_DRIVE_T=" + drive.root()}, .cwd = drive.root()};
}

std::string fms_record(const std::string& name_area, char mark,
                       int record_length, bool skip) {
  static const char filler[] = "\r\n\x1a\xff\x80~\0";
  std::string record;
  // sizeof filler is 8, so the pattern repeats every 7 bytes, its written NUL included and the
  // terminator left out.
  for (int i = 0; i < record_length; ++i)
    record += filler[i % (sizeof filler - 1)];
  std::string name = name_area;
  // A longer name is not cut: it covers more filler, and the mark, written afterwards, still wins
  // at offset 32.
  if (name.size() < 13) name.resize(13, ' ');
  record.replace(0, name.size(), name);
  record[fms_mark_offset] = mark;
  if (skip) record[static_cast<size_t>(record_length - 3)] = '.';
  return record;
}

const std::string old_index = "OLD.ZIP        1\r\n";
const std::string old_dirlist = std::string(63, 'O') + ".\r\n";
// 72 bytes, as many as the 36 16-bit entries of tab_table take.
const std::string old_tabs(72, '\x01');

void write_old_outputs(temp_drive& drive) {
  drive.write_file("OUT.IDX", old_index);
  drive.write_file("OUT.DIR", old_dirlist);
  drive.write_file("OUTT.IDX", old_tabs);
}
