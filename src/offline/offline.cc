#include "offline/offline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text.h"

namespace {

constexpr int record_length_min = 33;   // the mark column must lie inside
constexpr int record_length_max = 100;  // the longest FMS record
constexpr int name_length_max = 12;
constexpr int mark_offset = 32;
constexpr char mark_online = ' ';
constexpr char mark_offline = '*';
constexpr char skip_flag = '.';  // at record_length - 3: not a file record

// Records are read a block at a time, whole records only.
constexpr int64_t block_size = 65536;

// The record length a file's bytes repeat at is told from its first
// thousands of records, among the lengths within 3 of the given one; on
// real-looking files a wrong length trails the right one by 0.02 or more,
// and the right one leads every other.
constexpr int64_t repeat_sample_size = 262144;
constexpr int repeat_reach = 3;
constexpr double repeat_lead = 0.015;
constexpr size_t records_to_tell = 5;

// The share of bytes equal to the byte `lag` further on.
double repeat_share(std::string_view bytes, int lag) {
  const auto distance = static_cast<size_t>(lag);
  if (bytes.size() <= distance) return 0;
  size_t same = 0;
  for (size_t i = distance; i < bytes.size(); ++i) same += bytes[i] == bytes[i - distance];
  return static_cast<double>(same) / static_cast<double>(bytes.size() - distance);
}

// A mark written, to say where it went if the file at the path turns out
// to be another; kept without a string, since a pass may write thousands.
struct written_mark {
  char name[name_length_max];
  uint8_t size;
  bool online;
};

// One pass over an open FMS file.
struct fms_pass {
  const std::string& path;
  dos_binary_file& file;
  int record_length;
  // The names collected before the pass: only these are looked up.
  const online_names& online;
  int lock_wait_ms;
  dos_console& console;
  file_table& table;
  run_report& report;
  offline_result result = {};
  int spinner_index = 0;
  std::vector<written_mark> marks_written = {};
};

// A record without the skip byte stands for a file.
bool is_file_record(const fms_pass& pass, const char* record) {
  return record[pass.record_length - 3] != skip_flag;
}

// What a file record names, and whether the table holds that name.
struct record_view {
  std::string_view name;  // in the record
  bool online;
};

// The name ends at the first space or NUL; a name area with no space gives
// its first 12 bytes.
record_view view_record(const fms_pass& pass, const char* record) {
  size_t length = 0;
  while (length < name_length_max && record[length] != ' ' && record[length] != '\0')
    ++length;
  const std::string_view name(record, length);
  return {name, pass.online.contains(name)};
}

// The mark a record should have, or 0 when it keeps the one it has.
char new_mark(const char* record, bool online) {
  if (online) return record[mark_offset] == mark_offline ? mark_online : 0;
  return record[mark_offset] == mark_online ? mark_offline : 0;
}

// Listed under the offline entry.
void count_offline(fms_pass& pass, std::string_view name) {
  ++pass.result.offline;
  if (!pass.table.append(name, pass.result.number)) ++pass.result.left_out;
}

std::string seconds_text(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", ms / 1000.0);
  return text;
}

bool stop_pass(fms_pass& pass, const char* doing, int64_t offset, const std::string& reason) {
  pass.report.problem("Cannot %s %s at byte %lld: %s; the offline pass stopped there", doing,
                      pass.path.c_str(), static_cast<long long>(offset), reason.c_str());
  pass.result.stopped = true;
  return false;
}

// A file record is offline unless its name was collected; a mark that
// says otherwise is set right, by writing that one byte alone. The mark
// written, if any, goes into `written`, to be said after the lock.
dos_status settle_record(fms_pass& pass, const char* record, int64_t offset, char& written) {
  written = 0;
  if (!is_file_record(pass, record)) return {};
  const record_view view = view_record(pass, record);
  const char mark = new_mark(record, view.online);
  if (mark != 0) {
    // A mark goes only into the file that the FMS path names now.
    dos_status stored = pass.file.still_at_its_path();
    if (stored.ok()) stored = pass.file.write_inside(offset + mark_offset, &mark, 1);
    if (!stored.ok()) return stored;
    written_mark kept = {{}, static_cast<uint8_t>(view.name.size()), view.online};
    std::memcpy(kept.name, view.name.data(), view.name.size());
    pass.marks_written.push_back(kept);
    written = mark;
    ++(view.online ? pass.result.replaced : pass.result.deleted);
  }
  if (!view.online) count_offline(pass, view.name);
  return {};
}

}  // namespace

