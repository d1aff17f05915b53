/*
 * Runs scan_directory on files of a temporary drive and compares the records, the directory list
 * line and the failure text it leaves. scan_run holds the values of one run and reduces the
 * returned status to its message, so that an empty string stands for success. Results of a
 * directory search are sorted before they are compared, while names from a list file must come out
 * in the order of its lines. The ScanDirectory fixture makes a new run for each scan over the same
 * drive, whereas the list file tests build a drive of their own.
 */
#include "collect/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "collect/file_table.h"
#include "phase_values.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using collected = std::vector<std::pair<std::string, int>>;

// One run's values around a scan.
struct scan_run : phase_values {
  using phase_values::phase_values;
  // Scans entry `number`; `failure` is why it may have missed files, or empty.
  int scan(int number, std::string& failure) {
    // Stays meaningful when the scan fails, since scan_directory sets it in either case.
    int found = 0;
    failure = scan_directory(config, number, dos.drives, dos.search, dos.inputs, table, list,
                             report, found)
                  .message();
    return found;
  }
};

// Slots come in the order of appending, because neither the scan nor these tests sort the table.
collected records(const scan_run& run) {
  collected result;
  for (int slot = 0; slot < run.table.count(); ++slot)
    result.emplace_back(run.table.at(slot).name, run.table.at(slot).directory_number);
  return result;
}

// A folder's names in byte order: the order the table sorts them in.
collected sorted(collected names) {
  // Pairs compare by name first and by directory number only between equal names.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HasWildcard, SeesQuestionMarkAndStar) {
  EXPECT_TRUE(has_wildcard("*.*"));
  EXPECT_TRUE(has_wildcard("NEW?"));
  EXPECT_FALSE(has_wildcard("CD1.LST"));
  EXPECT_FALSE(has_wildcard(""));
}

class ScanDirectory : public ::testing::Test {
 protected:
  // root2.txt has a lower-case host name and must be found as ROOT2.TXT. SUBDIR is there to show
  // that a search for *.* leaves folders out.
  void SetUp() override {
    drive.write_file("ROOT1.TXT", "x");
    drive.write_file("root2.txt", "x");
    drive.make_dir("SUBDIR");
    drive.write_file("FILES/NEW.ZIP", "x");
    drive.write_file("FILES/NEW1.ZIP", "x");
    drive.write_file("FILES/NEW12.ZIP", "x");
    drive.write_file("FILES/OLD.ZIP", "x");
    drive.write_file("FILES/OLD.ARC", "x");
  }

  // Scans `entry` in a run of its own, as the second of two entries, so
  // its number is 2.
  int scan(const std::string& entry) {
    // A new run brings an empty table and directory list, so one row's records cannot show up in
    // the next row. The drive and its files stay.
    run = std::make_unique<scan_run>(drive.dos());
    run->config.entries = {{"FIRST.LST", 0}, {entry, 0}};
    return run->scan(2, failure);
  }

  temp_drive drive;
  std::unique_ptr<scan_run> run = std::make_unique<scan_run>(drive.dos());
  std::string failure;
};

