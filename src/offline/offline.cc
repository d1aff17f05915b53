#include "offline/offline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "collect/file_table.h"
#include "report.h"
#include "text.h"

namespace {

constexpr int width_offset = 38;
constexpr int record_length_min = 33;   // the mark column must lie inside
constexpr int record_length_max = 100;  // the longest FMS record
constexpr int name_length_max = 12;
constexpr int mark_offset = 32;
constexpr char mark_online = ' ';
constexpr char mark_offline = '*';
constexpr char skip_flag = '.';  // at record_length - 3: not a file record

// Records are read a block at a time, whole records only.
constexpr int64_t block_size = 65536;

// The full path, or the text as given when none can be formed.
bool full_path_or_given(dos_system& dos, const char* path, std::string& out,
                        std::string* reason = nullptr) {
  if (dos.full_path(path, out, reason)) return true;
  out = path;
  return false;
}

// One pass over an open FMS file.
struct fms_pass {
  run_state& run;
  const std::string& path;
  dos_binary_file& file;
  int record_length;
  // The slots sorted before the pass: only these are looked up.
  const online_names& online;
  int directory_number;
  int lock_wait_ms;
  // After a scan that was not whole: the offline list as the last whole
  // run left it, from the marks alone, and the file only read.
  bool listing_only = false;
  int64_t offline_count = 0;
  int spinner_index = 0;
  // Each mark written, as "NAME (deleted)", to say where it went if the
  // file at the path turns out to be another.
  std::vector<std::string> marks_written = {};
};

// The name ends at the first space or NUL; a name area with no space gives
// its first 12 bytes.
void take_name(const char* record, char (&name)[name_length_max + 1]) {
  int length = 0;
  while (length < name_length_max && record[length] != ' ' &&
         record[length] != '\0')
    ++length;
  std::memcpy(name, record, static_cast<size_t>(length));
  name[length] = '\0';
}

// The mark a record should have, or 0 when it keeps the one it has.
char new_mark(const char* record, bool online) {
  if (online) return record[mark_offset] == mark_offline ? mark_online : 0;
  return record[mark_offset] == mark_online ? mark_offline : 0;
}

void count_offline(fms_pass& pass, const char* name) {
  ++pass.offline_count;
  append_file_record(pass.run, name, pass.directory_number);
}

std::string seconds_text(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", ms / 1000.0);
  return text;
}

bool stop_pass(fms_pass& pass, const char* doing, int64_t offset,
               const std::string& reason) {
  report_problem(pass.run,
                 "Cannot %s %s at byte %lld: %s; the offline pass stopped there",
                 doing, pass.path.c_str(), static_cast<long long>(offset),
                 reason.c_str());
  return false;
}

// A file record is offline unless its name was collected; a mark that
// says otherwise is set right, by writing that one byte alone. What it has
// to say goes into `said`, for after the lock. False when the pass must
// stop.
bool settle_record(fms_pass& pass, const char* record, int64_t offset,
                   std::string& said) {
  run_state& run = pass.run;
  if (record[pass.record_length - 3] == skip_flag) return true;
  char name[name_length_max + 1];
  take_name(record, name);
  const bool online = is_online(pass.online, name);
  const char mark = new_mark(record, online);
  if (mark != 0) {
    // A mark goes only into the file that the FMS path names now.
    if (!pass.file.still_at_its_path() ||
        !pass.file.write_inside(offset + mark_offset, &mark, 1))
      return false;
    pass.marks_written.push_back(name + std::string(online ? " (replaced)" : " (deleted)"));
    char line[64];
    std::snprintf(line, sizeof line, online ? "File replaced: %12.12s\n"
                                            : "File deleted:  %12.12s\n",
                  record);
    said = line;
    ++(online ? run.replaced_count : run.deleted_count);
  }
  if (!online) count_offline(pass, name);
  return true;
}

// Waits for another program's lock on the record, saying so once the wait
// has lasted a second.
dos_lock_result lock_record(fms_pass& pass, int64_t offset, size_t length) {
  constexpr int quiet_wait_ms = 1000;
  const int quiet = std::min(quiet_wait_ms, pass.lock_wait_ms);
  dos_lock_result result = pass.file.lock_region(offset, length, quiet);
  if (result != dos_lock_result::held_by_another || quiet == pass.lock_wait_ms)
    return result;
  dos_system& dos = pass.run.dos;
  if (!dos.console_at_line_start()) dos.print("\n");
  dos.print("Waiting at most %s seconds for another program's lock on the "
            "record at byte %lld of %s\n",
            seconds_text(pass.lock_wait_ms).c_str(),
            static_cast<long long>(offset), pass.path.c_str());
  return pass.file.lock_region(offset, length, pass.lock_wait_ms - quiet);
}

// Another program may have changed the record since its block was read:
// under a lock it is read again and settled from what it holds now. A
// record that is gone now means another program shortened the file, and
// the pass stops. Nothing is printed while the lock is held, so that a
// console nobody reads cannot keep it.
bool settle_record_now(fms_pass& pass, int64_t offset) {
  const size_t length = static_cast<size_t>(pass.record_length);
  switch (lock_record(pass, offset, length)) {
    case dos_lock_result::locked:
      break;
    case dos_lock_result::held_by_another:
      return stop_pass(pass, "lock", offset,
                       "another program held the record for " +
                           seconds_text(pass.lock_wait_ms) + " seconds");
    case dos_lock_result::failed:
      return stop_pass(pass, "lock", offset, pass.file.error_reason());
  }
  char record[record_length_max];
  const long got = pass.file.read_at(offset, record, length);
  std::string said;
  const char* failed = nullptr;
  std::string reason;
  if (got < 0) {
    failed = "read";
  } else if (got < static_cast<long>(length)) {
    failed = "mark";
    reason = "another program shortened the file: the record is no longer whole";
  } else if (!settle_record(pass, record, offset, said)) {
    failed = "write";
  }
  pass.file.unlock_region(offset, length);
  if (failed != nullptr)
    return stop_pass(pass, failed, offset, reason.empty() ? pass.file.error_reason() : reason);
  pass.run.dos.print("%s", said.c_str());
  return true;
}

// The block's copy says whether the mark may need to change; only then is
// the record read again. False when the pass must stop.
bool visit_record(fms_pass& pass, const char* record, int64_t offset) {
  spinner_step(pass.run.dos, pass.spinner_index);
  if (record[pass.record_length - 3] == skip_flag) return true;
  char name[name_length_max + 1];
  take_name(record, name);
  const bool online = is_online(pass.online, name);
  if (pass.listing_only) {
    if (!online && record[mark_offset] == mark_offline) count_offline(pass, name);
    return true;
  }
  if (new_mark(record, online) != 0) return settle_record_now(pass, offset);
  if (!online) count_offline(pass, name);
  return true;
}

// Reads records first .. end - 1 into the block; false, reported, unless
// every byte of them arrived.
bool read_block(fms_pass& pass, std::vector<char>& block, int64_t first,
                int64_t end) {
  const int64_t offset = first * pass.record_length;
  const int64_t wanted = (end - first) * pass.record_length;
  const long got =
      pass.file.read_at(offset, block.data(), static_cast<size_t>(wanted));
  if (got == wanted) return true;
  const std::string reason = got < 0 ? pass.file.error_reason()
                                     : "the file ended after " +
                                           std::to_string(got) + " of " +
                                           std::to_string(wanted) + " bytes";
  return stop_pass(pass, "read", offset, reason);
}

// From the last record to the first, serving each from a block read
// backwards; a partial record at the end is never touched. False when the
// pass stopped, after its report.
bool visit_records(fms_pass& pass) {
  const int64_t length = pass.file.length();
  if (length < 0) {
    report_problem(
        pass.run,
        "Cannot get the length of %s: %s; the offline pass did not run",
        pass.path.c_str(), pass.file.error_reason().c_str());
    return false;
  }
  const int64_t record_length = pass.record_length;
  const int64_t record_count = length / record_length;
  const int64_t block_records =
      std::min(record_count, block_size / record_length);
  std::vector<char> block(static_cast<size_t>(block_records * record_length));
  for (int64_t end = record_count; end > 0;) {
    const int64_t first = std::max<int64_t>(0, end - block_records);
    if (!read_block(pass, block, first, end)) return false;
    for (int64_t i = end - 1; i >= first; --i) {
      const char* record = block.data() + (i - first) * record_length;
      if (!visit_record(pass, record, i * record_length)) return false;
    }
    end = first;
  }
  return true;
}

}  // namespace

