#include "offline/offline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "collect/file_table.h"
#include "config/config.h"
#include "report.h"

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
bool full_path_or_given(dos_system& dos, const char* path, std::string& out) {
  if (dos.full_path(path, out)) return true;
  out = path;
  return false;
}

// One pass over an open FMS file.
struct fms_pass {
  run_state& run;
  const std::string& path;
  dos_binary_file& file;
  int online_count;  // lookups search only the slots sorted before the pass
  int directory_number;
  int64_t offline_count = 0;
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

// Writes the whole record back with its new mark.
bool rewrite_mark(fms_pass& pass, char* record, int64_t offset, char mark) {
  record[mark_offset] = mark;
  if (pass.file.write_at(offset, record,
                         static_cast<size_t>(pass.run.record_length)))
    return true;
  report_problem(
      pass.run,
      "Cannot write %s at byte %lld: %s; the offline pass stopped there",
      pass.path.c_str(), static_cast<long long>(offset),
      pass.file.error_reason().c_str());
  return false;
}

// False when the pass must stop.
bool visit_record(fms_pass& pass, char* record, int64_t offset) {
  run_state& run = pass.run;
  spinner_step(run);
  if (record[run.record_length - 3] == skip_flag) return true;

  char name[name_length_max + 1];
  take_name(record, name);
  if (is_online(run, name, pass.online_count)) {
    if (record[mark_offset] != mark_offline) return true;
    if (!rewrite_mark(pass, record, offset, mark_online)) return false;
    ++run.replaced_count;
    run.dos.print("File replaced: %12.12s\n", record);
    return true;
  }
  if (record[mark_offset] == mark_online) {
    if (!rewrite_mark(pass, record, offset, mark_offline)) return false;
    ++run.deleted_count;
    run.dos.print("File deleted:  %12.12s\n", record);
  }
  ++pass.offline_count;
  append_file_record(run, name, pass.directory_number);
  return true;
}

// Reads records first .. end - 1 into the block; false, reported, unless
// every byte of them arrived.
bool read_block(fms_pass& pass, std::vector<char>& block, int64_t first,
                int64_t end) {
  const int64_t offset = first * pass.run.record_length;
  const int64_t wanted = (end - first) * pass.run.record_length;
  const long got =
      pass.file.read_at(offset, block.data(), static_cast<size_t>(wanted));
  if (got == wanted) return true;
  const std::string reason = got < 0 ? pass.file.error_reason()
                                     : "the file ended after " +
                                           std::to_string(got) + " of " +
                                           std::to_string(wanted) + " bytes";
  report_problem(
      pass.run,
      "Cannot read %s at byte %lld: %s; the offline pass stopped there",
      pass.path.c_str(), static_cast<long long>(offset), reason.c_str());
  return false;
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
  const int64_t record_length = pass.run.record_length;
  const int64_t record_count = length / record_length;
  const int64_t block_records =
      std::min(record_count, block_size / record_length);
  std::vector<char> block(static_cast<size_t>(block_records * record_length));
  for (int64_t end = record_count; end > 0;) {
    const int64_t first = std::max<int64_t>(0, end - block_records);
    if (!read_block(pass, block, first, end)) return false;
    for (int64_t i = end - 1; i >= first; --i) {
      char* record = block.data() + (i - first) * record_length;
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
  // Past the largest valid width, further digits only need to keep the
  // value out of range, so it stops growing there.
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= record_length_max) value = value * 10 + (*p - '0');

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
  setup.fms_path_formed = full_path_or_given(run.dos, fms_file, setup.fms_path);
  std::string macro_path;
  full_path_or_given(run.dos, macro_file, macro_path);
  upper_case(macro_path.data());
  setup.entry_text = "M! " + macro_path;
}

int64_t offline_pass(run_state& run, const offline_setup& setup, int position) {
  if (!setup.fms_path_formed) return 0;
  std::unique_ptr<dos_binary_file> file =
      run.dos.open_binary_update(setup.fms_path.c_str());
  if (!file) return 0;

  fms_pass pass{run, setup.fms_path, *file, run.file_count, position + 1};
  const bool completed = visit_records(pass);
  // The file keeps its first error, which is reported already when the
  // pass stopped.
  if (!file->close() && completed)
    report_problem(run, "Cannot close %s: %s", setup.fms_path.c_str(),
                   file->error_reason().c_str());
  return pass.offline_count;
}

void spinner_step(run_state& run) {
  static constexpr char spinner[] = {'-', '\\', '|', '/'};
  // One step per FMS record: too many to format each.
  const char step[2] = {spinner[run.spinner_index], '\b'};
  run.dos.write_console(step, sizeof step);
  run.spinner_index = (run.spinner_index + 1) % 4;
}
