/*
 * Drives whole runs from their arguments and checks what a user can see of them: the exit status,
 * the transcript byte for byte, and the files left on the drive. Each test that needs files builds
 * a temp_drive, filled from a fixture area or by hand, so marks and outputs of one run do not
 * reach the next. The Run tests go through run_on_drive and read the console's text from the drive
 * object. The Program tests start a built program instead, which lets them tell standard output
 * from standard error and choose what standard output is.
 */
#include "driver/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "program.h"
#include "pseudo_terminal.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

const std::string fixtures = std::string(TARVOLIN_SOURCE_DIR) + "/tests/fixtures/";
const char usage[] =
    "Syntax: TARVOLIN <config file> [<fms file> <width> <offline macro file>]";

// Read in binary, so that the CR LF ends of a transcript and the bytes of an index compare
// unchanged. A fixture that cannot be opened gives an empty string, so a wrong name shows up as a
// mismatch against output that is not empty.
std::string fixture(const std::string& relative) {
  std::ifstream in(fixtures + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies what is inside the area folder to the root of the drive, so a run marks and writes the
// copy and the fixture stays as it was.
void copy_area(temp_drive& drive, const std::string& name) {
  fs::copy(fixtures + name + "/area", drive.root(), fs::copy_options::recursive);
}

TEST(Run, PlainRunWritesTheTranscriptAndAllThreeFiles) {
  temp_drive drive;
  copy_area(drive, "plain_run");
  // The area's last entry names a list file that is not there.
  EXPECT_EQ(run_on_drive(drive, {"files.cfg"}), 2);
  EXPECT_EQ(drive.console_output(), fixture("plain_run/transcript.txt"));
  EXPECT_EQ(drive.read_file("BBS/FILES.IDX"), fixture("plain_run/FILES.IDX"));
  EXPECT_EQ(drive.read_file("BBS/FILES.DIR"), fixture("plain_run/FILES.DIR"));
  EXPECT_EQ(drive.read_file("BBS/FILEST.IDX"), fixture("plain_run/FILEST.IDX"));
}

TEST(Run, UsageForNoArgumentOrAnIncompleteOfflineCommand) {
  // The first element spells out its type so that the outer braces form a list of vectors. The
  // rows have 0, 2 and 3 arguments, the counts that read_arguments refuses; 1 is a plain run, and
  // 4 or more make an offline run.
  for (std::vector<const char*> args :
       {std::vector<const char*>{}, {"FILES.CFG", "FILES.FMS"},
        {"FILES.CFG", "FILES.FMS", "62"}}) {
    temp_drive drive;
    drive.write_file("FILES.CFG", "I\nD\n\n");
    EXPECT_EQ(run_on_drive(drive, args), 1);
    // The whole transcript is compared: no banner comes before the usage text and no line end
    // after it.
    EXPECT_EQ(drive.console_output(), usage);
    EXPECT_FALSE(drive.exists("I"));
  }
}

TEST(Run, MissingConfigurationStopsAfterItsMessage) {
  temp_drive drive;
  EXPECT_EQ(run_on_drive(drive, {"nosuch.cfg"}), 1);
  EXPECT_EQ(drive.console_output(),
            "TARVOLIN FAST!   V1.10\r\nReading config file nosuch.cfg...\r\n"
            "Configuration file nosuch.cfg not found!");
}

TEST(Run, ConfigurationWithoutEntriesStillWritesTheFiles) {
  temp_drive drive;
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\n");
  // An empty configuration is a whole run: no scan can fail and nothing is recorded as a problem,
  // so the status is 0 and all three files are still written.
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 0);
  EXPECT_EQ(drive.console_output(),
            "TARVOLIN FAST!   V1.10\r\n"
            "Reading config file FILES.CFG...\r\n"
            "Sorting 0 files...\r\n"
            "Re-sorting 0 files... writing T:\\OUT.IDX... writing T:\\OUT.DIR...\r\n"
            "Creating tabs list... writing T:\\OUTT.IDX...\r\n"
            "TARVOLIN done!\r\n");
  EXPECT_EQ(drive.read_file("OUT.IDX"), "");
  EXPECT_EQ(drive.read_file("OUT.DIR"), "");
  // The tabs file has a fixed part even with no names in the index: one byte of value 1 and 71
  // zero bytes, 72 in all. Its name is the index's with a T added, OUT.IDX giving OUTT.IDX.
  EXPECT_EQ(drive.read_file("OUTT.IDX"), std::string("\x01") + std::string(71, '\0'));
}

TEST(Run, OutputThatCannotBeWrittenEndsWithStatusTwo) {
  temp_drive drive;
  drive.write_file("FILES.CFG", "t:\\nodir\\out.idx\nt:\\out.dir\n\n");
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
  const std::string console = drive.console_output();
  // The progress text "writing ..." leaves its line open, and the expected text has the problem
  // start on a line of its own. The directory list is still attempted after the index has failed.
  EXPECT_NE(console.find("writing T:\\NODIR\\OUT.IDX... \r\nCannot write T:\\NODIR\\OUT.IDX: "
                         "No such file or directory\r\nwriting T:\\OUT.DIR...\r\n"),
            std::string::npos)
      << console;
  // Replaced together or not at all.
  EXPECT_FALSE(drive.exists("OUT.DIR"));
  // A failed output is a problem, not a refusal, so the closing lines are still printed.
  EXPECT_NE(console.find("TARVOLIN done!\r\n"), std::string::npos);
}

TEST(Run, FullTableIsReportedWithStatusTwo) {
  temp_drive drive;
  std::string list = "TITLE\n";
  // 16390 names against a table of 16384 leave 6 over. The entry's own count stops at 16384, and
  // the 6 come back as the reason its scan was not whole, which makes the status 2.
  for (int i = 0; i < 16390; ++i) list += "F" + std::to_string(i) + ".ZIP\n";
  drive.write_file("BIG.LST", list);
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\big.lst\n");
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
  const std::string console = drive.console_output();
  EXPECT_NE(console.find("Getting files in T:\\BIG.LST... 16384 files found\r\n"
                         "Cannot scan T:\\BIG.LST: 6 files left out: the file "
                         "table holds 16384 files\r\n"),
            std::string::npos)
      << console;
}

TEST(Run, OfflineRunMarksTheFmsFileAndListsOfflineFiles) {
  temp_drive drive;
  copy_area(drive, "offline_run");
  // Width 0 gives records of 0 + 38 = 38 bytes, the length the fixture's FMS file is laid out in.
  EXPECT_EQ(run_on_drive(drive, {"files.cfg", "bbs\\files.fms", "0", "bbs\\offline.mac"}), 0);
  EXPECT_EQ(drive.console_output(), fixture("offline_run/transcript.log"));
  EXPECT_EQ(drive.read_file("BBS/FILES.FMS"), fixture("offline_run/FILES.FMS"));
  EXPECT_EQ(drive.read_file("BBS/FILES.IDX"), fixture("offline_run/FILES.IDX"));
  EXPECT_EQ(drive.read_file("BBS/FILES.DIR"), fixture("offline_run/FILES.DIR"));
  EXPECT_EQ(drive.read_file("BBS/FILEST.IDX"), fixture("offline_run/FILEST.IDX"));
}

TEST(Run, SecondOfflineRunChangesNoByteOfTheFmsFile) {
  temp_drive first;
  copy_area(first, "offline_run");
  // The fifth argument is there on purpose: four or more arguments make an offline run, and those
  // past the fourth are ignored.
  ASSERT_EQ(run_on_drive(first, {"files.cfg", "bbs\\files.fms", "0", "bbs\\offline.mac", "extra"}), 0);
  const std::string marked = first.read_file("BBS/FILES.FMS");
  const std::string index = first.read_file("BBS/FILES.IDX");

  temp_drive second;
  copy_area(second, "offline_run");
  // Puts the FMS file already marked by the first run over the fresh copy, so that the second run
  // starts from its result and everything else is as it was.
  second.write_file("BBS/FILES.FMS", marked);
  ASSERT_EQ(run_on_drive(second, {"files.cfg", "bbs\\files.fms", "0", "bbs\\offline.mac"}), 0);
  EXPECT_EQ(second.read_file("BBS/FILES.FMS"), marked);
  EXPECT_EQ(second.read_file("BBS/FILES.IDX"), index);
  const std::string console = second.console_output();
  EXPECT_EQ(console.find("File deleted:  "), std::string::npos);
  // The three offline files are still counted and listed, but none is newly marked or unmarked: a
  // record that already has its mark is not reported as deleted again.
  EXPECT_NE(console.find("3 files offline\r\n0 files replaced, 0 files deleted\r\n"),
            std::string::npos);
}

TEST(Run, WidthThatCannotHoldARecordStopsBeforeTheBanner) {
  // A record is width + 38 bytes and the width runs from -5 to 62, so records from 33 to 100
  // bytes. 63 would give 101 and -6 would give 32, each one step outside; the last value is too
  // large for an integer.
  for (const char* width : {"63", "-6", "99999999999999999999"}) {
    temp_drive drive;
    copy_area(drive, "offline_run");
    EXPECT_EQ(run_on_drive(drive, {"files.cfg", "bbs\\files.fms", width, "x.mac"}), 1) << width;
    const std::string console = drive.console_output();
    EXPECT_EQ(console.find("TARVOLIN FAST!"), std::string::npos) << console;
    // Unlike the usage text, this refusal ends its line.
    EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
    EXPECT_EQ(drive.read_file("BBS/FILES.FMS"), fixture("offline_run/area/BBS/FILES.FMS"));
    EXPECT_FALSE(drive.exists("BBS/FILES.IDX"));
  }
}

TEST(Run, MissingFmsFileStillAddsTheOfflineEntry) {
  temp_drive drive;
  copy_area(drive, "offline_run");
  // The failed open is a problem and not a refusal: the run goes on through its counts and outputs
  // and ends with 2. The width check cannot measure the file and lets the run pass.
  EXPECT_EQ(run_on_drive(drive, {"files.cfg", "nosuch.fms", "0", "off.mac"}), 2);
  EXPECT_NE(drive.console_output().find(
                "Getting offline files in T:\\nosuch.fms... \r\n"
                "Cannot open T:\\nosuch.fms: No such file or directory; the "
                "offline pass did not run\r\n"
                "0 files offline\r\n"
                "0 files replaced, 0 files deleted\r\n"),
            std::string::npos);
  const std::string dirlist = drive.read_file("BBS/FILES.DIR");
  // The offline entry comes from the macro file's path, so it stands in the directory list
  // although no FMS record was read.
  EXPECT_NE(dirlist.find("M! T:\\OFF.MAC"), std::string::npos);
}

TEST(Program, UsageTextHasNoNewlineAndStatusOne) {
  program_result result = run_program({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, usage);
  EXPECT_EQ(result.errors, "");
}

TEST(Program, BadDriveVariableStopsBeforeAnything) {
  program_result result =
      run_program({"files.cfg"}, {.env = {"TARVOLIN_DRIVE_Q=/no/such/dir"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("TARVOLIN_DRIVE_Q"), std::string::npos);
  EXPECT_NE(result.output.find("/no/such/dir"), std::string::npos);
  EXPECT_EQ(result.output.find("TARVOLIN FAST!"), std::string::npos);
  EXPECT_EQ(result.output.substr(result.output.size() - 2), "\r\n");
}

TEST(Program, HostPathOnTheCommandLineIsADosPathOnDriveC) {
  temp_drive drive;
  copy_area(drive, "plain_run");
  drive.write_file("HOST.CFG", "t:\\bbs\\host.idx\nt:\\bbs\\host.dir\n\n");
  // A host path starts with "/", so dos_path_argument turns it into a DOS path before the
  // configuration is opened. The outputs inside the configuration are DOS paths on T:, which is
  // why that drive is set as well.
  const std::string config = drive.host("HOST.CFG");
  program_result result = run_program({config}, {.env = {"TARVOLIN_DRIVE_T=" + drive.root()}});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(drive.exists("BBS/HOST.IDX"));
}

constexpr char help_start[] = "Usage: tarvolin [options] <config file>";

TEST(Run, HelpListsTheOptionsArgumentsVariablesAndExitStatuses) {
  temp_drive drive;
  EXPECT_EQ(run_on_drive(drive, {"--help"}), 0);
  const std::string console = drive.console_output();
  // rfind from position 0 can match only at the start, so this asks whether the text begins with
  // help_start.
  EXPECT_EQ(console.rfind(help_start, 0), 0u) << console;
  for (const char* topic : {"--dry-run", "--report=FILE", "--version", "<width>",
                            "TARVOLIN_DRIVE_L", "TARVOLIN_CODEPAGE", "Exit status: 0",
                            "man tarvolin"})
    EXPECT_NE(console.find(topic), std::string::npos) << topic;
  // For shells and scripts: LF line ends only.
  EXPECT_EQ(console.find('\r'), std::string::npos);
  EXPECT_TRUE(console.ends_with("\n"));
  EXPECT_EQ(console.find("TARVOLIN FAST!"), std::string::npos);
}

TEST(Run, VersionIsTheBannerLineTheCopyrightAndTheLicence) {
  temp_drive drive;
  EXPECT_EQ(run_on_drive(drive, {"--version"}), 0);
  EXPECT_EQ(drive.console_output(),
            "TARVOLIN FAST!   V1.10\nCopyright 2026 The TARVOLIN authors\n"
            "MIT License\n");
}

// Options stand anywhere, as GNU tools take them: bundled, by a unique
// prefix, before, between or after the arguments; "--" ends them, and a
// negative number is an argument.
TEST(Run, OptionsStandAnywhere) {
  struct row {
    std::vector<const char*> args;
    int status;
    std::string console_start;
  };
  // What a run prints when its configuration is missing, with no line end and no bell after the
  // message. The name shows which argument was taken as the configuration.
  auto missing = [](const std::string& name) {
    return "TARVOLIN FAST!   V1.10\r\nReading config file " + name +
           "...\r\nConfiguration file " + name + " not found!";
  };
  const std::string version = "TARVOLIN FAST!   V1.10\nCopyright ";
  // "-nV" is two options in one, and the version is printed before any run begins. "--version"
  // among two arguments wins over the usage text those two would bring. After "--", "-x" and "-h"
  // are file names, and a lone "-" is one too. "-n" by itself leaves no argument, hence the usage
  // text.
  const row rows[] = {
      {{"-h"}, 0, help_start},
      {{"--he"}, 0, help_start},
      {{"-V"}, 0, version},
      {{"-nV"}, 0, version},
      {{"FILES.CFG", "--version", "10"}, 0, version},
      {{"--", "-x"}, 1, missing("-x")},
      {{"-n", "--", "-h"}, 1, missing("-h")},
      {{"-"}, 1, missing("-")},
      {{"-n"}, 1, usage},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0] + std::string(" ") + (r.args.size() > 1 ? r.args[1] : ""));
    temp_drive drive;
    EXPECT_EQ(run_on_drive(drive, r.args), r.status);
    const std::string console = drive.console_output();
    EXPECT_EQ(console.substr(0, r.console_start.size()), r.console_start);
    // The refused runs are compared whole, so that nothing may follow the message; for help and
    // version the start is enough here.
    if (r.status == 1) {
      EXPECT_EQ(console, r.console_start);
    }
  }
}

// A dry-run option anywhere makes the run a dry run; after "--" it is a
// file's name; a negative width is no option.
TEST(Run, ADryRunOptionAnywhereAndNamesThatLookLikeOptions) {
  struct row {
    const char* title;
    std::vector<const char*> args;
    bool dry;
    const char* fms = "FILES.FMS";
  };
  // Width 10 means records of 48 bytes; width -5 means 33, the length SHORT.FMS is written with
  // below. "--dry" is taken as a prefix of --dry-run. The negative width must come through as an
  // argument although it begins with a dash.
  const row rows[] = {
      {"-n after the arguments", {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC", "-n"}, true},
      {"--dry between them", {"FILES.CFG", "FILES.FMS", "--dry", "10", "OFF.MAC"}, true},
      {"no option", {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"}, false},
      {"a configuration named -n after --", {"--", "-n", "FILES.FMS", "10", "OFF.MAC"}, false},
      {"a negative width", {"FILES.CFG", "SHORT.FMS", "-5", "OFF.MAC"}, false, "SHORT.FMS"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    const std::string config = "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\n";
    drive.write_file("FILES.CFG", config);
    // The same configuration under the name "-n", for the row that puts it after "--"; without it
    // that run would end with 1.
    drive.write_file("-n", config);
    drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
    // GONE.ZIP is not in LIST.LST, so the scan misses it and its record is due to be marked
    // offline.
    drive.write_file("FILES.FMS", fms_record("GONE.ZIP", ' '));
    drive.write_file("SHORT.FMS", fms_record("GONE.ZIP", ' ', 33));
    EXPECT_EQ(run_on_drive(drive, r.args), 0) << drive.console_output();
    const std::string console = drive.console_output();
    EXPECT_EQ(console.find("Dry run: nothing was written") != std::string::npos, r.dry);
    EXPECT_EQ(drive.exists("OUT.IDX"), !r.dry);
    // Holds for dry runs too: the pass counts the record it would mark, and the mark itself,
    // checked next, is what stays unwritten.
    EXPECT_NE(console.find("1 files deleted"), std::string::npos) << console;
    EXPECT_EQ(drive.read_file(r.fms)[fms_mark_offset] == '*', !r.dry);
  }
}

// Command-line errors go to standard error, naming the program and the
// option, before the banner.
TEST(Program, ACommandLineErrorSaysWhatAndWhereHelpIs) {
  struct row {
    std::vector<std::string> args;
    std::string error;
  };
  // Names are matched by case, so --HELP is unknown. In "-nq" the n is fine and the error names
  // the q alone. In the last row --re=x is accepted as --report, and the error is for the empty
  // name in "--=y", shown without its value.
  const row rows[] = {
      {{"--HELP"}, "unknown or ambiguous option --HELP"},
      {{"FILES.CFG", "-x"}, "unknown option -x"},
      {{"-nq", "FILES.CFG"}, "unknown option -q"},
      {{"FILES.CFG", "--report"}, "option --report needs a value: --report=FILE"},
      // The configuration is never taken for the report's file.
      {{"--report", "FILES.CFG"}, "option --report needs a value: --report=FILE"},
      {{"FILES.CFG", "--report="}, "option --report needs a value: --report=FILE"},
      {{"--re=x", "--=y"}, "unknown or ambiguous option --"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    const program_result result = run_program(r.args);
    EXPECT_EQ(result.status, 1);
    // Options are read before anything is printed, so standard output stays empty and a script
    // that captures it gets no half transcript.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "tarvolin: " + r.error + "\nTry 'tarvolin --help'.\n");
  }
}

// The layers are one table: the help of both programs, the manual and the
// README name each row.
TEST(Program, EveryLayerIsInTheHelpTheManualAndTheReadme) {
  const std::string help = run_program({"--help"}).output;
  program_options dir_options;
  dir_options.binary = TARVOLIN_DIR_BINARY;
  const std::string dir_help = run_program({"--help"}, dir_options).output;
  const std::string readme = read_host_file(std::string(TARVOLIN_SOURCE_DIR) + "/README.md");
  const std::string manual =
      read_host_file(std::string(TARVOLIN_SOURCE_DIR) + "/doc/tarvolin.1.in");
  // Goes through the table itself, so a layer added there fails this test until both programs'
  // help, the manual and the README name it. The help is searched for the forms a row accepts, the
  // two documents for its name in their own markup.
  for (const dos_layer_row& row : dos_layer_rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(help.find(row.forms), std::string::npos) << help;
    EXPECT_NE(dir_help.find(row.forms), std::string::npos) << dir_help;
    EXPECT_NE(readme.find("| `" + std::string(row.name) + "`"), std::string::npos);
    EXPECT_NE(manual.find(".B " + std::string(row.name)), std::string::npos);
  }
}

TEST(Program, VersionAndHelpExitWithStatusZero) {
  program_result version = run_program({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.substr(0, version.output.find('\n') + 1),
            "TARVOLIN FAST!   V1.10\n");
  EXPECT_EQ(version.errors, "");
  program_result help = run_program({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind(help_start, 0), 0u);
  EXPECT_EQ(help.errors, "");
}

// What standard output takes, to its end: a pipe read while the program
// runs.
struct piped_run {
  // Stays -1 when the pipe could not be made, and is -1 too when a signal ended the program; no
  // expected status equals it.
  int status = -1;
  std::string output;
  std::string errors;
};

piped_run run_into_pipe(const std::vector<std::string>& args, program_options options) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  options.output_handle = ends[1];
  program_process process(args, options);
  // Our copy of the write end must go once the program has its own: while it is open, read below
  // would wait for more instead of seeing the end.
  close(ends[1]);
  piped_run result;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  // Waited for after the pipe is drained: a program with more output than the pipe holds would
  // block on its write, and waiting first would hang both.
  const int status = process.wait();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = process.errors();
  return result;
}

// A terminal shows the spinner and rings the bell; a log gets the rest,
// byte for byte.
TEST(Program, TheSpinnerAndTheBellShowOnlyOnATerminal) {
  struct row {
    const char* title;
    std::vector<std::string> args;
    int status;
    std::string on_terminal;
    std::string in_log;
  };
  const std::string missing = "TARVOLIN FAST!   V1.10\r\nReading config file nosuch.cfg"
                              "...\r\nConfiguration file nosuch.cfg not found!";
  // The offline pass has one text for each kind of output, for its spinner. The missing
  // configuration differs by the bell alone, a "\a" after its message.
  const row rows[] = {
      {"an offline pass",
       {"files.cfg", "bbs\\files.fms", "0", "bbs\\offline.mac"},
       0,
       fixture("offline_run/terminal.txt"),
       fixture("offline_run/transcript.log")},
      {"no configuration file", {"nosuch.cfg"}, 1, missing + "\a", missing},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    {
      pseudo_terminal terminal;
      // A machine that offers no pseudo-terminal skips the test rather than failing it.
      if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal";
      temp_drive drive;
      copy_area(drive, "offline_run");
      program_options options = on_drive(drive);
      options.output_handle = terminal.handle();
      EXPECT_EQ(run_program(r.args, options).status, r.status);
      // Asks for one byte more than expected, so that output running past the expected text makes
      // the strings differ.
      EXPECT_EQ(terminal.read(r.on_terminal.size() + 1), r.on_terminal);
    }
    // A fresh area for the second run: the first one may have marked the FMS file, and a marked
    // file gives another transcript.
    temp_drive drive;
    copy_area(drive, "offline_run");
    const piped_run logged = run_into_pipe(r.args, on_drive(drive));
    EXPECT_EQ(logged.status, r.status);
    EXPECT_EQ(logged.output, r.in_log);
  }
}

// The run is done whole, outputs and marks; the lost transcript is told on
// standard error and in the status.
TEST(Program, ATranscriptThatCannotBeWrittenNeverStopsTheRun) {
  struct row {
    const char* title;
    // A function and not a handle, so that each row opens its output when its turn comes.
    std::function<int()> open_output;  // the handle for standard output
    std::string reason;
  };
  const row rows[] = {
      {"a full disk", [] { return open("/dev/full", O_WRONLY); },
       "No space left on device"},
      {"a pipe nobody reads",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return -1;
         // With the read end closed before the program starts, its writes to the pipe fail with
         // "Broken pipe".
         close(ends[0]);
         return ends[1];
       },
       "Broken pipe"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    copy_area(drive, "offline_run");
    program_options options = on_drive(drive);
    options.output_handle = r.open_output();
    // Stops here if the output could not be opened, before -1 is handed to the program as its
    // standard output.
    ASSERT_GE(options.output_handle, 0);
    const program_result result =
        run_program({"files.cfg", "bbs\\files.fms", "0", "bbs\\offline.mac"}, options);
    close(options.output_handle);
    // The same area ends with 0 when its transcript can be written, so the 2 comes from the lost
    // transcript alone. The files below must match the fixtures of that ordinary run.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors,
              "tarvolin: the transcript could not be written: " + r.reason + "\n");
    EXPECT_EQ(drive.read_file("BBS/FILES.FMS"), fixture("offline_run/FILES.FMS"));
    EXPECT_EQ(drive.read_file("BBS/FILES.IDX"), fixture("offline_run/FILES.IDX"));
    EXPECT_EQ(drive.read_file("BBS/FILES.DIR"), fixture("offline_run/FILES.DIR"));
    EXPECT_EQ(drive.read_file("BBS/FILEST.IDX"), fixture("offline_run/FILEST.IDX"));
  }
}

}  // namespace
