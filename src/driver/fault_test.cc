// Whole runs under faults, bad input and limits: each says so in its exit
// status and its message, and loses nothing it was not meant to change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Counts matches that do not overlap, since the search goes on behind the whole match: "aaaa"
// holds "aa" twice. part must not be empty, or the search would stay at the same place for ever.
int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

const char outputs[] = "t:\\out.idx\nt:\\out.dir\n";

// The FMS file keeps its length, and only mark columns change, to " " or
// "*".
void expect_only_marks_changed(const std::string& before,
                               const std::string& after) {
  // The loop reads both strings at the same index, so their lengths must agree first. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    EXPECT_EQ(i % fms_record_length, static_cast<size_t>(fms_mark_offset)) << i;
    // Bytes behind the last whole record belong to no record and must not change, even where a
    // mark column would fall. With 40000 records of 48 bytes and 2 bytes more, the limit is
    // 1920000.
    EXPECT_LT(i, before.size() - before.size() % fms_record_length) << i;
    EXPECT_TRUE(after[i] == ' ' || after[i] == '*') << i;
  }
}

TEST(Faults, AnOutputThatCannotBeWrittenKeepsWhatWasThere) {
  struct row {
    const char* title;
    // Runs after the old outputs are written, so it can put something unwritable in the place of
    // OUT.IDX; check then looks whether that is still there untouched.
    std::function<void(temp_drive&)> prepare;
    rlim_t size_limit;  // on every file the run writes
    const char* reason;
    std::function<void(temp_drive&)> check;  // what became of OUT.IDX
  };
  auto index_kept = [](temp_drive& drive) {
    EXPECT_EQ(drive.read_file("OUT.IDX"), old_index);
  };
  const row rows[] = {
      {"on a full device",
       [](temp_drive& drive) {
         // On Linux a write to /dev/full fails as on a full device, so no small disk is needed.
         // The link itself must survive: a new file in its place would mean that the run had
         // replaced it.
         fs::remove(drive.host("OUT.IDX"));
         fs::create_symlink("/dev/full", drive.host("OUT.IDX"));
       },
       RLIM_INFINITY, "No space left on device",
       [](temp_drive& drive) {
         EXPECT_EQ(fs::read_symlink(drive.host("OUT.IDX")), "/dev/full");
       }},
      {"read-only",
       [](temp_drive& drive) { chmod(drive.host("OUT.IDX").c_str(), 0444); },
       RLIM_INFINITY, "Permission denied", index_kept},
      {"a directory",
       [](temp_drive& drive) {
         fs::remove(drive.host("OUT.IDX"));
         // The file inside shows afterwards that the directory was neither removed nor emptied.
         drive.write_file("OUT.IDX/KEEP.ME", "kept");
       },
       RLIM_INFINITY, "Is a directory",
       [](temp_drive& drive) {
         EXPECT_EQ(drive.read_file("OUT.IDX/KEEP.ME"), "kept");
       }},
      // The limit stops the name index half-way; the other files are small.
      {"a write that fails half-way", [](temp_drive&) {}, 20000, "File too large",
       index_kept},
  };
  std::string list = "TITLE\n";
  // An index line takes 18 bytes, so 3000 names need 54000, well past the 20000 of the last row,
  // while the directory list has a single line of 66 bytes. Only the index fails.
  for (int i = 0; i < 3000; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s);
    drive.write_file("LIST.LST", list);
    write_old_outputs(drive);
    r.prepare(drive);
    drive.dos();  // the console file exists before any limit

    int status;
    {
      // The limit is tied to this block, so that the checks below run without it.
      file_size_limit limit(r.size_limit);
      status = run_on_drive(drive, {"FILES.CFG"});
    }

    EXPECT_EQ(status, 2);
    const std::string console = drive.console_output();
    // The next "writing" line follows the error at once: a failed output does not stop the run
    // from trying the remaining ones.
    EXPECT_NE(console.find("writing T:\\OUT.IDX... \r\nCannot write "
                           "T:\\OUT.IDX: "s +
                           r.reason + "\r\nwriting T:\\OUT.DIR...\r\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(count_of(console, "Cannot write"), 1) << console;
    EXPECT_TRUE(console.ends_with("TARVOLIN done!\r\n")) << console;
    r.check(drive);
    // The three fit together: the others stay as they were too.
    EXPECT_NE(console.find("No output file was replaced: they are replaced together "
                           "or not at all\r\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
    EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }
}

TEST(Faults, OutputsInAMissingDirectoryOrWithoutANameAreReported) {
  struct row {
    std::string config;
    std::vector<std::string> messages;
  };
  const row rows[] = {
      {"t:\\nodir\\out.idx\nt:\\out.dir\n\n",
       {"Cannot write T:\\NODIR\\OUT.IDX: No such file or directory",
        "Cannot write T:\\NODIR\\OUTT.IDX: No such file or directory"}},
      // An empty configuration names no index and no directory list, and
      // so no tabs file either.
      {"", {"Cannot write the name index: line 1 of FILES.CFG is empty",
            "Cannot write the directory list: line 2 of FILES.CFG is empty",
            "Cannot write the tabs file: line 1 of FILES.CFG is empty"}},
      {"t:\\..\\out.idx\nt:\\out.dir\n\n",
       {"Cannot write T:\\..\\OUT.IDX: the path climbs above the root of drive T:",
        "Cannot write T:\\..\\OUTT.IDX: the path climbs above the root of drive T:"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.config);
    temp_drive drive;
    drive.write_file("FILES.CFG", r.config);
    write_old_outputs(drive);
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
    const std::string console = drive.console_output();
    EXPECT_EQ(count_of(console, "Cannot write"),
              static_cast<int>(r.messages.size()))
        << console;
    for (const std::string& message : r.messages)
      EXPECT_NE(console.find(message + "\r\n"), std::string::npos) << console;
    EXPECT_EQ(drive.read_file("OUT.IDX"), old_index);
    // In the first and last rows OUT.DIR could be written and has no message of its own. It must
    // keep its old text all the same, because the outputs are replaced together.
    EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
    EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
    EXPECT_FALSE(drive.exists("NODIR"));
    // With an empty index name, adding the T of the tabs file could leave a file called just T.
    EXPECT_FALSE(drive.exists("T"));
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }
}

TEST(Faults, IndexAndDirlistOfTheSameNameLeaveTheDirlist) {
  temp_drive drive;
  drive.write_file("FILES.CFG", "t:\\both.idx\nt:\\both.idx\n\nt:\\list.lst\n");
  drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
  drive.write_file("BOTH.IDX", old_index);
  // Sharing one name is no error, hence status 0. The directory list comes after the index, so its
  // text is what remains: "TITLE" padded to 63 columns, then ".", CR LF.
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);
  EXPECT_EQ(drive.read_file("BOTH.IDX"), "TITLE" + std::string(58, ' ') + ".\r\n");
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

TEST(Faults, AnFmsFileThatCannotBeUsedIsLeftAlone) {
  struct row {
    const char* title;
    std::function<void(temp_drive&)> prepare;
    std::function<void(temp_drive&)> check;
    std::string reason;  // why it cannot be opened; empty when it can
  };
  // GONE.ZIP is in no list, so a run that could use this record would change its mark to "*".
  // Equal bytes therefore show that the file was not written.
  const std::string fms = fms_record("GONE.ZIP", ' ');
  const row rows[] = {
      {"read-only",
       [&](temp_drive& drive) {
         drive.write_file("FILES.FMS", fms);
         chmod(drive.host("FILES.FMS").c_str(), 0444);
       },
       [&](temp_drive& drive) { EXPECT_EQ(drive.read_file("FILES.FMS"), fms); },
       "Permission denied"},
      {"a directory",
       [](temp_drive& drive) { drive.write_file("FILES.FMS/KEEP.ME", "kept"); },
       [](temp_drive& drive) {
         EXPECT_EQ(drive.read_file("FILES.FMS/KEEP.ME"), "kept");
       },
       "Is a directory"},
      {"empty", [](temp_drive& drive) { drive.write_file("FILES.FMS", ""); },
       [](temp_drive& drive) { EXPECT_EQ(drive.read_file("FILES.FMS"), ""); },
       ""},
      {"missing", [](temp_drive&) {},
       [](temp_drive& drive) { EXPECT_FALSE(drive.exists("FILES.FMS")); },
       "No such file or directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s);
    drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
    write_old_outputs(drive);
    r.prepare(drive);

    // An empty FMS file can be opened and simply has no records, so that run is complete. The
    // three rows with a reason give 2.
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}),
              r.reason.empty() ? 0 : 2);

    const std::string message =
        r.reason.empty() ? ""
                         : "\r\nCannot open T:\\FILES.FMS: " + r.reason +
                               "; the offline pass did not run\r\n";
    // The error stands between the heading and the counts, which are printed even when the pass
    // did not run.
    EXPECT_NE(drive.console_output().find(
                  "Getting offline files in T:\\FILES.FMS... " + message +
                  "0 files offline\r\n0 files replaced, 0 files deleted\r\n"),
              std::string::npos)
        << drive.console_output();
    r.check(drive);
    // The index and the directory list do not depend on the FMS file: they are replaced in all
    // four rows, and the entry for OFF.MAC is still added. Its 13 characters and 50 blanks fill
    // the 63 columns.
    EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
    EXPECT_EQ(drive.read_file("OUT.DIR"),
              "TITLE" + std::string(58, ' ') + ".\r\n" + "M! T:\\OFF.MAC" +
                  std::string(50, ' ') + ".\r\n");
  }
}

// A record is marked offline only when the scan saw everything: each entry
// that may have missed files says why, and the FMS file keeps every byte.
TEST(Faults, AScanThatMissedFilesLeavesTheFmsFileAlone) {
  struct row {
    const char* title;
    std::string entry;
    std::string message;  // after the entry's count
    bool room_for_offline = true;  // the table can take OLD.ZIP
  };
  std::string big_list = "TITLE\n";
  // A.ZIP from LIST.LST takes the first place in the table, which leaves 16383 of 16384. Of the
  // 16390 names made here 7 find no place, the number in that row's message.
  for (int i = 0; i < 16390; ++i) big_list += "F" + std::to_string(i) + ".ZIP\n";
  const row rows[] = {
      {"a missing drive", "d:\\files\\*.zip",
       "Cannot scan D:\\FILES\\*.ZIP: drive D: does not exist "
       "(TARVOLIN_DRIVE_D is not set)"},
      {"a list file that is not there", "t:\\lists\\cd9.lst",
       "Cannot scan T:\\LISTS\\CD9.LST: the list file cannot be opened: No "
       "such file or directory"},
      {"no full path", "t:\\..\\..\\*.zip",
       "Cannot scan T:\\..\\..\\*.ZIP: no full path can be formed: the path "
       "climbs above the root of drive T:"},
      {"a folder that cannot be read", "t:\\loop\\*.zip",
       "Cannot scan T:\\LOOP\\*.ZIP: the folder T:\\LOOP cannot be read: Too "
       "many levels of symbolic links"},
      {"a read error in a list file", "p:\\mem",
       "Cannot scan P:\\MEM: read error: Input/output error"},
      {"a full table", "t:\\big.lst",
       "Cannot scan T:\\BIG.LST: 7 files left out: the file table holds 16384 "
       "files",
       false},
  };
  // Only OLD.ZIP was offline after the last whole run: it is still listed.
  const std::string fms = fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' ') +
                          fms_record("OLD.ZIP", '*');
  // A whole pass would change two of the three records: A.ZIP is marked but present, and GONE.ZIP
  // is absent but not marked. Equal bytes after the run thus prove that no mark was written.
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    // On Linux /proc/self/mem can be opened, but reading it from its start gives an input/output
    // error. This makes a list file that fails while being read, not while being opened.
    drive.drive_map().host_root['P' - 'A'] = "/proc/self";
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s + r.entry + "\n");
    drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
    drive.write_file("BIG.LST", big_list);
    // The link's target is its own name, so following it never ends and the system reports too
    // many levels of links.
    fs::create_directory_symlink("LOOP", drive.host("LOOP"));
    drive.write_file("FILES.FMS", fms);

    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 2);

    const std::string console = drive.console_output();
    EXPECT_NE(console.find(" files found\r\n" + r.message + "\r\nSorting "),
              std::string::npos)
        << console;
    // Only OLD.ZIP counts as offline: A.ZIP is marked too, but this scan found it.
    EXPECT_NE(console.find("Getting offline files in T:\\FILES.FMS... \r\n"
                           "The offline pass did not run: 1 directory entries "
                           "were not scanned whole, and no record may be marked "
                           "offline for files a scan missed; the files already "
                           "marked offline are listed\r\n"
                           "1 files offline\r\n0 files replaced, 0 files deleted\r\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
    const std::string dirlist = drive.read_file("OUT.DIR");
    EXPECT_EQ(dirlist.substr(dirlist.size() - 66, 13), "M! T:\\OFF.MAC");
    char offline_line[32];
    // The entry for the offline files is the last one, so its number equals the count of 66-byte
    // lines: 198 bytes would give 3. The format is that of an index line, 13 columns for the name
    // and 3 for the number.
    std::snprintf(offline_line, sizeof offline_line, "%-13s%3d\r\n", "OLD.ZIP",
                  static_cast<int>(dirlist.size() / 66));
    if (r.room_for_offline) {
      EXPECT_NE(drive.read_file("OUT.IDX").find(offline_line), std::string::npos)
          << drive.read_file("OUT.IDX");
    }
  }
}

