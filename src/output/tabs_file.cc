#include "output/tabs_file.h"

#include "output/reported_output.h"

namespace {

constexpr char tab_characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int tab_count = 36;

}  // namespace

tab_table build_tab_table(const file_table& table) {
  tab_table tabs = {};
  tabs[0] = 1;
  const int count = table.count();
  int slot = 0;
  for (int k = 1; k < tab_count; ++k) {
    // Once the names have run out, the entries after the one that got
    // file_count + 1 get file_count, not file_count + 1. That is the tabs
    // file's format, which other programs read, not a slip to fix.
    if (slot == count) {
      for (; k < tab_count; ++k) tabs[k] = static_cast<uint16_t>(count);
      return tabs;
    }
    // Signed on purpose: names from byte 0x80 up count as below every tab.
    auto tab = static_cast<signed char>(tab_characters[k]);
    while (slot < count && static_cast<signed char>(table.at(slot).name[0]) < tab) ++slot;
    tabs[k] = static_cast<uint16_t>(slot + 1);
  }
  return tabs;
}

void write_tabs_file(const tab_table& tabs, const char* file_name, dos_outputs& outputs,
                     run_report& report) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(outputs, file_name, dos_file_mode::binary, report);
  if (!file) return;
  unsigned char bytes[tab_count * 2];
  for (int k = 0; k < tab_count; ++k) {
    bytes[2 * k] = static_cast<unsigned char>(tabs[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<unsigned char>(tabs[k] >> 8);
  }
  file->write(bytes, sizeof bytes);
  finish_output_file(file_name, *file, report);
}