bool read_record_length(const char* width, int& record_length,
                        std::string& message) {
  const char* p = width;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  // Past the largest valid width, further digits only need to keep the
  // value out of range, so it stops growing there.
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= record_length_max) value = value * 10 + (*p - '0');
  const bool has_digits = p > digits;
  while (*p == ' ' || *p == '\t') ++p;
  if (!has_digits || *p != '\0') {
    message = "Width \"" + std::string(width) + "\" is not a number";
    return false;
  }

  const int64_t length = (negative ? -value : value) + width_offset;
  if (length < record_length_min || length > record_length_max) {
    message = "Width " + std::string(width) + " is out of range: it must be " +
              std::to_string(record_length_min - width_offset) + " to " +
              std::to_string(record_length_max - width_offset);
    return false;
  }
  record_length = static_cast<int>(length);
  return true;
}

void prepare_offline(run_state& run, const char* fms_file,
                     const char* macro_file, offline_setup& setup) {
  setup.fms_path_formed = full_path_or_given(run.dos, fms_file, setup.fms_path,
                                             &setup.fms_path_problem);
  std::string macro_path;
  full_path_or_given(run.dos, macro_file, macro_path);
  upper_case(macro_path.data());
  setup.entry_text = "M! " + macro_path;
}

namespace {

// Another program may have put another file at the path while the pass
// marked: then the marks are in a file that is no longer there.
void report_marks_elsewhere(fms_pass& pass) {
  if (pass.marks_written.empty() || pass.file.still_at_its_path()) return;
  std::string marks;
  for (const std::string& mark : pass.marks_written)
    marks += (marks.empty() ? "" : ", ") + mark;
  report_problem(pass.run,
                 "%s is no longer the file the offline pass marked: another program "
                 "replaced or removed it, so these %zu marks went into a file that is "
                 "no longer there: %s",
                 pass.path.c_str(), pass.marks_written.size(), marks.c_str());
}

int64_t visit_fms_file(run_state& run, const offline_setup& setup, int number,
                       bool listing_only) {
  std::string reason = setup.fms_path_problem;
  std::unique_ptr<dos_binary_file> file;
  if (setup.fms_path_formed)
    file = listing_only ? run.dos.open_binary_read(setup.fms_path.c_str(), reason)
                        : run.dos.open_binary_update(setup.fms_path.c_str(), reason);
  if (!file) {
    report_problem(run, "Cannot open %s: %s; the offline pass did not run",
                   setup.fms_path.c_str(), reason.c_str());
    return 0;
  }

  const online_names online(run, run.file_count);
  fms_pass pass{run,
                setup.fms_path,
                *file,
                setup.record_length,
                online,
                number,
                setup.lock_wait_ms,
                listing_only};
  const bool completed = visit_records(pass);
  report_marks_elsewhere(pass);
  // The file keeps its first error, which is reported already when the
  // pass stopped.
  if (!file->close() && completed)
    report_problem(run, "Cannot close %s: %s", setup.fms_path.c_str(),
                   file->error_reason().c_str());
  return pass.offline_count;
}

}  // namespace