// Made by hand, not printed through "%12.12s": 1,900 fewer instructions a
// changing mark, a third of the pass's own work for one (bench/results.md).
void say_mark(dos_console& console, char mark, const char* record) {
  constexpr size_t label = 15;
  constexpr auto width = static_cast<size_t>(name_length_max);
  char line[label + width + 1];
  std::memcpy(line, mark == mark_online ? "File replaced: " : "File deleted:  ", label);
  const size_t size = strnlen(record, width);
  std::memset(line + label, ' ', width - size);
  std::memcpy(line + label + width - size, record, size);
  line[sizeof line - 1] = '\n';
  console.write(line, sizeof line);
}

namespace {

// Waits for another program's lock on the record, saying so once the wait
// has lasted a second.
dos_status lock_record(fms_pass& pass, int64_t offset, size_t length) {
  constexpr int quiet_wait_ms = 1000;
  const int quiet = std::min(quiet_wait_ms, pass.lock_wait_ms);
  dos_status locked = pass.file.lock_region(offset, length, quiet);
  if (!locked.is(dos_status::kind::busy) || quiet == pass.lock_wait_ms) return locked;
  pass.console.start_line();
  pass.console.print("Waiting at most %s seconds for another program's lock on the "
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
  dos_status locked = lock_record(pass, offset, length);
  if (locked.is(dos_status::kind::busy))
    return stop_pass(pass, "lock", offset,
                     "another program held the record for " + seconds_text(pass.lock_wait_ms) +
                         " seconds");
  if (!locked.ok()) return stop_pass(pass, "lock", offset, locked.message());
  char record[record_length_max];
  size_t got = 0;
  char written = 0;
  const char* failed = nullptr;
  dos_status status = pass.file.read_at(offset, record, length, got);
  if (!status.ok()) {
    failed = "read";
  } else if (got < length) {
    failed = "mark";
    status = dos_status::io_error(
        "another program shortened the file: the record is no longer whole");
  } else if (status = settle_record(pass, record, offset, written); !status.ok()) {
    failed = "write";
  }
  pass.file.unlock_region(offset, length);
  if (failed != nullptr) return stop_pass(pass, failed, offset, status.message());
  if (written != 0) say_mark(pass.console, written, record);
  return true;
}

// The block's copy says whether the mark may need to change; only then is
// the record read again. False when the pass must stop.
bool mark_record(fms_pass& pass, const char* record, int64_t offset) {
  spinner_step(pass.console, pass.spinner_index);
  if (!is_file_record(pass, record)) return true;
  const record_view view = view_record(pass, record);
  if (new_mark(record, view.online) != 0) return settle_record_now(pass, offset);
  if (!view.online) count_offline(pass, view.name);
  return true;
}

// The offline list as the last whole run left it, from the marks alone.
bool list_record(fms_pass& pass, const char* record, int64_t /*offset*/) {
  spinner_step(pass.console, pass.spinner_index);
  if (!is_file_record(pass, record)) return true;
  const record_view view = view_record(pass, record);
  if (!view.online && record[mark_offset] == mark_offline) count_offline(pass, view.name);
  return true;
}

// A pass marks; after a scan that was not whole it only lists what is
// marked. Chosen per record in the loop, where both visits are inlined: a
// call through a pointer cost 0.9 M instructions of a full run.
enum class pass_kind { marking, listing };

bool visit(fms_pass& pass, pass_kind kind, const char* record, int64_t offset) {
  return kind == pass_kind::marking ? mark_record(pass, record, offset)
                                    : list_record(pass, record, offset);
}

// Reads records first .. end - 1 into the block; false, reported, unless
// every byte of them arrived.
bool read_block(fms_pass& pass, std::vector<char>& block, int64_t first, int64_t end) {
  const int64_t offset = first * pass.record_length;
  const auto wanted = static_cast<size_t>((end - first) * pass.record_length);
  size_t got = 0;
  const dos_status status = pass.file.read_at(offset, block.data(), wanted, got);
  if (status.ok() && got == wanted) return true;
  const std::string reason = !status.ok() ? status.message()
                                          : "the file ended after " + std::to_string(got) +
                                                " of " + std::to_string(wanted) + " bytes";
  return stop_pass(pass, "read", offset, reason);
}

// From the last record to the first, serving each from a block read
// backwards; a partial record at the end is never touched. False when the
// pass stopped, after its report.
bool visit_records(fms_pass& pass, pass_kind kind) {
  int64_t length = 0;
  if (dos_status status = pass.file.length(length); !status.ok()) {
    pass.report.problem("Cannot get the length of %s: %s; the offline pass did not run",
                        pass.path.c_str(), status.message().c_str());
    pass.result.stopped = true;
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
      if (!visit(pass, kind, record, i * record_length)) return false;
    }
    end = first;
  }
  return true;
}

}  // namespace

