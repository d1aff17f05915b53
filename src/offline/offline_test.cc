/*
 * Runs the offline pass against real FMS files on a temporary drive and compares the file's bytes,
 * the console text, the counts and the table records with what each case should give. Most pass
 * tests fill a table through start_run, write a file, call run_pass and then read everything back;
 * appended_names shows what the pass added behind the on-line names. Tests with an other_writer
 * have a second program lock, change, shorten or replace the file while the pass waits for a
 * record. The remaining tests check the width parsing, the set-up, the record-length guess, the
 * spinner and the mark messages on their own.
 */
#include "offline/offline.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/file_table.h"
#include "other_writer.h"
#include "pseudo_terminal.h"
#include "run_helpers.h"
#include "phase_values.h"
#include "temp_drive.h"

namespace {

using namespace std::string_literals;

constexpr int mark_offset = fms_mark_offset;

// A run whose file table holds the on-line names, sorted, after two
// configured directory entries, so the offline entry gets number 3.
// One run's values around the pass.
struct offline_run : phase_values {
  using phase_values::phase_values;
  offline_result result;  // of the last pass
};

// The names go into the first slots, so whatever the pass appends starts at slot online.size().
// The sort has to come before the pass, which looks up the names the table holds when it starts;
// online_names is not in order as written.
void start_run(offline_run& run, const std::vector<const char*>& online) {
  run.list.append("C:\\");
  run.list.append("D:\\");
  for (const char* name : online) run.table.append(name, 1);
  run.table.sort();
}

// A rejected width fails the test and names the width, but EXPECT lets the function go on and
// return whatever length was stored.
int record_length_of(const char* width) {
  int record_length = 0;
  EXPECT_TRUE(read_record_length(width, record_length).ok()) << width;
  return record_length;
}

// What the driver does around the pass.
int64_t run_pass(offline_run& run, const char* fms_path, const char* width = "0",
                 int lock_wait_ms = 10000) {
  // Goes through the width parser as a real run does, so the default "0" gives records of 0 + 38 =
  // 38 bytes.
  offline_setup setup =
      prepare_offline(run.dos.drives, fms_path, "T:\\OFFLINE.MAC", record_length_of(width));
  // prepare_offline takes no wait, so the bound is set on its result, and before the file is
  // opened and passed on.
  setup.lock_wait_ms = lock_wait_ms;
  // Opened with marking on, hence for update, which is why a read-only file fails here. The file
  // object lives in this local and is gone by the time a test reads the file back.
  fms_file fms = open_fms_file(setup, true, run.dos.inputs);
  run.result = offline_pass(setup, fms, run.dos.console, run.table, run.list, run.report);
  return run.result.offline;
}

// Names of the records from slot `first` on, each checked to carry the
// offline entry's number.
std::vector<std::string> appended_names(const offline_run& run, int first) {
  // Walks to the end of the table in slot order, so the result also shows the order in which the
  // pass visited the records. It is empty when nothing was appended.
  std::vector<std::string> names;
  for (int slot = first; slot < run.table.count(); ++slot) {
    EXPECT_EQ(run.table.at(slot).directory_number, 3);
    names.push_back(run.table.at(slot).name);
  }
  return names;
}

// Three names, so appended records start at slot 3 in tests that use them. The last one fills all
// 12 name bytes and has no space, to match a record whose name area never ends in one.
const std::vector<const char*> online_names = {"GAME.ZIP", "ABCDEFGH.ZIP",
                                               "NOSPACEINNAM"};

// pwrite leaves the handle's file position alone. A short write counts as a failure, and _exit
// ends the process at once, without running exit handlers or flushing stdio buffers.
void write_at(int handle, off_t offset, const std::string& bytes) {
  if (pwrite(handle, bytes.data(), bytes.size(), offset) !=
      static_cast<ssize_t>(bytes.size()))
    _exit(1);
}

TEST(OfflinePass, HandlesEachKindOfRecord) {
  enum change { none, replaced, deleted };
  struct row {
    const char* title;
    std::string name_area;
    char mark;
    bool skip;
    change expected;
    const char* shown;     // the message's 12 columns
    const char* appended;  // null: not counted offline
  };
  // Only " " and "*" are ever changed; a vanished file with another mark is still counted offline,
  // and a skip byte takes the record out altogether. A name ends at a space, a NUL or after 12
  // bytes, so NOSPACEINNAME is looked up as NOSPACEINNAM and found. Case counts: game.zip does not
  // match GAME.ZIP. A leading space gives an empty name, which is listed as such. In the NUL case
  // the message pads "AB" on the left to 12 columns.
  const row rows[] = {
      {"on line, on-line mark", "GAME.ZIP DESC", ' ', false, none, "", nullptr},
      {"on line, offline mark", "GAME.ZIP DESC", '*', false, replaced,
       "GAME.ZIP DES", nullptr},
      {"on line, other mark", "GAME.ZIP DESC", 'R', false, none, "", nullptr},
      {"gone, on-line mark", "OLD.ZIP DESCR", ' ', false, deleted,
       "OLD.ZIP DESC", "OLD.ZIP"},
      {"gone, offline mark", "OLD.ZIP DESCR", '*', false, none, "", "OLD.ZIP"},
      {"gone, other mark", "OLD.ZIP DESCR", '\0', false, none, "", "OLD.ZIP"},
      {"skip byte, gone", "OLD.ZIP DESCR", ' ', true, none, "", nullptr},
      {"skip byte, on line", "GAME.ZIP DESC", '*', true, none, "", nullptr},
      {"empty name", " EMPTY NAME  ", ' ', false, deleted, " EMPTY NAME ", ""},
      {"lower case", "game.zip desc", ' ', false, deleted, "game.zip des",
       "game.zip"},
      {"12 characters", "ABCDEFGH.ZIP ", '*', false, replaced, "ABCDEFGH.ZIP",
       nullptr},
      {"no space, on line", "NOSPACEINNAME", '*', false, replaced,
       "NOSPACEINNAM", nullptr},
      {"no space, gone", "LONGERNAMEXYZ", ' ', false, deleted, "LONGERNAMEXY",
       "LONGERNAMEXY"},
      {"NUL ends name and message", "AB\0CD.ZIP    "s, ' ', false, deleted,
       "          AB", "AB"},
  };
  // Records of 33, 38 and 100 bytes: both ends of the accepted range and the plain width 0.
  for (const char* width : {"-5", "0", "62"}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.title) + ", width " + width);
      temp_drive drive;
      offline_run run(drive.dos());
      start_run(run, online_names);
      const std::string before =
          fms_record(r.name_area, r.mark, record_length_of(width), r.skip);
      drive.write_file("FILES.FMS", before);

