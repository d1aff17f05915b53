// Any bytes as a configuration file: the names and entries that come out
// are upper-cased texts of at most one read each, within the table.

#include <cstring>

#include "config/config.h"
#include "fuzz_drive.h"

namespace {

constexpr size_t line_limit = 63;

bool upper_cased(const std::string& text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_drive& drive = fuzz_drive::get();
  drive.write_file("FILES.CFG", input_text(data, size));
  std::unique_ptr<dos_services> dos = drive.start();
  // Half the inputs as for a run with an FMS file, and a small table, so
  // that its bound is met.
  const bool small_table = size > 0 && (data[0] & 1) != 0;
  const int capacity = small_table ? 20 : dir_table_capacity;
  configuration config;
  run_report report(dos->console);
  FUZZ_CHECK(read_config(dos->inputs, "T:\\FILES.CFG", "T:\\FILES.CFG", capacity, config, report)
                 .ok());

  for (const std::string* name : {&config.index_file_name, &config.dirlist_file_name}) {
    FUZZ_CHECK(name->size() <= line_limit);
    FUZZ_CHECK(upper_cased(*name));
    FUZZ_CHECK(name->find('\0') == std::string::npos);
  }
  FUZZ_CHECK(config.tabs_file_name == derive_tabs_file_name(config.index_file_name));
  FUZZ_CHECK(config.entry_count() <= capacity);
  for (const directory_entry& given : config.entries) {
    const std::string& entry = given.text;
    // A drive entry is "X:\*.*"; a shorter directory line is skipped.
    FUZZ_CHECK(entry.size() >= 6);
    FUZZ_CHECK(entry.size() <= line_limit);
    FUZZ_CHECK(upper_cased(entry));
    FUZZ_CHECK(entry.find('\0') == std::string::npos);
    FUZZ_CHECK(entry.back() != '\n');
  }
  return 0;
}