dos_status read_record_length(const char* width, int& record_length) {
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
  if (!has_digits || *p != '\0')
    return dos_status::invalid("Width \"" + std::string(width) + "\" is not a number");

  const int64_t length = (negative ? -value : value) + fms_width_offset;
  if (length < record_length_min || length > record_length_max)
    return dos_status::invalid("Width " + std::string(width) + " is out of range: it must be " +
                               std::to_string(record_length_min - fms_width_offset) + " to " +
                               std::to_string(record_length_max - fms_width_offset));
  record_length = static_cast<int>(length);
  return {};
}

offline_setup prepare_offline(const dos_drives& drives, const char* fms_file,
                              const char* macro_file, int record_length) {
  offline_setup setup;
  setup.record_length = record_length;
  // The text as given where no full path can be formed.
  setup.fms_path_status = drives.full_path(fms_file, setup.fms_path);
  if (!setup.fms_path_status.ok()) setup.fms_path = fms_file;
  std::string macro_path;
  if (!drives.full_path(macro_file, macro_path).ok()) macro_path = macro_file;
  upper_case(macro_path.data());
  setup.entry_text = "M! " + macro_path;
  return setup;
}

namespace {

// Another program may have put another file at the path while the pass
// marked: then the marks are in a file that is no longer there.
void report_marks_elsewhere(fms_pass& pass) {
  if (pass.marks_written.empty() || pass.file.still_at_its_path().ok()) return;
  std::string marks;
  for (const written_mark& mark : pass.marks_written)
    marks += (marks.empty() ? "" : ", ") + std::string(mark.name, mark.size) +
             (mark.online ? " (replaced)" : " (deleted)");
  pass.report.problem("%s is no longer the file the offline pass marked: another program "
                      "replaced or removed it, so these %zu marks went into a file that is "
                      "no longer there: %s",
                      pass.path.c_str(), pass.marks_written.size(), marks.c_str());
}

// The entry first, so that its number is there however the pass goes.
offline_result visit_fms_file(const offline_setup& setup, pass_kind kind, fms_file& fms,
                              dos_console& console, file_table& table, directory_list& list,
                              run_report& report) {
  offline_result result;
  result.number = list.append(setup.entry_text);
  const char* path = setup.fms_path.c_str();
  if (!fms.opened.ok()) {
    report.problem("Cannot open %s: %s; the offline pass did not run", path,
                   fms.opened.message().c_str());
    result.stopped = true;
    return result;
  }
  dos_binary_file& file = *fms.file;
  const online_names online(table);
  fms_pass pass{setup.fms_path, file, setup.record_length, online, setup.lock_wait_ms,
                console, table, report, result};
  const bool completed = visit_records(pass, kind);
  report_marks_elsewhere(pass);
  // The file keeps its first error, which is reported already when the
  // pass stopped.
  if (dos_status closed = file.close(); !closed.ok() && completed) {
    report.problem("Cannot close %s: %s", path, closed.message().c_str());
    pass.result.stopped = true;
  }
  return pass.result;
}

}  // namespace

fms_file open_fms_file(const offline_setup& setup, bool marking, dos_inputs& inputs) {
  fms_file fms;
  fms.opened = setup.fms_path_status;
  if (!fms.opened.ok()) return fms;
  const char* path = setup.fms_path.c_str();
  fms.opened = marking ? inputs.open_binary_update(path, fms.file)
                       : inputs.open_binary_read(path, fms.file);
  // Opened, it is an input already; else no output may replace it either.
  if (!fms.opened.ok()) inputs.protect(path);
  return fms;
}

