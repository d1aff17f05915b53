// Any bytes as an FMS file, the first one choosing the width: the pass
// keeps the file's length, changes nothing but mark columns of whole
// records, each to " " or "*", counts each change once, and a second pass
// over its result changes nothing.

#include <string>

#include "collect/file_table.h"
#include "fuzz_drive.h"
#include "offline/offline.h"

namespace {

// Counted from 0; the shortest record the fuzzer picks has 33 bytes, so the column exists at every
// width.
constexpr size_t mark_offset = 32;
const char* const online_names[] = {"", "A", "GAME.ZIP", "OLD.ZIP",
                                    "ABCDEFGH.ZIP", "NOSPACEINNAM"};

struct pass_result {
  int64_t offline = 0;
  int64_t changes = 0;
  int file_count = 0;
};

// Services, table and list are built anew here, so two passes share only the drive and its files.
pass_result run_pass(fuzz_drive& drive, const std::string& width) {
  std::unique_ptr<dos_services> dos = drive.start();
  int record_length = 0;
  FUZZ_CHECK(read_record_length(width.c_str(), record_length).ok());
  file_table table;
  directory_list list;
  run_report report(dos->console);
  // Takes number 1, which the online names are filed under; the offline records are then expected
  // under number 2.
  list.append("T:\\");
  for (const char* name : online_names) table.append(name, 1);
  table.sort();
  const offline_setup setup =
      prepare_offline(dos->drives, "T:\\FILES.FMS", "T:\\OFFLINE.MAC", record_length);

  fms_file fms = open_fms_file(setup, true, dos->inputs);
  const offline_result pass = offline_pass(setup, fms, dos->console, table, list, report);
  pass_result result;
  result.offline = pass.offline;
  // Both kinds are summed because the caller compares the total with the bytes that differ.
  result.changes = pass.deleted + pass.replaced;
  result.file_count = table.count();
  FUZZ_CHECK(report.problems().empty());
  // One record per offline file follows the six online ones, so the loop below can start at slot
  // 6.
  FUZZ_CHECK(result.file_count == 6 + result.offline);
  for (int slot = 6; slot < table.count(); ++slot)
    FUZZ_CHECK(table.at(slot).directory_number == 2);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_drive& drive = fuzz_drive::get();
  // Gives -5 to 62, hence records of 33 to 100 bytes: a first byte of 70 gives 70 % 68 - 5 = -3,
  // so 35 bytes.
  const int width_value = data[0] % 68 - 5;
  const std::string width = std::to_string(width_value);
  const size_t record_length = static_cast<size_t>(width_value + 38);
  const std::string before = input_text(data + 1, size - 1);
  drive.write_file("FILES.FMS", before);

  const pass_result first = run_pass(drive, width);

  const std::string after = drive.read_file("FILES.FMS");
  // Has to precede the loop, which indexes both texts up to the length of `before`.
  FUZZ_CHECK(after.size() == before.size());
  // With 250 bytes and records of 100 this is 200: a change at 232 fails, although 232 % 100 is
  // 32.
  const size_t whole = before.size() - before.size() % record_length;
  int64_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    FUZZ_CHECK(i < whole);
    FUZZ_CHECK(i % record_length == mark_offset);
    FUZZ_CHECK(after[i] == ' ' || after[i] == '*');
  }
  FUZZ_CHECK(changed == first.changes);

  // Same width, so the records fall on the same boundaries as in the first pass.
  const pass_result second = run_pass(drive, width);
  FUZZ_CHECK(drive.read_file("FILES.FMS") == after);
  FUZZ_CHECK(second.changes == 0);
  FUZZ_CHECK(second.offline == first.offline);
  return 0;
}
