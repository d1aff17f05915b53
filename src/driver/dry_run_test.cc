/*
 * Runs the whole program on temporary T: drives and compares its console text, exit status and
 * files. A dry run is set against a real run over an identical area: the messages must agree but
 * for the dry-run lines, and the old files must stay. The later tests check the warnings that
 * follow the closing "TARVOLIN done!" line: their wording, their limit, and how host file names
 * are spelled in them. A test fills its drive first, then makes the run, and only then reads the
 * console and the files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_helpers.h"
#include "temp_drive.h"

namespace {

using namespace std::string_literals;

const std::string config =
    "t:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.*\nt:\\cdrom\\*.*\n";

// The same area twice: one for the dry run, one for the real run.
void make_area(temp_drive& drive) {
  drive.write_file("FILES.CFG", config);
  drive.write_file("FILES/GAME.ZIP", "");
  drive.write_file("FILES/BACK.ZIP", "");
  // The records cover three cases of the offline pass: BACK.ZIP is marked but present, GONE.ZIP is
  // absent but not marked, and GAME.ZIP needs no change. A real run changes the first two, so
  // equal bytes after a dry run mean something.
  drive.write_file("FILES.FMS", fms_record("BACK.ZIP", '*') + fms_record("GONE.ZIP", ' ') +
                                    fms_record("GAME.ZIP", ' '));
  write_old_outputs(drive);
}

TEST(DryRun, SaysWhatARunWouldSayAndWritesNothing) {
  const std::vector<const char*> args = {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"};
  temp_drive real;
  make_area(real);
  const int real_status = run_on_drive(real, args);
  temp_drive dry;
  make_area(dry);
  std::vector<const char*> dry_args = args;
  dry_args.insert(dry_args.begin(), "-n");
  const int dry_status = run_on_drive(dry, dry_args);

  EXPECT_EQ(dry_status, real_status);
  const std::string warning =
      "Warning: FILES.CFG line 5: the folder of T:\\CDROM\\*.* does not "
      "exist: its files would count as offline\r\n";
  EXPECT_TRUE(real.console_output().ends_with("TARVOLIN done!\r\n" + warning));
  std::string expected = real.console_output();
  // The warning is the tail of the real output, as checked above, so this position lies just
  // behind "TARVOLIN done!". The figures come from make_area: 3 records of 48 bytes are 144 bytes
  // with none left over, and no mark is other than " " or "*".
  expected.insert(expected.size() - warning.size(),
                  "Dry run: nothing was written\r\n"
                  "T:\\FILES.FMS holds 3 records of 48 bytes, 0 bytes left over; 0 of its 3 "
                  "file records hold another mark than \" \" or \"*\"\r\n");
  EXPECT_EQ(dry.console_output(), expected);
  EXPECT_NE(real.console_output().find("File deleted:  GONE.ZIP"), std::string::npos);
  EXPECT_EQ(dry.read_file("FILES.FMS"), fms_record("BACK.ZIP", '*') +
                                            fms_record("GONE.ZIP", ' ') +
                                            fms_record("GAME.ZIP", ' '));
  EXPECT_EQ(dry.read_file("OUT.IDX"), old_index);
  EXPECT_EQ(dry.read_file("OUT.DIR"), old_dirlist);
  EXPECT_EQ(dry.read_file("OUTT.IDX"), old_tabs);
  EXPECT_EQ(dry.hidden_files(), std::vector<std::string>{});
  // The real run must have changed the index; otherwise the comparisons with the old files would
  // also pass for a program that writes nothing at all.
  EXPECT_NE(real.read_file("OUT.IDX"), old_index);
}

TEST(DryRun, CreatesNoOutputAndChecksEachAsARunWould) {
  temp_drive drive;
  // Only the directory list lies in a missing folder. The dry run must still find that out and end
  // with 2, while NEW.IDX, which could be created, must not appear.
  drive.write_file("FILES.CFG", "t:\\new.idx\nt:\\nodir\\new.dir\n\n");
  EXPECT_EQ(run_on_drive(drive, {"--dry-run", "FILES.CFG"}), 2);
  const std::string console = drive.console_output();
  EXPECT_NE(console.find("writing T:\\NODIR\\NEW.DIR...\r\nCannot write "
                         "T:\\NODIR\\NEW.DIR: No such file or directory\r\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(console.ends_with("TARVOLIN done!\r\nDry run: nothing was written\r\n"))
      << console;
  EXPECT_FALSE(drive.exists("NEW.IDX"));
  EXPECT_FALSE(drive.exists("NEWT.IDX"));
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

// Each likely mistake in the configuration, by its line; every run lists
// them after its end, a dry run under its heading.
TEST(DryRun, WarnsOfEachLikelyMistakeInTheConfiguration) {
  struct row {
    const char* title;
    std::string config;
    std::vector<std::string> warnings;
  };
  // The prefix has 9 characters, so with 54 letters the cut at 63 falls just before "*.zip". That
  // rest has only 5 characters, yet the row expects no second warning for a short line.
  const std::string long_line = "t:\\files\\" + std::string(54, 'a') + "*.zip";
  const std::string outputs = "t:\\out.idx\nt:\\out.dir\n\n";
  const row rows[] = {
      {"none", outputs + "t:\\files\\*.*\n", {}},
      {"a line cut at the limit", outputs + long_line + "\n",
       {"line 4: longer than 63 characters: its rest was read as a line of its own"}},
      {"a line of 63 that only loses its line end", outputs + std::string(63, 'x') + "\n", {}},
      {"a first line of 63 characters", std::string(60, 'a') + ".ix\nt:\\out.dir\n\n",
       {"line 1: longer than 63 characters: its rest was read as a line of its own"}},
      {"a last line without a line end", outputs + "t:\\files\\*.*",
       {"line 4: the last line has no line end and was not used"}},
      {"a short line", outputs + "\n  \nabc\nt:\\files\\*.*\n",
       {"line 5: fewer than 6 characters: the line was skipped",
        "line 6: fewer than 6 characters: the line was skipped"}},
      {"a missing folder, then a short line", outputs + "t:\\nope\\*.*\nab\n",
       {"line 4: the folder of T:\\NOPE\\*.* does not exist: its files would count "
        "as offline",
        "line 5: fewer than 6 characters: the line was skipped"}},
      {"a list file whose last line has no line end", outputs + "t:\\tapes.lst\n",
       {"line 4: the last line of T:\\TAPES.LST has no line end, so TAPE003.ZIP is "
        "not used"}},
      {"UTF-8 with a character the code page lacks", outputs + "t:\\files\\\xd0\x96*.*\n",
       {"line 4: its UTF-8 holds a character the code page lacks, read as \"_\""}},
      {"the same in a list file", outputs + "t:\\greek.lst\n",
       {"line 4: line 2 of T:\\GREEK.LST: its UTF-8 holds a character the code page "
        "lacks, read as \"_\""}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    std::string expected = "TARVOLIN done!\r\nDry run: nothing was written\r\n";
    for (const std::string& warning : r.warnings)
      expected += "Warning: FILES.CFG " + warning + "\r\n";
    for (bool dry_run : {true, false}) {
      temp_drive drive;
      drive.write_file("FILES.CFG", r.config);
      drive.write_file("TAPES.LST", "TAPES\nTAPE001.ZIP\nTAPE002.ZIP\nTAPE003.ZIP");
      drive.write_file("GREEK.LST", "GREEK\n\xce\xb1\xce\xbb\xcf\x86\xce\xb1.ZIP\n");
      // Without this folder the rows that name t:\files would also warn of a missing folder.
      drive.make_dir("FILES");
      run_on_drive(drive, dry_run ? std::vector<const char*>{"-n", "FILES.CFG"}
                                  : std::vector<const char*>{"FILES.CFG"});
      std::string wanted = expected;
      // The first 16 characters are "TARVOLIN done!" with its CR LF, so this removes just the
      // dry-run line and keeps the warnings.
      if (!dry_run) wanted.erase(16, std::string("Dry run: nothing was written\r\n").size());
      EXPECT_TRUE(drive.console_output().ends_with(wanted)) << drive.console_output();
    }
  }
}

}  // namespace

namespace {

// A configuration of many like mistakes keeps 100 warnings of each kind and
// counts the rest in one line, so that neither memory nor the log grows
// with it.
TEST(Warnings, PastAHundredOfAKindOneLineCountsTheRest) {
  temp_drive drive;
  std::string many = "t:\\out.idx\nt:\\out.dir\n\n";
  for (int i = 0; i < 250; ++i) many += "abc\n";
  for (int i = 0; i < 3; ++i) many += "t:\\nope" + std::to_string(i) + "\\*.*\n";
  drive.write_file("FILES.CFG", many);

  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);

  const std::string console = drive.console_output();
  size_t short_lines = 0;
  for (size_t at = console.find("fewer than 6 characters"); at != std::string::npos;
       at = console.find("fewer than 6 characters", at + 1))
    ++short_lines;
  EXPECT_EQ(short_lines, 100u);
  EXPECT_NE(console.find("Warning: FILES.CFG line 256: the folder of T:\\NOPE2\\*.*"),
            std::string::npos);
  EXPECT_TRUE(console.ends_with("Warning: 150 more warnings of the configuration, past 100 of "
                                "their kind, not shown\r\n"))
      << console.substr(console.size() - 300);
}

// A drive's layer names host files as the host has them: in UTF-8, a byte
// that is not UTF-8 as \xNN, a control byte as "?".
TEST(Warnings, NameHostFilesAsTheyAre) {
  const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";
  struct row {
    const char* layer;
    std::vector<std::string> files;
    // The warning, after `drive T: "`; either one of them.
    std::vector<std::string> warnings;
  };
  const row rows[] = {
      {"samba", {"caf\xe9\x01.txt"}, {"caf\\xE9?.txt\" in {FILES}: Samba does not show a name "
                                      "that is not UTF-8\r\n"}},
      // A case variant dosemu2 hides, both names in UTF-8; which one it
      // hides is the folder's read order's.
      {"dosemu2", {japanese + "-a.txt", japanese + "-A.txt"},
       {japanese + "-A.txt\" in {FILES}: dosemu2 hides it behind \"" + japanese + "-a.txt\"",
        japanese + "-a.txt\" in {FILES}: dosemu2 hides it behind \"" + japanese + "-A.txt\""}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.layer);
    temp_drive drive;
    // The layer must be set before the run; if its name were not accepted, the rest of the row
    // would test nothing, hence the ASSERT.
    ASSERT_TRUE(read_naming(r.layer, drive.drive_map().naming['T' - 'A']).ok());
    drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.*\n");
    for (const std::string& file : r.files) drive.write_file("FILES/" + file, "");

    EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);

    const std::string console = drive.console_output();
    EXPECT_TRUE(std::any_of(r.warnings.begin(), r.warnings.end(), [&](std::string warning) {
      // The host folder is known only at run time, so the rows hold a placeholder of 7 characters.
      // The lambda takes its string by value and changes a copy.
      warning.replace(warning.find("{FILES}"), 7, drive.host("FILES"));
      return console.find("Warning: drive T: \"" + warning) != std::string::npos;
    })) << console;
  }
}

}  // namespace
