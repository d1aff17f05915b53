/*
 * Checks the 36-entry tab table against small sorted name lists, then the file made from it. Each
 * parameterized case fills a fresh table, builds the tabs and compares them with entries written
 * as runs. The remaining tests fix the byte layout, the empty table and the largest one.
 */
#include "output/tabs_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/file_table.h"
#include "phase_values.h"
#include "temp_drive.h"

namespace {

// Entries written as runs: {value, how many entries}.
std::vector<int> runs_of(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> entries;
  for (auto [value, count] : runs) entries.insert(entries.end(), count, value);
  return entries;
}

// The names go into the table as listed and are not sorted by the test, so a new case must list
// them in index order.
struct tab_case {
  const char* title;
  std::vector<std::string> sorted_names;
  std::vector<int> entries;
};

class TabTable : public ::testing::TestWithParam<tab_case> {};

TEST_P(TabTable, PointsIntoTheNameIndex) {
  const tab_case& c = GetParam();
  temp_drive drive;
  phase_values run(drive.dos());
  for (const std::string& name : c.sorted_names) run.table.append(name.c_str(), 1);
  const tab_table tabs = build_tab_table(run.table);
  // Stops a case whose runs do not add up to 36 before the loop reads past its entries.
  ASSERT_EQ(c.entries.size(), 36u);
  for (int k = 0; k < 36; ++k) EXPECT_EQ(tabs[k], c.entries[k]) << "entry " << k;
}

// In FourNames nothing sorts below "A", so entries 0 to 10 are 1. "B" has one name below it and
// gets 2, "C" and "D" have three and get 4, "E" has all four and gets 5. The names have then run
// out, and the last 21 entries are 4.
INSTANTIATE_TEST_SUITE_P(
    Names, TabTable,
    ::testing::Values(
        tab_case{"FourNames",
                 {"ALPHA.ZIP", "BETA.ZIP", "BRAVO.ARC", "DELTA.TXT"},
                 runs_of({{1, 11}, {2, 1}, {4, 2}, {5, 1}, {4, 21}})},
        tab_case{"OutsideTabCharacters",
                 {"!README.1ST", "1STREAD.ME", "9LIVES.ZIP", "@LIST.TXT", "ZIPPER.ZIP",
                  "_FILES.LST"},
                 runs_of({{1, 1}, {2, 1}, {3, 8}, {5, 26}})},
        tab_case{"HighByteCountsAsNegative",
                 {"A1", "\x81" "X"},
                 runs_of({{1, 11}, {3, 1}, {2, 24}})},
        tab_case{"Empty", {}, runs_of({{1, 1}, {0, 35}})},
        tab_case{"OneName", {"README.TXT"}, runs_of({{1, 28}, {2, 1}, {1, 7}})},
        tab_case{"OneDigitName", {"0DAY.ZIP"}, runs_of({{1, 1}, {2, 1}, {1, 34}})},
        tab_case{"AllZ", {"Z1", "Z2"}, runs_of({{1, 36}})},
        tab_case{"LowerCaseOnly", {"abc", "xyz"}, runs_of({{1, 36}})},
        tab_case{"EmptyNameFirst", {"", "A.ZIP"}, runs_of({{1, 1}, {2, 10}, {3, 1}, {2, 24}})}),
    [](const ::testing::TestParamInfo<tab_case>& param_info) { return param_info.param.title; });

TEST(TabsFile, IsSeventyTwoLittleEndianBytesWrittenUnchanged) {
  temp_drive drive;
  phase_values run(drive.dos());
  tab_table tabs;
  // Entry 1 is 10, whose low byte is an LF: a text write would put a CR before it and make the
  // file 73 bytes.
  for (int k = 0; k < 36; ++k) tabs[k] = static_cast<uint16_t>(k == 1 ? 10 : 0x1234);
  write_tabs_file(tabs, "T:\\FILEST.IDX", run.dos.outputs, run.report);
  std::string bytes = drive.read_file("FILEST.IDX");
  ASSERT_EQ(bytes.size(), 72u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x34\x12\x0a\x00", 4));
  EXPECT_EQ(bytes.substr(70, 2), "\x34\x12");
}

TEST(TabsFile, EmptyTableGivesOneThenZeros) {
  temp_drive drive;
  phase_values run(drive.dos());
  const tab_table tabs = build_tab_table(run.table);
  write_tabs_file(tabs, "T:\\FILEST.IDX", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("FILEST.IDX"), std::string("\x01") + std::string(71, '\0'));
}

TEST(TabsFile, FullTableStaysWithinSixteenBits) {
  temp_drive drive;
  phase_values run(drive.dos());
  // All names start with "A", so entry 11, for "B", gets the count plus one, the largest value an
  // entry can take. A capacity of 65535 would wrap it to 0 and fail here.
  for (int i = 0; i < file_table_capacity; ++i) run.table.append("A.ZIP", 1);
  const tab_table tabs = build_tab_table(run.table);
  EXPECT_EQ(tabs[11], file_table_capacity + 1);
  EXPECT_EQ(tabs[35], file_table_capacity);
}

}  // namespace
