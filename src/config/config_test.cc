/*
 * Checks how the configuration file becomes output names and directory entries, and how the tabs
 * file name is derived. config_run reads a file of a temporary drive into the config and report of
 * one run. The ReadConfig cases give raw file bytes and compare the names and entry texts; the
 * single tests after them cover UTF-8 lines, files that cannot be opened and a full directory
 * table. One test goes further and makes a whole run, to show that an entry leads to its folder.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helpers.h"
#include "phase_values.h"
#include "temp_drive.h"

namespace {

// One run's values around reading a configuration.
struct config_run : phase_values {
  using phase_values::phase_values;
  // The path doubles as the name shown in messages, so a test finds it there just as it was typed.
  dos_status read(const char* path) {
    return read_config(dos.inputs, path, path, capacity, config, report);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> texts;
    for (const directory_entry& entry : config.entries) texts.push_back(entry.text);
    return texts;
  }

  // A test lowers this before it calls read, to fill the directory table with a few lines.
  int capacity = dir_table_capacity;
};

using namespace std::string_literals;

// Only the last dot of the file name starts the extension: A.B.C has the base name A.B and becomes
// A.BT.C. The dot in C:\BBS.DAT\LIST belongs to a folder, so the T goes to the very end.
TEST(TabsFileName, AppendsTToTheBaseName) {
  struct row {
    const char* index;
    const char* tabs;
  };
  const row rows[] = {
      {"C:\\BBS\\FILES.IDX", "C:\\BBS\\FILEST.IDX"},
      {"FILES.IDX", "FILEST.IDX"},
      {"FILES", "FILEST"},
      {"D:NAMES.LST", "D:NAMEST.LST"},
      {"C:\\BBS.DAT\\LIST", "C:\\BBS.DAT\\LISTT"},
      {"A.B.C", "A.BT.C"},
      {"", "T"},
      // Over-long parts are not shortened.
      {"C:\\LONGINDEX.FILE", "C:\\LONGINDEXT.FILE"},
  };
  for (const row& r : rows) EXPECT_EQ(derive_tabs_file_name(r.index), r.tabs) << r.index;
}

// The bytes are written as they stand, line ends included. Entries made from the drive line come
// before those of the directory lines.
struct config_case {
  const char* title;
  std::string bytes;
  std::string index;
  std::string dirlist;
  std::vector<std::string> entries;
};

class ReadConfig : public ::testing::TestWithParam<config_case> {};

TEST_P(ReadConfig, FillsNamesAndDirectoryTable) {
  const config_case& c = GetParam();
  temp_drive drive;
  drive.write_file("FILES.CFG", c.bytes);
  config_run run(drive.dos());
  // Written as FILES.CFG and read as files.cfg: the case of a name does not matter on the drive.
  ASSERT_TRUE(run.read("files.cfg").ok());
  EXPECT_EQ(run.config.index_file_name, c.index);
  EXPECT_EQ(run.config.dirlist_file_name, c.dirlist);
  EXPECT_EQ(run.config.tabs_file_name, derive_tabs_file_name(c.index));
  EXPECT_EQ(run.entries(), c.entries);
  // Cases that skip a short line or drop the last one cause warnings, which do not count as
  // problems.
  EXPECT_TRUE(run.report.problems().empty());
  EXPECT_EQ(drive.console_output(), "");
}

// As long as config_line_limit in config.cc, so one read takes these characters and leaves the
// line end to the next read.
const std::string line63(63, 'X');

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadConfig,
    ::testing::Values(
        config_case{"Typical",
                    "c:\\bbs\\files.idx\r\nc:\\bbs\\files.dir\r\ncd\r\n"
                    "c:\\files\\*.zip\r\nc:\\lists\\cd1.lst\r\n",
                    "C:\\BBS\\FILES.IDX",
                    "C:\\BBS\\FILES.DIR",
                    {"C:\\*.*", "D:\\*.*", "C:\\FILES\\*.ZIP", "C:\\LISTS\\CD1.LST"}},
        config_case{"BlankDriveLine", "I\nD\n\nABCDEF\n", "I", "D", {"ABCDEF"}},
        config_case{"DriveLineWithSpace",
                    "I\nD\nC D\n",
                    "I",
                    "D",
                    {"C:\\*.*", " :\\*.*", "D:\\*.*"}},
        config_case{"DriveLineWithColon", "I\nD\nC:\n", "I", "D", {"C:\\*.*", "::\\*.*"}},
        config_case{"ShortAndBlankLinesSkipped",
                    "I\nD\n\nA.LST\n\nAB.LST\n     \n",
                    "I",
                    "D",
                    {"AB.LST"}},
        config_case{"LastLineWithoutNewlineDropped",
                    "I\nD\n\nFIRST.LST\nLAST.LST",
                    "I",
                    "D",
                    {"FIRST.LST"}},
        config_case{"EndsAfterDriveLineWithNewline", "I\nD\nC\n", "I", "D", {"C:\\*.*"}},
        config_case{"EndsAfterDriveLineWithoutNewline", "I\nD\nC", "I", "D", {"C:\\*.*"}},
        config_case{"Empty", "", "", "", {}},
        config_case{"OneLine", "c:\\x.idx\n", "C:\\X.IDX", "", {}},
        config_case{"FirstLineOfExactLimit",
                    line63 + "\nDRIVES\nFIRST.LST\n",
                    line63,
                    "",
                    {"D:\\*.*", "R:\\*.*", "I:\\*.*", "V:\\*.*", "E:\\*.*",
                     "S:\\*.*", "FIRST.LST"}},
        config_case{"LongDirectoryLineSplits",
                    "I\nD\n\n" + line63 + "1234567\n",
                    "I",
                    "D",
                    {line63, "1234567"}},
        config_case{"ExactLimitDirectoryLine", "I\nD\n\n" + line63 + "\n", "I", "D", {line63}},
        config_case{"LastLineAtLimitWithoutNewlineKept",
                    "I\nD\n\n" + line63,
                    "I",
                    "D",
                    {line63}},
        config_case{"TrailingSpacesKept", "I\nD\n\nAB.LST  \t\n", "I", "D", {"AB.LST  \t"}},
        config_case{"EndOfFileMarkEndsFile",
                    "I\nD\n\nKEPT.LST\n\x1aLOST.LST\n",
                    "I",
                    "D",
                    {"KEPT.LST"}},
        config_case{"NulEndsTheLineText",
                    "I\nD\n\nAB.LST\0JUNK\nNEXT.LST\nA\0BCDEFG\n"s,
                    "I",
                    "D",
                    {"AB.LST", "NEXT.LST"}}),
    [](const ::testing::TestParamInfo<config_case>& param_info) { return param_info.param.title; });

// A line in UTF-8 reads as the code page's bytes, each character one byte
// and its upper case; its limit counts characters: 62 and the line end
// fit, though they are 64 bytes.
TEST(ReadConfigFile, AUtf8LineReadsAsTheCodePage) {
  temp_drive drive;
  const std::string long_utf8 = "t:\\" + std::string(18, 'a') + std::string(40, 'x') + "\xc3\xbc\n";
  // The literals are split after \xbc and \x81 because the b that follows would be read as one
  // more hex digit. The last line spells its accented letter as an e followed by a combining
  // accent, which must become a single byte.
  drive.write_file("files.cfg", "t:\\\xc3\xbc" "bung.idx\nt:\\\x81" "bung.dir\n\n" + long_utf8 +
                                    "t:\\caf\x65\xcc\x81\\*.*\n");
  config_run run(drive.dos());
  ASSERT_TRUE(run.read("files.cfg").ok());
  EXPECT_EQ(run.config.index_file_name, "T:\\\x9a" "BUNG.IDX");  // 437: Ü
  // The same letter gave 0x9a in the line above: as UTF-8 it is upper-cased, as a lone page byte
  // it is left alone.
  EXPECT_EQ(run.config.dirlist_file_name, "T:\\\x81" "BUNG.DIR");  // page bytes as they stand
  ASSERT_EQ(run.config.entries.size(), 2u);
  EXPECT_EQ(run.config.entries[0].text, "T:\\" + std::string(18, 'A') + std::string(40, 'X') + "\x9a");
  EXPECT_EQ(run.config.entries[1].text, "T:\\CAF\x90\\*.*");  // NFC: É
  // No warning means that no character was lost and that the long line fit in one read.
  EXPECT_TRUE(run.report.warnings_by_line().empty());
}

// The UTF-8 line and its twin in the code page find the same folder.
TEST(ReadConfigFile, AUtf8LineAndItsCodePageTwinFindTheSameFolder) {
  for (const std::string line : {"t:\\\xc3\xbc" "bung\\*.*", "t:\\\x81" "bung\\*.*"}) {
    SCOPED_TRACE(line);
    temp_drive drive;
    // The folder's name starts with the capital letter while both lines use the small one, so the
    // search has to match them across case as well.
    drive.write_file("\xc3\x9c" "bung/A.ZIP", "");
    drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\n" + line + "\n");
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);
    // A missing folder is no failure of a scan, so the count of files is what proves that the
    // folder was found.
    EXPECT_NE(drive.console_output().find("... 1 files found"), std::string::npos)
        << drive.console_output();
  }
}

TEST(ReadConfigFile, MissingFileStopsWithItsNameAsTyped) {
  temp_drive drive;
  config_run run(drive.dos());
  // The reason for the failed open is added only when the file exists, so the message ends after
  // the first sentence here.
  EXPECT_EQ(run.read("nosuch.cfg").message(), "Configuration file nosuch.cfg not found!\a");
  EXPECT_TRUE(run.config.entries.empty());
}

TEST(ReadConfigFile, DirectoryIsNotAConfigurationFile) {
  temp_drive drive;
  drive.make_dir("FILES.CFG");
  config_run run(drive.dos());
  // Only the failure itself is fixed here, not its wording.
  EXPECT_FALSE(run.read("FILES.CFG").ok());
}

// The configuration is read before the run's banner: it says nothing, and
// gives the count for the run to report.
TEST(ReadConfigFile, LinesBeyondCapacityAreSkippedAndCounted) {
  temp_drive drive;
  drive.write_file("FILES.CFG", "I\nD\nCD\nONE.LST\nTWO.LST\nTHREE.LST\n");
  config_run run(drive.dos());
  // The drives C and D take two of the three places and ONE.LST the last, so TWO.LST and THREE.LST
  // are the two lines counted as skipped.
  run.capacity = 3;
  ASSERT_TRUE(run.read("FILES.CFG").ok());
  EXPECT_EQ(run.entries(), (std::vector<std::string>{"C:\\*.*", "D:\\*.*", "ONE.LST"}));
  EXPECT_EQ(run.config.lines_skipped, 2);
  EXPECT_EQ(drive.console_output(), "");
}

}  // namespace