dos_status measure_fms_file(dos_inputs& inputs, const offline_setup& setup, const fms_file& fms,
                            bool count_records, fms_shape& shape) {
  if (!setup.fms_path_status.ok()) return setup.fms_path_status;
  std::unique_ptr<dos_binary_file> own;
  if (!fms.opened.ok()) {
    if (dos_status opened = inputs.open_binary_read(setup.fms_path.c_str(), own); !opened.ok())
      return opened;
  }
  dos_binary_file* const file = fms.opened.ok() ? fms.file.get() : own.get();
  if (dos_status status = file->length(shape.length); !status.ok()) return status;
  const int64_t record_length = setup.record_length;
  shape.records = shape.length / record_length;
  shape.left_over = shape.length % record_length;
  char last = 0;
  size_t got = 0;
  shape.ends_with_eof_mark = shape.left_over == 1 &&
                             file->read_at(shape.length - 1, &last, 1, got).ok() && got == 1 &&
                             last == '\x1a';
  std::string sample(static_cast<size_t>(std::min<int64_t>(shape.length, repeat_sample_size)),
                     '\0');
  if (dos_status status = file->read_at(0, sample.data(), sample.size(), got); !status.ok())
    return status;
  sample.resize(got);
  shape.looks_like = likely_record_length(sample, setup.record_length);
  if (!count_records && (shape.left_over == 0 || shape.ends_with_eof_mark)) return {};
  const int64_t block_records = std::max<int64_t>(1, block_size / record_length);
  std::vector<char> block(static_cast<size_t>(block_records * record_length));
  for (int64_t first = 0; first < shape.records; first += block_records) {
    const int64_t count = std::min(block_records, shape.records - first);
    const auto wanted = static_cast<size_t>(count * record_length);
    got = 0;
    dos_status status = file->read_at(first * record_length, block.data(), wanted, got);
    if (status.ok() && got != wanted) status = dos_status::io_error("the file ended early");
    if (!status.ok()) return status;
    for (int64_t i = 0; i < count; ++i) {
      const char* record = block.data() + i * record_length;
      if (record[record_length - 3] == skip_flag) continue;
      ++shape.file_records;
      shape.marked += record[mark_offset] == mark_online || record[mark_offset] == mark_offline;
    }
  }
  return {};
}

int likely_record_length(std::string_view bytes, int record_length) {
  if (bytes.size() / static_cast<size_t>(record_length) < records_to_tell) return record_length;
  const double given = repeat_share(bytes, record_length);
  int best = record_length;
  double best_share = given;
  const int last = std::min(record_length_max, record_length + repeat_reach);
  for (int lag = std::max(record_length_min, record_length - repeat_reach); lag <= last; ++lag) {
    if (lag == record_length) continue;
    const double share = repeat_share(bytes, lag);
    if (share > best_share) {
      best = lag;
      best_share = share;
    }
  }
  return best_share - given >= repeat_lead ? best : record_length;
}

bool width_misfits(const fms_shape& shape, int record_length) {
  if (shape.looks_like != 0 && shape.looks_like != record_length) return true;
  const bool whole = shape.left_over == 0 || shape.ends_with_eof_mark;
  return !whole && shape.marked * 10 < shape.file_records * 9;
}

offline_result offline_pass(const offline_setup& setup, fms_file& fms, dos_console& console,
                            file_table& table, directory_list& list, run_report& report) {
  return visit_fms_file(setup, pass_kind::marking, fms, console, table, list, report);
}

offline_result list_offline_files(const offline_setup& setup, fms_file& fms,
                                  dos_console& console, file_table& table,
                                  directory_list& list, run_report& report) {
  return visit_fms_file(setup, pass_kind::listing, fms, console, table, list, report);
}

void spinner_step(dos_console& console, int& spinner_index) {
  // Once for each of thousands of records: a log is spared all of it.
  if (!console.shows_progress()) return;
  static constexpr char spinner[] = {'-', '\\', '|', '/'};
  // One step per FMS record: too many to format each.
  const char step[2] = {spinner[spinner_index], '\b'};
  console.show_progress(step, sizeof step);
  spinner_index = (spinner_index + 1) % 4;
}