bool measure_fms_file(run_state& run, const offline_setup& setup, fms_shape& shape) {
  std::string reason;
  if (!setup.fms_path_formed) return false;
  std::unique_ptr<dos_binary_file> file = run.dos.open_binary_read(setup.fms_path.c_str(), reason);
  if (!file) return false;
  shape.length = file->length();
  if (shape.length < 0) return false;
  const int64_t record_length = setup.record_length;
  shape.records = shape.length / record_length;
  shape.left_over = shape.length % record_length;
  const int64_t block_records = std::max<int64_t>(1, block_size / record_length);
  std::vector<char> block(static_cast<size_t>(block_records * record_length));
  for (int64_t first = 0; first < shape.records; first += block_records) {
    const int64_t count = std::min(block_records, shape.records - first);
    const int64_t wanted = count * record_length;
    if (file->read_at(first * record_length, block.data(), static_cast<size_t>(wanted)) != wanted)
      return false;
    for (int64_t i = 0; i < count; ++i) {
      const char* record = block.data() + i * record_length;
      if (record[record_length - 3] == skip_flag) continue;
      ++shape.file_records;
      shape.marked += record[mark_offset] == mark_online || record[mark_offset] == mark_offline;
    }
  }
  char last = 0;
  shape.ends_with_eof_mark = shape.left_over == 1 &&
                             file->read_at(shape.length - 1, &last, 1) == 1 && last == '\x1a';
  return true;
}

bool width_misfits(const fms_shape& shape) {
  const bool whole = shape.left_over == 0 || shape.ends_with_eof_mark;
  return !whole && shape.marked * 10 < shape.file_records * 9;
}

int64_t offline_pass(run_state& run, const offline_setup& setup, int number) {
  return visit_fms_file(run, setup, number, false);
}

int64_t list_offline_files(run_state& run, const offline_setup& setup,
                           int number) {
  return visit_fms_file(run, setup, number, true);
}

void spinner_step(dos_system& dos, int& spinner_index) {
  static constexpr char spinner[] = {'-', '\\', '|', '/'};
  // One step per FMS record: too many to format each.
  const char step[2] = {spinner[spinner_index], '\b'};
  dos.show_progress(step, sizeof step);
  spinner_index = (spinner_index + 1) % 4;
}