      const int64_t offline = run_pass(run, "T:\\FILES.FMS", width);

      // The expected file starts as a copy of the original and differs in the mark byte at most,
      // so a write to another byte shows up in the comparison.
      std::string after = before;
      std::string console;
      if (r.expected == replaced) {
        after[mark_offset] = ' ';
        console += "File replaced: "s + r.shown + "\r\n";
      }
      if (r.expected == deleted) {
        after[mark_offset] = '*';
        console += "File deleted:  "s + r.shown + "\r\n";
      }
      EXPECT_EQ(drive.read_file("FILES.FMS"), after);
      EXPECT_EQ(drive.console_output(), console);
      EXPECT_EQ(run.result.replaced, r.expected == replaced ? 1 : 0);
      EXPECT_EQ(run.result.deleted, r.expected == deleted ? 1 : 0);
      // A null name means not offline, while "" is an offline file whose name is empty; the two
      // must not be confused.
      EXPECT_EQ(offline, r.appended ? 1 : 0);
      EXPECT_EQ(appended_names(run, 3),
                r.appended ? std::vector<std::string>{r.appended}
                           : std::vector<std::string>{});
      EXPECT_TRUE(run.report.problems().empty());
    }
  }
}

// Gives each test a fresh drive holding one file of six 38-byte records and five stray bytes, with
// the on-line names already in the run's table.
class OfflineFile : public ::testing::Test {
 protected:
  void SetUp() override {
    start_run(run, online_names);
    for (const std::string& record : records) fms += record;
    fms += "\r\n\x1a *";  // a partial record
    drive.write_file("FILES.FMS", fms);
  }

  // Records 1 and 5 need marking, 3 needs unmarking, 4 is offline already, 0 is right as it is,
  // and 2 has the skip byte and is passed over although its name is gone.
  const std::vector<std::string> records = {
      fms_record("GAME.ZIP DESC", ' ', 38),
      fms_record("OLD.ZIP DESCR", ' ', 38),
      fms_record("OLD.ZIP DESCR", ' ', 38, true),
      fms_record("GAME.ZIP DESC", '*', 38),
      fms_record("GONE.ARJ OLD ", '*', 38),
      fms_record("OLD.ZIP AGAIN", ' ', 38),
  };
  std::string fms;
  temp_drive drive;
  // Built from the drive, so it must stay declared after it: members are constructed in this order
  // and destroyed in reverse.
  offline_run run{drive.dos()};
};

