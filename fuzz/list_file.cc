// Any bytes as a list file: every record it gives is an upper-cased name of
// at most 13 characters under the entry's number, and the entry's text
// becomes a title of at most one read.

#include "collect/scan.h"
#include "fuzz_drive.h"
#include "run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_drive& drive = fuzz_drive::get();
  drive.write_file("LIST.LST", input_text(data, size));
  std::unique_ptr<dos_system> dos = drive.start();
  auto run = std::make_unique<run_state>(*dos);
  run->dir_table = {"T:\\FIRST.LST", "T:\\LIST.LST"};

  std::string failure;
  const int count = scan_directory(*run, 2, failure);

  FUZZ_CHECK(count == run->file_count);
  FUZZ_CHECK(!run->incomplete);
  for (int slot = 0; slot < run->file_count; ++slot) {
    const file_record& record = *run->file_table[slot];
    const std::string name = record.name;
    FUZZ_CHECK(name.size() <= 13);
    FUZZ_CHECK(record.directory_number == 2);
    for (char c : name) FUZZ_CHECK(!(c >= 'a' && c <= 'z') && c != '\n');
  }
  const std::string& entry = run->dir_list[1];
  FUZZ_CHECK(entry.size() <= 63);
  FUZZ_CHECK(entry.find('\0') == std::string::npos);
  if (size == 0) FUZZ_CHECK(entry == "T:\\LIST.LST");
  return 0;
}
