// Any bytes as a list file: every record it gives is an upper-cased name of
// at most 13 characters under the entry's number, and the entry's text
// becomes a title of at most one read.

#include "collect/scan.h"
#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_drive& drive = fuzz_drive::get();
  drive.write_file("LIST.LST", input_text(data, size));
  std::unique_ptr<dos_services> dos = drive.start();
  configuration config;
  config.entries = {{"T:\\FIRST.LST", 0}, {"T:\\LIST.LST", 0}};
  file_table table;
  directory_list list;
  run_report report(dos->console);
  int count = 0;
  scan_directory(config, 2, dos->drives, dos->search, dos->inputs, table, list, report, count);

  FUZZ_CHECK(count == table.count());
  FUZZ_CHECK(report.problems().empty());
  for (int slot = 0; slot < table.count(); ++slot) {
    const file_record& record = table.at(slot);
    const std::string name = record.name;
    FUZZ_CHECK(name.size() <= 13);
    FUZZ_CHECK(record.directory_number == 2);
    for (char c : name) FUZZ_CHECK(!(c >= 'a' && c <= 'z') && c != '\n');
  }
  const std::string& entry = list.line(2);
  FUZZ_CHECK(entry.size() <= 63);
  FUZZ_CHECK(entry.find('\0') == std::string::npos);
  if (size == 0) FUZZ_CHECK(entry == "T:\\LIST.LST");
  return 0;
}
