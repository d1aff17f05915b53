#include "output/tabs_file.h"

#include "output/reported_output.h"

namespace {

constexpr char tab_characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int tab_count = 36;

}  // namespace

void build_tab_table(run_state& run) {
  run.tab_table[0] = 1;
  int slot = 0;
  for (int k = 1; k < tab_count; ++k) {
    // Once the names have run out, the entries after the one that got
    // file_count + 1 get file_count, not file_count + 1. That is the tabs
    // file's format, which other programs read, not a slip to fix.
    if (slot == run.file_count) {
      for (; k < tab_count; ++k) run.tab_table[k] = static_cast<uint16_t>(run.file_count);
      return;
    }
    // Signed on purpose: names from byte 0x80 up count as below every tab.
    auto tab = static_cast<signed char>(tab_characters[k]);
    while (slot < run.file_count &&
           static_cast<signed char>(run.file_table[slot]->name[0]) < tab)
      ++slot;
    run.tab_table[k] = static_cast<uint16_t>(slot + 1);
  }
}

void write_tabs_file(run_state& run, const char* file_name) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(run, file_name, dos_file_mode::binary);
  if (!file) return;
  unsigned char bytes[tab_count * 2];
  for (int k = 0; k < tab_count; ++k) {
    bytes[2 * k] = static_cast<unsigned char>(run.tab_table[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<unsigned char>(run.tab_table[k] >> 8);
  }
  file->write(bytes, sizeof bytes);
  finish_output_file(run, file_name, *file);
}