// A folder that is not there is how files go offline.
TEST(Faults, AMissingFolderStillMarksItsFilesOffline) {
  temp_drive drive;
  drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\nt:\\cdrom\\*.*\n"s);
  drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
  drive.write_file("FILES.FMS", fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' '));

  // Finding nothing in T:\CDROM counts as a complete scan, hence 0 here where the rows of the test
  // before give 2. The pass runs and both marks flip: A.ZIP is there again and GONE.ZIP is not.
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 0);

  EXPECT_EQ(drive.read_file("FILES.FMS"),
            fms_record("A.ZIP", ' ') + fms_record("GONE.ZIP", '*'));
  EXPECT_NE(drive.console_output().find(
                "Getting files in T:\\CDROM\\*.*... 0 files found\r\nSorting"),
            std::string::npos)
      << drive.console_output();
}

TEST(Faults, AnFmsFileOf40000RecordsIsVisitedWhole) {
  temp_drive drive;
  std::string list = "TITLE\n";
  for (int i = 0; i < 10; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s);
  drive.write_file("LIST.LST", list);
  // F10 and F11 are gone; every third record is marked offline.
  constexpr int count = 40000;
  std::string fms, expected;
  int offline = 0, replaced = 0, deleted = 0;
  for (int i = 0; i < count; ++i) {
    // As 12 is a multiple of 3, the marks fall on numbers 0, 3, 6 and 9 only, so no gone record
    // starts out marked. The 3333 full rounds give 6666 gone records, all of them counted as
    // deleted too, and 13334 records count as replaced.
    const int number = i % 12;
    const bool gone = number >= 10;
    const char mark = i % 3 == 0 ? '*' : ' ';
    fms += fms_record("F" + std::to_string(number) + ".ZIP", mark);
    expected += fms_record("F" + std::to_string(number) + ".ZIP", gone ? '*' : ' ');
    offline += gone;
    replaced += !gone && mark == '*';
    deleted += gone && mark == ' ';
  }
  fms += "\r\n";  // a partial record, never touched
  expected += "\r\n";
  drive.write_file("FILES.FMS", fms);

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 0);

  const std::string after = drive.read_file("FILES.FMS");
  // On a failure this names the byte that should not have changed; the comparison after it checks
  // that the right marks were written.
  expect_only_marks_changed(fms, after);
  EXPECT_EQ(after, expected);
  const std::string console = drive.console_output();
  char counts[100];
  std::snprintf(counts, sizeof counts,
                "%d files offline\r\n%d files replaced, %d files deleted\r\n",
                offline, replaced, deleted);
  EXPECT_NE(console.find(counts), std::string::npos) << counts;
  EXPECT_EQ(std::count(console.begin(), console.end(), '\b'), 0);  // no spinner in a log
  // Equal names are not merged: 10 found files and 6666 offline records, though these hold only
  // two names, make 6676 lines of 18 bytes, or 120168 bytes.
  EXPECT_EQ(drive.read_file("OUT.IDX").size(), (10u + offline) * 18u);
}

