// Any bytes as a configuration file: the names and entries that come out
// are upper-cased texts of at most one read each, within the table.

#include <cstring>

#include "config/config.h"
#include "fuzz_drive.h"
#include "run_state.h"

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
  std::unique_ptr<dos_system> dos = drive.start();
  auto run = std::make_unique<run_state>(*dos);
  // Half the inputs as for a run with an FMS file, and a small table, so
  // that its bound is met.
  const bool small_table = size > 0 && (data[0] & 1) != 0;
  if (small_table) run->dir_lines_capacity = 20;

  FUZZ_CHECK(read_config(*run, "T:\\FILES.CFG"));

  for (const std::string* name : {&run->index_file_name, &run->dirlist_file_name}) {
    FUZZ_CHECK(name->size() <= line_limit);
    FUZZ_CHECK(upper_cased(*name));
    FUZZ_CHECK(name->find('\0') == std::string::npos);
  }
  FUZZ_CHECK(run->tabs_file_name == derive_tabs_file_name(run->index_file_name));
  FUZZ_CHECK(run->dir_count() <= run->dir_lines_capacity);
  for (const std::string& entry : run->dir_table) {
    // A drive entry is "X:\*.*"; a shorter directory line is skipped.
    FUZZ_CHECK(entry.size() >= 6);
    FUZZ_CHECK(entry.size() <= line_limit);
    FUZZ_CHECK(upper_cased(entry));
    FUZZ_CHECK(entry.find('\0') == std::string::npos);
    FUZZ_CHECK(entry.back() != '\n');
  }
  return 0;
}