TEST_F(OfflineFile, VisitsFromTheLastRecordAndChangesOnlyMarks) {
  // Three offline files from two new marks: GONE.ARJ was marked before and is counted as well.
  EXPECT_EQ(run_pass(run, "T:\\FILES.FMS"), 3);

  EXPECT_EQ(drive.console_output(),
            "File deleted:  OLD.ZIP AGAI\r\n"
            "File replaced: GAME.ZIP DES\r\n"
            "File deleted:  OLD.ZIP DESC\r\n");
  std::string expected = fms;
  // Record n starts at n * 38, so the mark of record 5 lies at 190 + mark_offset. The partial
  // record at the end does not shift these positions.
  expected[5 * 38 + mark_offset] = '*';
  expected[3 * 38 + mark_offset] = ' ';
  expected[1 * 38 + mark_offset] = '*';
  EXPECT_EQ(drive.read_file("FILES.FMS"), expected);
  EXPECT_EQ(run.result.deleted, 2);
  EXPECT_EQ(run.result.replaced, 1);
  EXPECT_EQ(appended_names(run, 3),
            (std::vector<std::string>{"OLD.ZIP", "GONE.ARJ", "OLD.ZIP"}));
}

TEST_F(OfflineFile, SecondPassOverUnchangedFilesChangesNothing) {
  run_pass(run, "T:\\FILES.FMS");
  const std::string after_first = drive.read_file("FILES.FMS");
  // Both runs write to the same drive's console, so the length so far is kept to cut the first
  // run's messages off below.
  const size_t console_first = drive.console_output().size();

  // A new run with a fresh table: the records appended by the first pass would otherwise count
  // among the names present. Only the marks in the file carry over.
  offline_run again(drive.dos());
  start_run(again, online_names);
  // The count is again 3 although nothing is marked this time, because it follows the missing
  // names and not the changes made.
  EXPECT_EQ(run_pass(again, "T:\\FILES.FMS"), 3);

  EXPECT_EQ(drive.read_file("FILES.FMS"), after_first);
  EXPECT_EQ(drive.console_output().substr(console_first), "");
  EXPECT_EQ(again.result.deleted, 0);
  EXPECT_EQ(again.result.replaced, 0);
  EXPECT_EQ(appended_names(again, 3),
            (std::vector<std::string>{"OLD.ZIP", "GONE.ARJ", "OLD.ZIP"}));
}