TEST(Faults, AConfigurationOrListThatIsADirectory) {
  {
    temp_drive drive;
    drive.make_dir("FILES.CFG");
    write_old_outputs(drive);
    const std::string fms = fms_record("GONE.ZIP", ' ');
    drive.write_file("FILES.FMS", fms);
    // A configuration that cannot be opened ends the run with 1 before anything is written, so the
    // FMS file keeps its bytes although it was given.
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 1);
    const std::string console = drive.console_output();
    EXPECT_TRUE(console.ends_with("Configuration file FILES.CFG not found!\r\n"
                                  "Cannot open FILES.CFG: Is a directory\r\n"))
        << console;
    EXPECT_EQ(drive.read_file("OUT.IDX"), old_index);
    EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
  }
  {
    temp_drive drive;
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s);
    // Writing a file below LIST.LST makes LIST.LST a directory. The failed scan gives status 2,
    // yet the index is still created, with no lines in it.
    drive.write_file("LIST.LST/A.ZIP", "x");
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
    EXPECT_NE(drive.console_output().find(
                  "Getting files in T:\\LIST.LST... 0 files found\r\n"
                  "Cannot scan T:\\LIST.LST: the list file cannot be opened: "
                  "Is a directory\r\n"),
              std::string::npos);
    EXPECT_EQ(drive.read_file("OUT.IDX"), "");
  }
}