// The expected files are listed in byte order because the records are sorted before the
// comparison. NEW?.ZIP matches NEW.ZIP too, as a question mark at the end of the name also stands
// for no character, but NEW12.ZIP has one character too many. FILES\*.ARC leaves "FIL" because the
// cut is made on the entry as written, not on its full path.
TEST_F(ScanDirectory, WildcardEntriesCollectMatchesAndAreCutToThreeCharacters) {
  struct row {
    std::string entry;
    collected files;
    std::string text_after;
  };
  const row rows[] = {
      {"T:\\*.*", {{"ROOT1.TXT", 2}, {"ROOT2.TXT", 2}}, "T:\\"},
      {"T:\\FILES\\*.ZIP",
       {{"NEW.ZIP", 2}, {"NEW1.ZIP", 2}, {"NEW12.ZIP", 2}, {"OLD.ZIP", 2}},
       "T:\\"},
      {"T:\\FILES\\NEW?.ZIP", {{"NEW.ZIP", 2}, {"NEW1.ZIP", 2}}, "T:\\"},
      {"FILES\\*.ARC", {{"OLD.ARC", 2}}, "FIL"},
      {"T:\\FILES\\*.EXE", {}, "T:\\"},
      // A folder that is not there holds files that went offline.
      {"T:\\NODIR\\*.*", {}, "T:\\"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(scan(r.entry), static_cast<int>(r.files.size())) << r.entry;
    EXPECT_EQ(sorted(records(*run)), r.files) << r.entry;
    EXPECT_EQ(run->list.line(2), r.text_after) << r.entry;
    // The row with the missing folder passes here too: that case goes to the report as a warning,
    // not into the failure text.
    EXPECT_EQ(failure, "") << r.entry;
  }
}

// Each of these may hide files, so the scan says why.
TEST_F(ScanDirectory, EntriesThatCannotBeScannedWholeSayWhy) {
  // The link points to itself, so following it can never reach a folder.
  fs::create_directory_symlink("LOOP", drive.host("LOOP"));
  drive.write_file("FILES/SOME.LST", "Title\nA.ZIP\n");
  // The search gives this text alone; opening a list file and forming a full path each put their
  // own words before it.
  const char missing_q[] = "drive Q: does not exist (TARVOLIN_DRIVE_Q is not set)";
  struct row {
    std::string entry;
    std::string failure;
    std::string text_after;
  };
  // text_after shows how far each entry got. Q:\*.* reached the directory search, which cut its
  // line to three characters, while Q:FILES\*.ZIP failed before that, when its full path was
  // formed, and keeps its whole text. Entries read as list files keep theirs because the title is
  // never reached.
  const row rows[] = {
      {"Q:\\*.*", missing_q, "Q:\\"},
      {"Q:\\LISTS\\CD1.LST", "the list file cannot be opened: "s + missing_q,
       "Q:\\LISTS\\CD1.LST"},
      {"Q:FILES\\*.ZIP", "no full path can be formed: "s + missing_q,
       "Q:FILES\\*.ZIP"},
      {" :\\*.*", "no full path can be formed: \" \" is not a drive letter",
       " :\\*.*"},
      {"T:\\..\\..\\*.*",
       "no full path can be formed: the path climbs above the root of drive T:",
       "T:\\..\\..\\*.*"},
      {"T:\\NOSUCH.LST",
       "the list file cannot be opened: No such file or directory", "T:\\NOSUCH.LST"},
      {"T:\\F*\\CD1.LST",
       "the list file cannot be opened: No such file or directory",
       "T:\\F*\\CD1.LST"},
      {"T:\\SUBDIR", "the list file cannot be opened: Is a directory", "T:\\SUBDIR"},
      {"T:\\LOOP\\*.*",
       "the folder T:\\LOOP cannot be read: Too many levels of symbolic links",
       "T:\\"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(scan(r.entry), 0) << r.entry;
    EXPECT_EQ(failure, r.failure) << r.entry;
    EXPECT_EQ(run->list.line(2), r.text_after) << r.entry;
    // A failure of these kinds must leave no records behind.
    EXPECT_EQ(run->table.count(), 0);
  }
}

// Root reads every folder, so the test takes a user who may not.
TEST_F(ScanDirectory, AFolderWithoutReadPermissionSaysWhy) {
  drive.write_file("SECRET/HIDDEN.ZIP", "x");
  // Execute without read permission lets a user pass through the folder but not list its names.
  fs::permissions(drive.host("SECRET"), fs::perms::owner_exec);
  const std::string failure_seen = as_unprivileged_user([&] {
    std::string why;
    // This uses the run the fixture was built with and gives it a single entry, so the number is 1
    // here and not 2.
    run->config.entries = {{"T:\\SECRET\\*.*", 0}};
    run->scan(1, why);
    return why;
  });
  EXPECT_EQ(failure_seen, "the folder T:\\SECRET cannot be read: Permission denied");
}

// More names of one stem than it has alias codes: the names past them
// cannot be found, and the scan says how many of which folder.
TEST_F(ScanDirectory, NamesLeftWithoutADosNameAreAFailure) {
  drive.make_dir("MANY");
  // Of the 46700 names 44 get no DOS name, so 46656 do, still far more than the table has slots
  // for.
  for (int i = 0; i < 46700; ++i) {
    const std::string name = drive.host("MANY/same stem " + std::to_string(i) + ".txt");
    std::fclose(std::fopen(name.c_str(), "w"));
  }
  EXPECT_EQ(scan("T:\\MANY\\*.*"), 16384);  // as many as the table holds
  // The full table would be worth a message as well, but scan_directory adds that one only to a
  // status that is still ok, so the search's failure is the one seen.
  EXPECT_EQ(failure,
            "44 names in T:\\MANY got no DOS name, since every alias code of their stem "
            "is taken: they cannot be found");
}

// The title names the test case, not the list's title; text_after is the directory list line
// expected after the scan, and names keeps the order of the file.
struct list_case {
  const char* title;
  std::string bytes;
  std::string text_after;
  std::vector<std::string> names;
};

class ListFile : public ::testing::TestWithParam<list_case> {};

TEST_P(ListFile, GivesTitleAndNames) {
  const list_case& c = GetParam();
  temp_drive drive;
  drive.write_file("LISTS/CD1.LST", c.bytes);
  scan_run run(drive.dos());
  run.config.entries = {{"T:\\LISTS\\CD1.LST", 0}};
  std::string failure;
  EXPECT_EQ(run.scan(1, failure), static_cast<int>(c.names.size()));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(run.list.line(1), c.text_after);
  collected expected;
  for (const std::string& name : c.names) expected.emplace_back(name, 1);
  // Compared without sorting, so a change in the order of the names fails the test.
  EXPECT_EQ(records(run), expected);
  // Warnings are not problems: the case whose last name has no line end causes a warning and still
  // passes here.
  EXPECT_TRUE(run.report.problems().empty());
}

// As long as title_limit in scan.cc, which this file cannot see; the two must change together.
const std::string x63(63, 'X');

// TitleOfExactLimit expects one empty name: the title read takes the 63 characters, and the line
// end left over is read as a blank line. LongTitleSplits gets "1234567" as a name in the same way.
// VeryLongNameCutAndRestSkipped reads 14 of its 40 characters, keeps 13 and skips the other 26. In
// the NUL case the text of a line stops at the NUL but its line end still counts, so the next line
// starts where it should; that literal needs its s suffix to hold bytes past the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListFile,
    ::testing::Values(
        list_case{"TitleAndNames",
                  "d:\\cdrom\\disk1\\\nreadme.txt\ngames.zip\n",
                  "D:\\CDROM\\DISK1\\",
                  {"README.TXT", "GAMES.ZIP"}},
        list_case{"CrLfLines",
                  "Disk 1\r\nreadme.txt\r\ngames.zip\r\n",
                  "DISK 1",
                  {"README.TXT", "GAMES.ZIP"}},
        list_case{"LastNameWithoutNewlineDropped",
                  "d:\\cdrom\\disk1\\\nreadme.txt\ngames.zip",
                  "D:\\CDROM\\DISK1\\",
                  {"README.TXT"}},
        list_case{"TitleOnlyWithNewline", "Title\n", "TITLE", {}},
        list_case{"TitleOnlyWithoutNewline", "Title", "TITLE", {}},
        list_case{"Empty", "", "T:\\LISTS\\CD1.LST", {}},
        list_case{"BlankNameLine", "T\nA.ZIP\n\nB.ZIP\n", "T", {"A.ZIP", "", "B.ZIP"}},
        list_case{"TitleOfExactLimit", x63 + "\n", x63, {""}},
        list_case{"LongTitleSplits", x63 + "1234567\n", x63, {"1234567"}},
        list_case{"ThirteenCharacterName", "T\nABCDEFGHI.ZIP\n", "T", {"ABCDEFGHI.ZIP"}},
        list_case{"FourteenCharacterNameCut",
                  "T\nABCDEFGHIJ.ZIP\nNEXT.ZIP\n",
                  "T",
                  {"ABCDEFGHIJ.ZI", "NEXT.ZIP"}},
        list_case{"VeryLongNameCutAndRestSkipped",
                  "T\n" + std::string(40, 'N') + "\nNEXT.ZIP\n",
                  "T",
                  {"NNNNNNNNNNNNN", "NEXT.ZIP"}},
        list_case{"SpacesArePartOfNames", "T\n a b \n", "T", {" A B "}},
        list_case{"NulEndsTheTextOfItsLine",
                  "Title\0junk\na.zip\0b.zip\n\0x.zip\n"
                  "ab\0cdefghijklmnopqrstuvwxyz\nlast.zip\n"s,
                  "TITLE",
                  {"A.ZIP", "", "AB", "LAST.ZIP"}}),
    [](const ::testing::TestParamInfo<list_case>& param_info) { return param_info.param.title; });

// One slot is left free: A.ZIP takes it, B.ZIP and C.ZIP are refused, so found is 1 and left_out
// is 2.
TEST(ListFileEntry, CountsOnlyRecordsTheTableTook) {
  temp_drive drive;
  drive.write_file("CD1.LST", "T\nA.ZIP\nB.ZIP\nC.ZIP\n");
  scan_run run(drive.dos());
  run.config.entries = {{"T:\\CD1.LST", 0}};
  for (int i = 0; i < file_table_capacity - 1; ++i)
    ASSERT_TRUE(run.table.append("EARLIER.ZIP", 1));
  std::string failure;
  EXPECT_EQ(run.scan(1, failure), 1);
  EXPECT_EQ(run.table.left_out(), 2);
  EXPECT_EQ(failure, "2 files left out: the file table holds 16384 files");
}

// Which names a full table keeps hangs on the search's order alone: a
// folder that fills it gives the names DOS would find first, one that fits
// gives them all. The same as a search always in DOS order would give.
TEST(WildcardEntry, AFolderThatFillsTheTableKeepsTheNamesDosFindsFirst) {
  temp_drive drive;
  const std::vector<std::string> names = {"zeta.zip", "ALPHA.ZIP", "mid.zip", "Beta.zip",
                                          "omega.zip", "DELTA.ZIP", "gamma.zip"};
  for (const std::string& name : names) drive.write_file("FILES/" + name, "x");
  // Seven files meet two free slots, exactly enough, and more than enough.
  for (int room : {2, 7, 9}) {
    scan_run run(drive.dos());
    run.config.entries = {{"T:\\FILES\\*.*", 0}};
    for (int i = 0; i < file_table_capacity - room; ++i) ASSERT_TRUE(run.table.append("A", 1));
    std::string failure;
    run.scan(1, failure);
    collected kept;
    // Slots before this one hold the filler records, so the scan's own begin here.
    for (int slot = file_table_capacity - room; slot < run.table.count(); ++slot)
      kept.emplace_back(run.table.at(slot).name, run.table.at(slot).directory_number);
    std::vector<std::string> in_order;
    dos_find find;
    // Searching again without a room argument gives the full order to compare with.
    for (bool more = drive.dos().search.find_first("T:\\FILES\\*.*", find); more;
         more = drive.dos().search.find_next(find))
      in_order.push_back(find.name());
    collected wanted;
    for (size_t i = 0; i < in_order.size() && i < static_cast<size_t>(room); ++i)
      wanted.emplace_back(in_order[i], 1);
    // Only the kept records are sorted. The comparison therefore also requires that the plain
    // search gives its names in byte order.
    EXPECT_EQ(sorted(kept), wanted) << room;
  }
}

TEST(ListFileEntry, ReadErrorEndsTheListAndSaysWhy) {
  temp_drive drive;
  // On Linux /proc/self/mem can be opened, but reading it from offset 0 fails, which gives a read
  // error after a successful open.
  drive.drive_map().host_root['P' - 'A'] = "/proc/self";
  scan_run run(drive.dos());
  run.config.entries = {{"P:\\MEM", 0}};
  std::string failure;
  EXPECT_EQ(run.scan(1, failure), 0);
  // The title read got no characters, so the line still holds the entry's text.
  EXPECT_EQ(run.list.line(1), "P:\\MEM");
  EXPECT_EQ(failure, "read error: Input/output error");
}

}  // namespace