// One that cannot be opened is reported; one without a whole record is
// simply empty.
// The pass meets the last record locked by another program, waits, and
// then decides from what that program left there; the record before it
// is handled as usual once the lock is gone.
TEST(OfflinePass, ARecordChangedWhileThePassWaitsIsHandledFromItsNewBytes) {
  const std::string first = fms_record("OLD2.ZIP DESC", ' ', 38);
  const std::string last = fms_record("OLD.ZIP DESCR", ' ', 38);
  // Works on its own copy and replaces as many bytes as it puts in, so the record stays 38 bytes
  // long and calls can be nested.
  auto with = [](std::string record, size_t at, const std::string& bytes) {
    return record.replace(at, bytes.size(), bytes);
  };
  const std::string first_done = with(first, mark_offset, "*");
  const std::string first_message = "File deleted:  OLD2.ZIP DES\r\n";
  struct row {
    const char* title;
    std::string changed;  // the last record as the other program leaves it
    std::string after;    // the last record after the pass
    std::string message;  // what the pass says of it
    std::vector<std::string> appended;
  };
  // Each case would go wrong if the pass used the bytes it read before the wait. With "NEWDS" at
  // byte 8 the record reads "OLD.ZIP NEWDS", and the message must show its first 12 bytes,
  // "OLD.ZIP NEWD". A name that is now on line with a blank mark gives no message and no entry.
  const row rows[] = {
      {"a new description", with(last, 8, "NEWDS"),
       with(with(last, 8, "NEWDS"), mark_offset, "*"),
       "File deleted:  OLD.ZIP NEWD\r\n", {"OLD.ZIP", "OLD2.ZIP"}},
      {"a name on line now", with(last, 0, "GAME.ZIP NEW "),
       with(last, 0, "GAME.ZIP NEW "), "", {"OLD2.ZIP"}},
      {"a name on line, marked offline",
       with(with(last, 0, "GAME.ZIP NEW "), mark_offset, "*"),
       with(last, 0, "GAME.ZIP NEW "), "File replaced: GAME.ZIP NEW\r\n",
       {"OLD2.ZIP"}},
      {"a skip record now", with(last, 35, "."), with(last, 35, "."), "",
       {"OLD2.ZIP"}},
      {"marked offline already", with(last, mark_offset, "*"),
       with(last, mark_offset, "*"), "", {"OLD.ZIP", "OLD2.ZIP"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    offline_run run(drive.dos());
    start_run(run, online_names);
    drive.write_file("FILES.FMS", first + last);
    int64_t offline;
    {
      // Locks the 38 bytes from byte 38, the last record, for 300 ms. That is the record the pass
      // visits first, so it meets the lock before it has marked anything.
      other_writer other(drive.host("FILES.FMS"), 38, 38, 300,
                         [&](int handle) { write_at(handle, 38, r.changed); });
      offline = run_pass(run, "T:\\FILES.FMS");
    }

    EXPECT_EQ(drive.read_file("FILES.FMS"), first_done + r.after);
    EXPECT_EQ(drive.console_output(), r.message + first_message);
    EXPECT_EQ(offline, static_cast<int64_t>(r.appended.size()));
    EXPECT_EQ(appended_names(run, 3), r.appended);
    EXPECT_TRUE(run.report.problems().empty());
  }
}

// Another program holds the record the pass would mark: held past the
// bound, it stops the pass; renamed over meanwhile, the new file is left
// alone; held for two seconds, the wait is shown once.
TEST(OfflinePass, AnotherProgramHoldingTheRecord) {
  const std::string fms = fms_record("OLD2.ZIP DESC", ' ', 38) +
                          fms_record("OLD.ZIP DESCR", ' ', 38);
  // Its first record differs from the old file's, so the comparison afterwards tells which of the
  // two files is at the path.
  const std::string new_copy = fms_record("NEW.ZIP DESCR", ' ', 38) +
                               fms_record("OLD.ZIP DESCR", ' ', 38);
  std::string marked = fms;
  // Marks both records, the second one 38 bytes further on.
  marked[mark_offset] = marked[38 + mark_offset] = '*';
  struct row {
    const char* title;
    int hold_ms;
    int lock_wait_ms;
    bool renamed_over;  // a new copy takes the file's name while it holds
    std::string after;
    std::string console;
    int64_t offline;
    bool incomplete;
  };
  // The first case holds the lock for 1500 ms against a bound of 200 ms, so the pass gives up at
  // the last record and never reaches the one before it. In the third, 2000 ms is well inside the
  // 10 seconds: the waiting line appears once and both records are marked. The 300 ms hold is too
  // short to print that line.
  const row rows[] = {
      {"held past the bound", 1500, 200, false, fms,
       "Cannot lock T:\\FILES.FMS at byte 38: another program held the record for "
       "0.2 seconds; the offline pass stopped there\r\n",
       0, true},
      {"renamed over", 300, 10000, true, new_copy,
       "Cannot write T:\\FILES.FMS at byte 38: another program replaced or removed "
       "the file; the offline pass stopped there\r\n",
       0, true},
      {"held for two seconds", 2000, 10000, false, marked,
       "Waiting at most 10 seconds for another program's lock on the record at byte 38 "
       "of T:\\FILES.FMS\r\nFile deleted:  OLD.ZIP DESC\r\nFile deleted:  OLD2.ZIP DES\r\n",
       2, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    offline_run run(drive.dos());
    start_run(run, online_names);
    drive.write_file("FILES.FMS", fms);
    const std::string path = drive.host("FILES.FMS");
    const std::string copy = drive.host("FILES.NEW");
    int64_t offline;
    {
      other_writer other(path, 38, 38, r.hold_ms, [&](int) {
        // In the other cases the program only holds its lock and changes nothing.
        if (!r.renamed_over) return;
        std::FILE* file = std::fopen(copy.c_str(), "wb");
        std::fwrite(new_copy.data(), 1, new_copy.size(), file);
        std::fclose(file);
        // The copy is written in full under another name first, so the path goes from the old file
        // to the complete new one in one step. A handle already open stays with the old file,
        // which is why the pass has to notice the change itself.
        std::rename(copy.c_str(), path.c_str());
      });
      offline = run_pass(run, "T:\\FILES.FMS", "0", r.lock_wait_ms);
    }
    EXPECT_EQ(drive.read_file("FILES.FMS"), r.after);
    EXPECT_EQ(drive.console_output(), r.console);
    EXPECT_EQ(offline, r.offline);
    EXPECT_EQ(!run.report.problems().empty(), r.incomplete);
  }
}

TEST(OfflinePass, FileThatGivesNoRecordIsLeftAlone) {
  struct row {
    const char* title;
    const char* fms_file;
    bool exists;  // T:\FILES.FMS, holding `bytes`
    std::string bytes;
    bool read_only;
    std::string message;
  };
  const std::string record = fms_record("OLD.ZIP DESCR", ' ', 38);
  const std::string not_run = "; the offline pass did not run\r\n";
  // A file that cannot be opened gives a message and a problem; an empty one, or one a byte short
  // of a record (37 of 38), gives neither and counts as having no records.
  const row rows[] = {
      {"missing", "T:\\FILES.FMS", false, "", false,
       "Cannot open T:\\FILES.FMS: No such file or directory" + not_run},
      {"read-only", "T:\\FILES.FMS", true, record, true,
       "Cannot open T:\\FILES.FMS: Permission denied" + not_run},
      {"empty", "T:\\FILES.FMS", true, "", false, ""},
      {"shorter than a record", "T:\\FILES.FMS", true, record.substr(0, 37),
       false, ""},
      {"a folder", "T:\\FOLDER", false, "", false,
       "Cannot open T:\\FOLDER: Is a directory" + not_run},
      {"no full path", "Q:FILES.FMS", false, "", false,
       "Cannot open Q:FILES.FMS: drive Q: does not exist "
       "(TARVOLIN_DRIVE_Q is not set)" + not_run},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    offline_run run(drive.dos());
    start_run(run, online_names);
    drive.make_dir("FOLDER");
    if (r.exists) drive.write_file("FILES.FMS", r.bytes);
    // Mode 0444 refuses the open for update to an ordinary user; root passes such permission
    // checks, so this case depends on not running as root.
    if (r.read_only) chmod(drive.host("FILES.FMS").c_str(), 0444);

    EXPECT_EQ(run_pass(run, r.fms_file), 0);

    EXPECT_EQ(drive.console_output(), r.message);
    // Still just the three on-line names: nothing was appended.
    EXPECT_EQ(run.table.count(), 3);
    EXPECT_EQ(run.result.deleted, 0);
    EXPECT_EQ(run.result.replaced, 0);
    EXPECT_EQ(!run.report.problems().empty(), !r.message.empty());
    // A missing file must also stay missing, since opening for update may not create it.
    if (r.exists)
      EXPECT_EQ(drive.read_file("FILES.FMS"), r.bytes);
    else
      EXPECT_FALSE(drive.exists("FILES.FMS"));
  }
}

TEST(OfflinePass, VisitsAFileOfMoreThan32767Records) {
  temp_drive drive;
  offline_run run(drive.dos());
  // With no names on line every record is a vanished file, and the appended records start at slot
  // 0.
  start_run(run, {});
  constexpr int count = 40000;
  std::string fms, expected;
  for (int i = 0; i < count; ++i) {
    // "F", five digits, ".ZIP" and three spaces make 13 characters, plus the closing NUL. Five
    // digits are enough for 39999.
    char name_area[14];
    std::snprintf(name_area, sizeof name_area, "F%05d.ZIP   ", i);
    std::string record = fms_record(name_area, ' ', 38);
    fms += record;
    record[mark_offset] = '*';
    expected += record;
  }
  drive.write_file("FILES.FMS", fms);

  // The result counts every offline file, including those the full table could not take.
  EXPECT_EQ(run_pass(run, "T:\\FILES.FMS"), count);

  EXPECT_EQ(drive.read_file("FILES.FMS"), expected);
  EXPECT_EQ(run.result.deleted, count);
  const std::string console = drive.console_output();
  // Redirected, the spinner is left out.
  EXPECT_EQ(std::count(console.begin(), console.end(), '\b'), 0);
  // The table fills up: the rest is counted, not listed.
  EXPECT_EQ(run.table.count(), file_table_capacity);
  // Visiting from the end, the table keeps the highest numbers. Slot 0 holds F39999 and the last
  // slot F23616, which is 16384 names; the other 23616 are only counted.
  EXPECT_EQ(run.table.left_out(), count - file_table_capacity);
  EXPECT_STREQ(run.table.at(0).name, "F39999.ZIP");
  EXPECT_STREQ(run.table.at(file_table_capacity - 1).name, "F23616.ZIP");
}

// Another program cuts off the record the pass waits for: the pass stops
// there with a message and writes nothing more.
TEST(OfflinePass, StopsWhereAnotherProgramShortenedTheFile) {
  temp_drive drive;
  offline_run run(drive.dos());
  start_run(run, online_names);
  const std::string first = fms_record("OLD2.ZIP DESC", ' ', 38);
  drive.write_file("FILES.FMS", first + fms_record("OLD.ZIP DESCR", ' ', 38));
  {
    // The lock covers the last record, and cutting the file to 38 bytes removes exactly that
    // record. The first one stays whole, yet the pass must not go on to mark it.
    other_writer other(drive.host("FILES.FMS"), 38, 38, 300, [](int handle) {
      if (ftruncate(handle, 38) != 0) _exit(1);
    });
    run_pass(run, "T:\\FILES.FMS");
  }
  EXPECT_EQ(drive.read_file("FILES.FMS"), first);
  EXPECT_EQ(drive.console_output(),
            "Cannot mark T:\\FILES.FMS at byte 38: another program shortened the file: "
            "the record is no longer whole; the offline pass stopped there\r\n");
  EXPECT_EQ(run.result.deleted, 0);
  EXPECT_FALSE(run.report.problems().empty());
}

// Another program puts a new copy at the FMS path while the pass waits:
// the pass stops, and says which marks went into the old copy.
TEST(OfflinePass, SaysWhichMarksWentIntoAFileNoLongerAtItsPath) {
  temp_drive drive;
  offline_run run(drive.dos());
  start_run(run, online_names);
  const std::string fms = fms_record("OLD2.ZIP DESC", ' ', 38) + fms_record("OLD.ZIP DESCR", ' ', 38);
  drive.write_file("FILES.FMS", fms);
  // The same bytes as the original, so a mark written into the new file would show as a
  // difference.
  drive.write_file("NEW.FMS", fms);
  {
    const std::string from = drive.host("NEW.FMS"), to = drive.host("FILES.FMS");
    // Locks the first record this time. The pass marks the last one, then waits here while the
    // file is replaced, so one mark has already gone into the old copy and has to be reported by
    // name.
    other_writer other(to, 0, 38, 300, [&](int) {
      if (rename(from.c_str(), to.c_str()) != 0) _exit(1);
    });
    run_pass(run, "T:\\FILES.FMS");
  }
  EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
  EXPECT_EQ(drive.console_output(),
            "File deleted:  OLD.ZIP DESC\r\n"
            "Cannot write T:\\FILES.FMS at byte 0: another program replaced or removed "
            "the file; the offline pass stopped there\r\n"
            "T:\\FILES.FMS is no longer the file the offline pass marked: another program "
            "replaced or removed it, so these 1 marks went into a file that is no longer "
            "there: OLD.ZIP (deleted)\r\n");
  EXPECT_FALSE(run.report.problems().empty());
}

// The entry text and the FMS path are full paths; where none forms, they
// stand as given.
TEST(OfflineSetup, FormsFullPathsAndTheEntryText) {
  struct row {
    const char* fms_file;
    const char* macro_file;
    const char* fms_path;
    bool formed;
    const char* entry_text;
  };
  // The FMS path keeps its letters as given, while the entry text is put in capitals, even when no
  // full path can be formed. The byte \xe9 stays as it is, and "/" becomes "\".
  const row rows[] = {
      {"files.fms", "sub/caf\xe9.mac", "T:\\files.fms", true, "M! T:\\SUB\\CAF\xe9.MAC"},
      {"q:files.fms", "q:off.mac", "q:files.fms", false, "M! Q:OFF.MAC"},
  };
  temp_drive drive;
  for (const row& r : rows) {
    SCOPED_TRACE(r.fms_file);
    const offline_setup setup = prepare_offline(drive.dos().drives, r.fms_file, r.macro_file, 48);
    EXPECT_EQ(setup.fms_path, r.fms_path);
    EXPECT_EQ(setup.fms_path_status.ok(), r.formed);
    EXPECT_EQ(setup.entry_text, r.entry_text);
    EXPECT_EQ(setup.record_length, 48);
  }
}

TEST(ReadRecordLength, ReadsTheWidthAsADecimalNumber) {
  enum outcome { accepted, not_a_number, out_of_range };
  struct row {
    const char* width;
    outcome verdict;
    int record_length = 0;
  };
  // Blanks around the number and one sign are accepted; blanks inside it, a second sign or
  // trailing letters are not. The limits follow from 33 to 100 bytes less 38. Numbers of twenty
  // digits, too large for 64 bits, must still be called out of range and not wrap; 65574 is 65536
  // + 38 and would pass as 38 if cut to 16 bits.
  const row rows[] = {
      {" 62", accepted, 100},
      {"+0", accepted, 38},
      {"-5", accepted, 33},
      {"\t 7", accepted, 45},
      {" +10 ", accepted, 48},
      {"10\t", accepted, 48},
      {"0062", accepted, 100},
      {"abc", not_a_number},
      {"", not_a_number},
      {"  ", not_a_number},
      {"+", not_a_number},
      {"10abc", not_a_number},
      {"+-3", not_a_number},
      {"1 2", not_a_number},
      {"63", out_of_range},
      {"-6", out_of_range},
      {"99999999999999999999", out_of_range},
      {"-99999999999999999999", out_of_range},
      {"65574", out_of_range},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string("width '") + r.width + "'");
    // Not a possible record length, so an accepted width that stored nothing would fail.
    int record_length = -1;
    const std::string message = read_record_length(r.width, record_length).message();
    EXPECT_EQ(message.empty(), r.verdict == accepted);
    switch (r.verdict) {
      case accepted:
        EXPECT_EQ(record_length, r.record_length);
        break;
      case not_a_number:
        EXPECT_EQ(message, std::string("Width \"") + r.width + "\" is not a number");
        break;
      case out_of_range:
        EXPECT_EQ(message, std::string("Width ") + r.width +
                               " is out of range: it must be -5 to 62");
        break;
    }
  }
}

// Real-looking FMS files: file records of names and words, a few heading
// records with the skip byte, padded with spaces or NULs, whole or with a
// partial record after.
std::string made_fms_file(int records, int record_length, char pad, bool whole) {
  static const char* const words[] = {"the",     "game",  "shareware", "utility", "archive",
                                      "version", "for",   "dos",       "windows", "text",
                                      "with",    "patch", "update",    "sound",   "driver"};
  // The seed depends only on the arguments, so a given size yields the same file in every run and
  // a failure can be repeated.
  uint32_t seed = static_cast<uint32_t>(records * 131 + record_length);
  auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low eight bits, which repeat with short periods in a generator of this kind, and
    // gives a number from 0 to below - 1.
    return (seed >> 8) % below;
  };
  std::string file;
  for (int i = 0; i < records; ++i) {
    std::string record(static_cast<size_t>(record_length), pad);
    // About one record in twenty is a heading. Its text is inserted, not written over the padding,
    // so the record grows until the substr below cuts it back.
    if (next(20) == 0) {
      record.replace(13, 0, "--- Area " + std::to_string(i) + " ---");
      record[record_length - 3] = '.';
    } else {
      std::string name;
      // Three to eight letters and ".ZIP " take 8 to 13 bytes, so the name never runs past byte
      // 12.
      for (uint32_t n = 3 + next(6); n > 0; --n) name += static_cast<char>('A' + next(26));
      record.replace(0, name.size() + 5, name + ".ZIP ");
      std::string text;
      for (uint32_t n = 1 + next(8); n > 0; --n) text += std::string(words[next(15)]) + " ";
      // The text from byte 33 must stop before the skip byte and the CR LF in the last three: 33 +
      // 3 = 36. Records of 40 bytes leave room for 4.
      const size_t room = static_cast<size_t>(record_length) - 36;
      // Fills bytes 13 to 31 at most and goes on at 33, leaving byte 32 between the two parts free
      // of text.
      record.replace(13, std::min<size_t>(text.size(), 19), text.substr(0, 19));
      if (text.size() > 19) record.replace(33, std::min(text.size() - 19, room), text.substr(19, room));
      record[mark_offset] = next(10) == 0 ? '*' : ' ';
    }
    record.replace(record_length - 2, 2, "\r\n");
    file += record.substr(0, static_cast<size_t>(record_length));
  }
  return whole ? file : file + "PARTIAL";
}

// A width within 3 of the right one would write "*" into other text; the
// file's bytes refute it, and never the right one.
TEST(FmsWidth, TheFileRefutesEveryWrongWidthNearTheRightOne) {
  struct row {
    std::string title;
    std::string file;
    int record_length;
  };
  std::vector<row> rows;
  std::ifstream example(std::string(TARVOLIN_SOURCE_DIR) + "/examples/area/BBS/FILES.FMS",
                        std::ios::binary);
  // If the example file could not be read, the string would be empty and the guess would return
  // each given length, so the wrong widths below would fail.
  rows.push_back({"the example area's", std::string(std::istreambuf_iterator<char>(example), {}),
                  48});
  // The smallest count, 7, is just above the five records the guess needs.
  for (int records : {7, 40, 3000, 40000})
    for (int length : {40, 48, 49, 64, 99, 100})
      for (char pad : {' ', '\0'})
        for (bool whole : {true, false})
          rows.push_back({std::to_string(records) + " records of " + std::to_string(length) +
                              (pad == ' ' ? ", spaces" : ", NULs") + (whole ? ", whole" : ", partial"),
                          made_fms_file(records, length, pad, whole), length});
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    EXPECT_EQ(likely_record_length(r.file, r.record_length), r.record_length);
    for (int given = r.record_length - 3; given <= r.record_length + 3; ++given) {
      // Lengths that read_record_length would refuse are left out: for records of 100 bytes only
      // 97, 98 and 99 are tried.
      if (given == r.record_length || given < 33 || given > 100) continue;
      EXPECT_EQ(likely_record_length(r.file, given), r.record_length) << "given " << given;
    }
  }
}