TEST(Faults, ALineOfAMebibyteIsReadInPieces) {
  const std::string mebibyte(1 << 20, 'X');
  {
    // 16644 pieces of 63 characters; the last 4 are too short for an entry.
    // Each names a list file that is not there.
    temp_drive drive;
    drive.write_file("FILES.CFG", outputs + "\n"s + mebibyte + "\n");
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
    const std::string dirlist = drive.read_file("OUT.DIR");
    // The mebibyte is 1048576 characters, which is 16644 times 63 and 4 over. The substr below has
    // no length and runs to the end, so it also shows that nothing follows the last piece.
    EXPECT_EQ(dirlist.size(), 16644u * 66u);
    EXPECT_EQ(dirlist.substr(16643 * 66), std::string(63, 'X') + ".\r\n");
  }
  {
    // The title takes 63 characters; the rest is a name line, cut to 13.
    temp_drive drive;
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s);
    // In a list file a long line is not cut into many names as in the configuration: the rest of
    // the title line gives one name and the second mebibyte another. They come out equal, and both
    // are listed.
    drive.write_file("LIST.LST", mebibyte + "\n" + mebibyte + "\nA.ZIP\n");
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);
    EXPECT_EQ(drive.read_file("OUT.IDX"),
              "A.ZIP          1\r\n"
              "XXXXXXXXXXXXX   1\r\n"
              "XXXXXXXXXXXXX   1\r\n");
    EXPECT_EQ(drive.read_file("OUT.DIR"), std::string(63, 'X') + ".\r\n");
  }
}

