/*
 * Runs the index writers against a temporary drive and compares the exact bytes they leave there,
 * line ends included. Tests with the fixture fill its table or list, call a writer with its
 * outputs and report, then read back the file, the problems or the console text. The formatter is
 * also checked alone against snprintf, so a wrong field and a wrong block flush show up in
 * different tests.
 */
#include "output/index_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "collect/file_table.h"
#include "phase_values.h"
#include "temp_drive.h"

namespace {

class IndexFiles : public ::testing::Test {
 protected:
  // Declared before `run`, which is built from it: members are made in this order and destroyed in
  // reverse.
  temp_drive drive;
  phase_values run{drive.dos()};
};

TEST_F(IndexFiles, NameIndexLinesHaveFixedFields) {
  struct row {
    std::string name;
    int number;
    std::string line;
  };
  // The widths are minimums: 12345 and the 13-character name push the line out, nothing is cut. In
  // the last row the LF counts as one of the 12 columns and its added CR as none, so 9 blanks pad
  // the name and 2 the number.
  const row rows[] = {
      {"README.TXT", 2, "README.TXT     2\r\n"},
      {"ABCDEFGH.ZIP", 1, "ABCDEFGH.ZIP   1\r\n"},
      {"", 3, "               3\r\n"},
      {"A.ZIP", 1234, "A.ZIP       1234\r\n"},
      {"A.ZIP", 12345, "A.ZIP       12345\r\n"},
      {"ABCDEFGHI.ZIP", 7, "ABCDEFGHI.ZIP   7\r\n"},
      // An FMS record may hold any byte in its name, a newline too.
      {"A\nB", -5, "A\r\nB           -5\r\n"},
  };
  std::string expected;
  for (const row& r : rows) {
    run.table.append(r.name.c_str(), r.number);
    expected += r.line;
  }
  write_name_index(run.table, "T:\\FILES.IDX", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("FILES.IDX"), expected);
}

// The hand-made line against printf written as text (each LF as CR LF),
// for every name length a record holds and every directory number a
// record can carry.
TEST(IndexLine, IsWhatPrintfMakes) {
  std::vector<std::string> names;
  // Prefixes of one text, so from length 6 on they hold the LF; the %s shows that a name is never
  // taken as a format.
  for (size_t length = 0; length <= 13; ++length)
    names.push_back(std::string("A\xe9 %s\n\xff-Z.ZIPQ", length));
  auto check = [](const std::string& name, int number) {
    file_record record;
    // Filler after the terminator, so that a formatter reading past the name's end would show.
    std::memset(&record, 'x', sizeof record);
    std::memcpy(record.name, name.c_str(), name.size() + 1);
    record.directory_number = static_cast<int16_t>(number);
    char expected[64];
    const int expected_size =
        std::snprintf(expected, sizeof expected, "%-12s%4d\n", name.c_str(), number);
    std::string as_text;
    for (char c : std::string(expected, static_cast<size_t>(expected_size)))
      as_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // More than the finished line needs: 16 blanks are set after the name before the number goes
    // in.
    char line[index_line_max];
    const size_t size = format_index_line(record, line);
    EXPECT_EQ(std::string(line, size), as_text)
        << name << " " << number;
  };
  // Every number with a name that needs no padding; the loop below takes every name with the
  // numbers where the digit count or sign changes.
  for (int number = INT16_MIN; number <= INT16_MAX; ++number) check(names[12], number);
  for (const std::string& name : names) {
    for (int number : {INT16_MIN, -1000, -999, -100, -99, -10, -9, -1, 0, 1, 9, 10,
                       99, 100, 999, 1000, 9999, 10000, INT16_MAX})
      check(name, number);
  }
}

// Many blocks' worth of lines, each of its own length.
TEST_F(IndexFiles, ALongNameIndexComesOutWholeAndInOrder) {
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 1 to 14, so the expected line takes the name back from the table, as
    // stored. At 18 bytes or more a line, 3000 lines fill over 13 blocks of 4096.
    const std::string name = std::string(static_cast<size_t>(i % 14), 'N') + std::to_string(i % 10);
    const int number = (i * 37) % 20000 - 5;
    run.table.append(name.c_str(), number);
    char line[64];
    std::snprintf(line, sizeof line, "%-12s%4d\r\n", run.table.at(i).name, number);
    expected += line;
  }
  write_name_index(run.table, "T:\\FILES.IDX", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("FILES.IDX"), expected);
}

TEST_F(IndexFiles, DirectoryListLinesArePaddedAndNeverCut) {
  // 86 characters, past the 63 columns, so the dot follows directly.
  const std::string long_text = "M! T:\\" + std::string(80, 'P');
  run.list.append("T:\\"); run.list.append(""); run.list.append(long_text);
  write_dirlist(run.list, "T:\\FILES.DIR", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("FILES.DIR"),
            "T:\\" + std::string(60, ' ') + ".\r\n" + std::string(63, ' ') + ".\r\n" +
                long_text + ".\r\n");
}

TEST_F(IndexFiles, EmptyTablesTruncateExistingFiles) {
  drive.write_file("FILES.IDX", "old contents");
  drive.write_file("FILES.DIR", "old contents");
  write_name_index(run.table, "T:\\FILES.IDX", run.dos.outputs, run.report);
  write_dirlist(run.list, "T:\\FILES.DIR", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("FILES.IDX"), "");
  EXPECT_EQ(drive.read_file("FILES.DIR"), "");
  EXPECT_TRUE(run.report.problems().empty());
}

TEST_F(IndexFiles, SameNameForBothLeavesTheDirectoryList) {
  run.table.append("A.ZIP", 1);
  run.list.append("T:\\");
  // The order matters: the second writer creates the file anew.
  write_name_index(run.table, "T:\\SAME.TXT", run.dos.outputs, run.report);
  write_dirlist(run.list, "T:\\SAME.TXT", run.dos.outputs, run.report);
  EXPECT_EQ(drive.read_file("SAME.TXT"), "T:\\" + std::string(60, ' ') + ".\r\n");
}

TEST_F(IndexFiles, FileThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  // Leaves the console in mid-line, so the report must begin with a line end of its own.
  run.dos.console.print("writing T:\\NODIR\\FILES.IDX... ");
  write_name_index(run.table, "T:\\NODIR\\FILES.IDX", run.dos.outputs, run.report);
  EXPECT_FALSE(run.report.problems().empty());
  const std::string console = drive.console_output();
  EXPECT_EQ(console.rfind("writing T:\\NODIR\\FILES.IDX... \r\nCannot write T:\\NODIR\\FILES.IDX: ", 0), 0u)
      << console;
  EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
}

TEST_F(IndexFiles, FullDeviceIsReported) {
  drive.make_dir("OUT");
  // /dev/full opens but refuses every write, so the failure comes after the create, and finishing
  // the file has to report it.
  std::filesystem::create_symlink("/dev/full", drive.host("OUT/FILES.IDX"));
  run.table.append("A.ZIP", 1);
  write_name_index(run.table, "T:\\OUT\\FILES.IDX", run.dos.outputs, run.report);
  EXPECT_FALSE(run.report.problems().empty());
  EXPECT_NE(drive.console_output().find("Cannot write T:\\OUT\\FILES.IDX: "),
            std::string::npos);
}

}  // namespace