// Too few records to tell: the width stands.
TEST(FmsWidth, AFileOfFewerThanFiveRecordsIsTooShortToTell) {
  // Four records are 192 bytes, so the given 47 comes back although it is wrong. Five are 240
  // bytes, still five whole records at 47, and the true length is found.
  EXPECT_EQ(likely_record_length(made_fms_file(4, 48, ' ', true), 47), 47);
  EXPECT_EQ(likely_record_length(made_fms_file(5, 48, ' ', true), 47), 48);
}

// Only a terminal shows the spinner.
TEST(Spinner, CyclesThroughFourCharacters) {
  pseudo_terminal terminal;
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal";
  temp_drive drive;
  dos_console console(terminal.handle(), drive.dos().code_page);
  int spinner_index = 0;
  // Six steps go once round the four characters and two further, so the index ends at 2.
  for (int step = 0; step < 6; ++step) spinner_step(console, spinner_index);
  EXPECT_EQ(terminal.read(12), "-\b\\\b|\b/\b-\b\\\b");
  EXPECT_EQ(spinner_index, 2);
  // This console is redirected to a file on the drive, so the step must print nothing.
  spinner_step(drive.dos().console, spinner_index);
  EXPECT_EQ(drive.console_output(), "");
}

// Held to the formatted print it stands for.
TEST(SayMark, GivesWhatTheFormattedPrintGives) {
  // Covers a padded name, one of exactly 12 bytes, one ended by a NUL and an empty one, which
  // prints as 12 spaces. The "\x9a" literal is split because the B after it would otherwise be
  // read as a further hex digit.
  const char* records[] = {"GAME.ZIP    rest", "LONGNAME.ZIPrest", "A.ZIP\0\0\0\0\0\0\0",
                           "\x9a" "BUNG.ZIP   x", "\0"};
  for (const char* record : records) {
    for (const char mark : {' ', '*'}) {
      // A fresh drive for each pair, so the console holds just the two lines being compared.
      temp_drive drive;
      say_mark(drive.dos().console, mark, record);
      drive.dos().console.print(mark == ' ' ? "File replaced: %12.12s\n" : "File deleted:  %12.12s\n",
                                record);
      drive.dos().console.flush();
      const std::string shown = drive.console_output();
      // Both lines land on one console and must be equal, so the output splits into two equal
      // halves. An odd size rules that out, and the test stops there.
      ASSERT_EQ(shown.size() % 2, 0u) << record;
      EXPECT_EQ(shown.substr(0, shown.size() / 2), shown.substr(shown.size() / 2)) << record;
    }
  }
}

}  // namespace