TEST(Faults, BinaryJunkInEveryInput) {
  // The seed is fixed and the C++ standard sets the generator's sequence, so a failure can be
  // repeated. The generator runs on from round to round, which gives each round other bytes.
  std::mt19937 random(20240501);
  // No 0x1A in text files, which would end them after a few hundred bytes.
  auto junk = [&random](size_t size, bool text) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random() & 0xFF);
      if (text && byte == '\x1a') byte = '\x1b';
    }
    return bytes;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    temp_drive drive;
    // The lines before the junk stay valid, so that the outputs have usable names and the run gets
    // as far as the scan.
    drive.write_file("FILES.CFG", outputs + "\nt:\\list.lst\n"s + junk(65536, true));
    drive.write_file("LIST.LST", junk(65536, true));
    // Whole records, so that the width fits whatever their marks hold.
    const std::string fms = junk(48 * 1000, false);
    drive.write_file("FILES.FMS", fms);

    // The junk names list files that are not there, so the scan is not
    // whole and the FMS file is not touched.
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}), 2);

    const std::string console = drive.console_output();
    // Looked for anywhere, not at the end, since warnings about the junk lines may follow it.
    EXPECT_NE(console.find("TARVOLIN done!\r\n"), std::string::npos) << console;
    EXPECT_NE(console.find("The offline pass did not run"), std::string::npos);
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
    // Every entry fits its line: 63 columns, ".", CR LF.
    const std::string dirlist = drive.read_file("OUT.DIR");
    // The loop below steps through whole lines of 66 bytes. With a shorter rest its substr could
    // start behind the end and throw, so the test stops here instead.
    ASSERT_EQ(dirlist.size() % 66, 0u);
    for (size_t line = 0; line < dirlist.size(); line += 66)
      EXPECT_EQ(dirlist.substr(line + 63, 3), ".\r\n") << line / 66;
    EXPECT_EQ(dirlist.substr(dirlist.size() - 66, 13), "M! T:\\OFF.MAC");
    EXPECT_EQ(drive.read_file("OUTT.IDX").size(), 72u);
  }
}

TEST(Faults, NulBytesEndTheTextOfTheirLine) {
  temp_drive drive;
  drive.write_file("FILES.CFG",
                   "t:\\out.idx\0.junk\nt:\\out.dir\0\n\0t\nt:\\list.lst\0x\n"s);
  drive.write_file("LIST.LST", "Title\0junk\na.zip\0b.zip\nc.zip\n"s);
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\nC.ZIP          1\r\n");
  EXPECT_EQ(drive.read_file("OUT.DIR"), "TITLE" + std::string(58, ' ') + ".\r\n");
  EXPECT_TRUE(drive.exists("OUTT.IDX"));
}

// Lines past the table's 32767 entries are skipped; with an FMS file one
// entry is kept for the offline files, whose number is then 32767, and no
// mark is written, since the skipped lines' files were never looked for.
TEST(Faults, FortyThousandDirectoryLines) {
  for (bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "with an FMS file" : "without");
    temp_drive drive;
    std::string config = outputs + "\n"s;
    // One list file, then wildcards that find nothing in a folder that is
    // there.
    config += "t:\\dir\\l00000.lst\n";
    // Since the folder exists, these entries count as scanned whole although they find nothing.
    // That is why the message below can name 0 such entries beside the skipped lines.
    for (int i = 1; i < 40000; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "t:\\dir\\*.%05d\n", i);
      config += line;
    }
    drive.write_file("FILES.CFG", config);
    drive.write_file("DIR/L00000.LST", "FIRST\nA.ZIP\n");
    const std::string fms = fms_record("GONE.ZIP", ' ');
    drive.write_file("FILES.FMS", fms);
    std::vector<const char*> args = {"FILES.CFG"};
    if (offline) args.insert(args.end(), {"FILES.FMS", "10", "OFF.MAC"});

    EXPECT_EQ(run_on_drive(drive, args), 2);

    const int kept = offline ? 32766 : 32767;
    const std::string console = drive.console_output();
    EXPECT_NE(console.find(std::to_string(40000 - kept) +
                           " directory lines skipped: the directory table is "
                           "full\r\n"),
              std::string::npos);
    const std::string dirlist = drive.read_file("OUT.DIR");
    // The size is the same both ways: 32766 entries and the one for the offline files, or 32767
    // entries. The ASSERT also keeps the substr calls on the last line within the text.
    ASSERT_EQ(dirlist.size(), 32767u * 66u);
    EXPECT_EQ(dirlist.substr(0, 6), "FIRST ");
    if (offline) {
      EXPECT_EQ(dirlist.substr(32766 * 66, 14), "M! T:\\OFF.MAC ");
      EXPECT_NE(console.find("The offline pass did not run: 0 directory entries were not "
                             "scanned whole and 7234 directory lines were skipped"),
                std::string::npos)
          << console.substr(console.size() - 600);
      // GONE.ZIP is not listed: it was not marked before, and a scan that skipped lines may not
      // declare it offline.
      EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
      EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
    } else {
      EXPECT_EQ(dirlist.substr(32766 * 66, 4), "T:\\ ");
      EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
      EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
    }
  }
}

TEST(Faults, TwentyThousandFilesInOneDirectory) {
  temp_drive drive;
  drive.make_dir("BIG");
  for (int i = 0; i < 20000; ++i) {
    char name[32];
    // Every other one a long name, which gets an alias.
    std::snprintf(name, sizeof name, i % 2 ? "BIG/F%05d.ZIP" : "BIG/file %05d.zip", i);
    std::FILE* file = std::fopen(drive.host(name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  drive.write_file("FILES.CFG", outputs + "\nt:\\big\\*.*\n"s);
  write_old_outputs(drive);

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);

  const std::string console = drive.console_output();
  EXPECT_NE(console.find("Getting files in T:\\BIG\\*.*... 16384 files found\r\n"
                         "Cannot scan T:\\BIG\\*.*: 3616 files left out: the "
                         "file table holds 16384 files\r\n"),
            std::string::npos)
      << console;
  // The search gives DOS names in byte order: the 10000 F names first.
  const std::string index = drive.read_file("OUT.IDX");
  // A full table gives status 2 but does not hold back the outputs: the old index is replaced by
  // the 16384 files that fitted.
  ASSERT_EQ(index.size(), 16384u * 18u);
  // Even numbers got the long names, so F00001 is the first short one. "0" sorts before "I", so
  // the short names come before the aliases, which take the remaining 6384 lines from index 10000
  // on.
  EXPECT_EQ(index.substr(0, 18), "F00001.ZIP     1\r\n");
  EXPECT_EQ(index.substr(9999 * 18, 18), "F19999.ZIP     1\r\n");
  EXPECT_EQ(index.substr(10000 * 18, 18), "FILE~005.ZIP   1\r\n");
}

// A width that does not fit the FMS file would put "*" into the text of
// its records: the run stops before the pass and writes nothing. A right
// width is never refused, whatever trails the records or their marks hold.
TEST(Faults, AWidthThatDoesNotFitTheFmsFileIsRefused) {
  auto records = [](int count) {
    std::string fms;
    for (int i = 0; i < count; ++i) {
      std::string record = "FILE" + std::to_string(i) + ".ZIP";
      record.resize(13, ' ');
      record += "A description of the file, in words";
      record.resize(48, ' ');
      // Name and description fill the record, 13 + 35 = 48 bytes, so the mark has to be put over
      // the text last.
      record[fms_mark_offset] = ' ';
      fms += record;
    }
    return fms;
  };
  const std::string fms = records(112);
  struct row {
    const char* title;
    std::string fms;
    const char* width;
    int status;
    std::string message;
    bool read_only = false;  // the pass cannot open it: the width still decides
  };
  std::string odd_marks = fms;
  // This spoils 38 of the 112 marks, the first and last records' among them. The right width must
  // be accepted all the same.
  for (int i = 0; i < 112; i += 3) odd_marks[i * 48 + fms_mark_offset] = 'x';
  // Width 10 means 48 bytes, so 11 means 49 and 7 means 45. The 300 records are 14400 bytes,
  // exactly 320 times 45: there the length alone cannot show the wrong width. The 4 records are
  // 192 bytes, 3 times 49 and 45 over, hence the 3 records in that message.
  const row rows[] = {
      {"one byte too wide", fms, "11", 1,
       "Width 11 does not fit T:\\FILES.FMS: its records look 48 bytes long: width 10; "
       "nothing was written\r\n"},
      {"one byte too wide, read-only", fms, "11", 1,
       "Width 11 does not fit T:\\FILES.FMS: its records look 48 bytes long: width 10; "
       "nothing was written\r\n",
       true},
      {"three bytes too narrow, the file a whole number of records", records(300), "7", 1,
       "Width 7 does not fit T:\\FILES.FMS: its records look 48 bytes long: width 10; "
       "nothing was written\r\n"},
      {"too short to tell by its bytes, not whole", records(4), "11", 1,
       "Width 11 does not fit T:\\FILES.FMS: its 192 bytes are not a whole number of "
       "49-byte records, and only 2 of its 3 file records hold \" \" or \"*\" at byte 32; "
       "nothing was written\r\n"},
      {"the right width, a partial record after", fms + "12345", "10", 0, "File deleted:"},
      {"the right width, an end-of-file mark after", fms + "\x1a", "10", 0, "File deleted:"},
      {"the right width, odd marks", odd_marks, "10", 0, "File deleted:"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    // With no entries no file is found, so the records' files all count as gone. That is what
    // prints "File deleted:" in the rows with the right width.
    drive.write_file("FILES.CFG", outputs + "\n"s);
    drive.write_file("FILES.FMS", r.fms);
    if (r.read_only) chmod(drive.host("FILES.FMS").c_str(), 0444);
    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG", "FILES.FMS", r.width, "OFF.MAC"}), r.status);
    const std::string console = drive.console_output();
    EXPECT_NE(console.find(r.message), std::string::npos) << console;
    // A refused run stops at its message, without "TARVOLIN done!", and has not created an index
    // by then.
    if (r.status == 1) {
      EXPECT_TRUE(console.ends_with(r.message)) << console;
      EXPECT_EQ(drive.read_file("FILES.FMS"), r.fms);
      EXPECT_FALSE(drive.exists("OUT.IDX"));
    }
  }
}

// A run that ends with status 2 sums up, just before its last line, what
// it left undone.
TEST(Faults, AnIncompleteRunSaysWhatItLeftUndone) {
  struct row {
    const char* title;
    std::string config;
    std::vector<const char*> args;
    std::string summary;
  };
  // D: and Q: are two drives that are not there, which gives the 2 entries of the first summary;
  // the blank lines before them are not counted.
  const row rows[] = {
      {"a missing drive, with an FMS file", outputs + "\n\nd:\\files\\*.*\nq:\\x\\*.*\n"s,
       {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"},
       "2 directory entries not scanned whole, the FMS file only read"},
      {"an output that cannot be written", "t:\\nodir\\out.idx\nt:\\out.dir\n\n",
       {"FILES.CFG"}, "no output file replaced"},
      {"an FMS file that cannot be opened", outputs + "\n\n"s,
       {"FILES.CFG", "NOSUCH.FMS", "10", "OFF.MAC"}, "the offline pass not complete"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", r.config);
    // The file is on the drive in each row, but a run uses it only when its arguments name it: the
    // second row names none and the last one NOSUCH.FMS.
    drive.write_file("FILES.FMS", fms_record("GONE.ZIP", ' '));
    EXPECT_EQ(run_on_drive(drive, r.args), 2);
    // The leading CR LF shows that the summary starts a line of its own, and the full match that
    // it names nothing beyond what the row left undone.
    EXPECT_TRUE(drive.console_output().ends_with("\r\nIncomplete: " + r.summary +
                                                 "\r\nTARVOLIN done!\r\n"))
        << drive.console_output();
  }
}

}  // namespace
