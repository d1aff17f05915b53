// tarvolin-dir shows a folder as a run sees it: every file line is a name
// that a directory search of the same folder finds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

// The newline that ends the text adds no empty line, and empty text gives no lines at all, as the
// empty folder's row expects.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets a fresh drive with the same tree. The program runs as a child process on it,
// while the in-process search of the same drive serves as the reference.
class TarvolinDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pairs that differ only in case need two DOS names, so one of each gets an alias; the
    // long name needs one too. No expected listing contains .hidden. Each file's content is its
    // own name.
    for (const char* name : {"LongFileName.html", "README.TXT", "readme.txt", "xt_DSCP.h",
                             "xt_dscp.h", ".hidden", "plain.zip", "caf\xc3\xa9.txt"})
      drive.write_file(name, name);
    drive.make_dir("Sub Folder");
    drive.make_dir("games");
  }

  program_result list(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
    // The drive's root is also the working folder, so a run without a path lists T:\.
    program_options options{.binary = TARVOLIN_DIR_BINARY,
                            .env = {"TARVOLIN_DRIVE_T=" + drive.root()},
                            .cwd = drive.root()};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return run_program(args, options);
  }

  // The DOS names a scan of `spec` collects, in its order, in UTF-8.
  std::vector<std::string> found_by_search(const char* spec) {
    // Converted to UTF-8 so that the names compare directly with the program's output. A spec that
    // finds nothing gives an empty list.
    std::vector<std::string> names;
    dos_find find;
    for (bool more = drive.dos().search.find_first(spec, find); more;
         more = drive.dos().search.find_next(find))
      names.push_back(drive.dos().code_page.to_utf8(find.name()));
    return names;
  }

  temp_drive drive;
};

TEST_F(TarvolinDir, ListsFilesAndFoldersByDosName) {
  struct row {
    std::vector<std::string> args;
    // Written in code page bytes, unlike the other columns: É is \x90 here and \xc3\x89 in the
    // expected lines.
    const char* search;  // the same folder and pattern for a directory search
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {{},
       "T:\\*.*",
       {"CAF\xc3\x89.TXT      file    caf\xc3\xa9.txt",
        "GAMES         folder  games",
        "LONG~K5H.HTM  file    LongFileName.html",
        "PLAIN.ZIP     file    plain.zip",
        "README.TXT    file    README.TXT",
        "READ~BGH.TXT  file    readme.txt",
        "SUBF~FY3      folder  Sub Folder",
        "XT_DSCP.H     file    xt_DSCP.h",
        "XT_D~O1Y.H    file    xt_dscp.h"}},
      {{"t:\\readme*.*"},
       "T:\\README*.*",
       {"README.TXT    file    README.TXT"}},
      {{"t:\\read*.*"},
       "T:\\READ*.*",
       {"README.TXT    file    README.TXT", "READ~BGH.TXT  file    readme.txt"}},
      {{"T:\\*.H"},
       "T:\\*.H",
       {"XT_DSCP.H     file    xt_DSCP.h", "XT_D~O1Y.H    file    xt_dscp.h"}},
      // Typed in UTF-8, lower case and all, as a configuration line would be.
      {{"t:\\caf\xc3\xa9.txt"}, "T:\\CAF\x90.TXT",
       {"CAF\xc3\x89.TXT      file    caf\xc3\xa9.txt"}},
      {{"--", drive.root() + "/Sub Folder/../plain.zip"}, "T:\\PLAIN.ZIP",
       {"PLAIN.ZIP     file    plain.zip"}},
      {{"T:\\GAMES"}, "T:\\GAMES\\*.*", {}},
  };
  // Each row is checked twice: the whole lines against fixed text, then the file names, order
  // included, against the search.
  for (const row& r : rows) {
    SCOPED_TRACE(r.search);
    const program_result result = list(r.args);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
    const std::vector<std::string> lines = lines_of(result.output);
    EXPECT_EQ(lines, r.lines);
    std::vector<std::string> files;
    // Folders are left out because the search is expected to find files alone. Cutting at the
    // first space works because the DOS names listed here contain none.
    for (const std::string& line : lines)
      if (line.find("  file  ") != std::string::npos)
        files.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(files, found_by_search(r.search));
  }
}

TEST_F(TarvolinDir, TheLongFormAddsTheHostPath) {
  const program_result result = list({"-l", "t:\\plain.zip"});
  EXPECT_EQ(result.status, 0);
  // PLAIN.ZIP has 9 characters, so 3 spaces of padding and the 2 that lead the next column make
  // the 5 seen here.
  EXPECT_EQ(result.output, "PLAIN.ZIP     file    plain.zip  " +
                               fs::path(drive.root()).string() + "/plain.zip\n");
}

// Every name it prints, typed back, lists that one entry.
TEST_F(TarvolinDir, EachPrintedNameTypedBackFindsItsEntry) {
  drive.write_file("two\nlines.txt", "");
  const std::vector<std::string> lines = lines_of(list({}).output);
  // The nine entries of the common tree and the new file. A newline printed raw would make eleven
  // lines, and the loop below would then work on broken ones.
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::string name = line.substr(0, line.find(' '));
    const program_result again = list({"t:\\" + name});
    EXPECT_EQ(again.status, 0) << again.errors;
    // A folder's name typed back lists what is in the folder, not the folder's own line, so only
    // the status is checked for it.
    if (line.find("  folder  ") == std::string::npos) {
      EXPECT_EQ(again.output, line + "\n");
    }
  }
  // No host name can make a line of its own.
  EXPECT_NE(list({}).output.find("  file    two?lines.txt\n"), std::string::npos);
}

TEST_F(TarvolinDir, WhatItCannotListIsAnError) {
  struct row {
    std::vector<std::string> args;
    // Added after the drive setting that list() always passes.
    std::vector<std::string> env;
    std::string message;
  };
  const row rows[] = {
      {{"Q:\\*.*"}, {}, "tarvolin-dir: Q:\\*.*: drive Q: does not exist "
                          "(TARVOLIN_DRIVE_Q is not set)\n"},
      {{"T:\\NOWHERE\\*.*"}, {},
       "tarvolin-dir: T:\\NOWHERE\\*.*: the folder T:\\NOWHERE does not exist\n"},
      {{"t:\\nowhere"}, {}, "tarvolin-dir: t:\\nowhere: there is no such file or folder\n"},
      {{"t:\\*.xyz"}, {}, "tarvolin-dir: t:\\*.xyz: nothing in T:\\ matches *.XYZ\n"},
      {{"t:\\\xd0\x9f.txt"}, {},
       "tarvolin-dir: t:\\\xd0\x9f.txt: code page 437 has no \"\xd0\x9f\"\n"},
      {{"/nowhere/at/all"}, {"TARVOLIN_DRIVE_C="},
       "tarvolin-dir: /nowhere/at/all: it lies under no drive's root"},
      {{}, {"TARVOLIN_CODEPAGE=1252"},
       "tarvolin-dir: TARVOLIN_CODEPAGE is \"1252\": the code page must be 437, 850, "
       "852 or 866\n"},
      {{"a", "b"}, {}, "tarvolin-dir: one path at most\nTry 'tarvolin-dir --help'.\n"},
      {{"-x"}, {}, "tarvolin-dir: unknown option -x\nTry 'tarvolin-dir --help'.\n"},
      {{"--long"}, {}, "tarvolin-dir: unknown or ambiguous option --long\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    const program_result result = list(r.args, r.env);
    EXPECT_EQ(result.status, 1);
    // A failure must leave standard output empty, so that a reader of the listing never takes a
    // message for an entry.
    EXPECT_EQ(result.output, "");
    // Only the start has to match, so a row may leave off the end of its message, as the --long
    // row leaves off the hint.
    EXPECT_EQ(result.errors.rfind(r.message, 0), 0u) << result.errors;
  }
}

TEST_F(TarvolinDir, EachCodePageShowsItsOwnCharacters) {
  drive.write_file("\xc3\x98re.txt", "");        // Ø
  drive.write_file("\xd0\xbf\xd1\x80.txt", "");  // пр
  const std::string output = list({"t:\\*.txt"}, {"TARVOLIN_CODEPAGE=866"}).output;
  // The host name is in small letters, so these capitals can only come from the DOS name column.
  EXPECT_NE(output.find("\xd0\x9f\xd0\xa0.TXT"), std::string::npos) << output;
  // Typed with a small ø and found under Ø: the match ignores case for letters beyond a-z too. The
  // name is 7 characters though 8 bytes in UTF-8, hence 5 spaces of padding and 2 more.
  const std::string in_850 = list({"t:\\\xc3\xb8re.txt"}, {"TARVOLIN_CODEPAGE=850"}).output;
  EXPECT_EQ(in_850, "\xc3\x98RE.TXT       file    \xc3\x98re.txt\n");
}

TEST_F(TarvolinDir, VersionAndAFailedWrite) {
  const program_result version = list({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("tarvolin-dir (TARVOLIN) V1.10\nCopyright", 0), 0u);
  // Built by hand because list() offers no way to set the output handle.
  program_options options{.binary = TARVOLIN_DIR_BINARY,
                          .env = {"TARVOLIN_DRIVE_T=" + drive.root()},
                          .cwd = drive.root()};
  // This device opens normally but fails each write with "no space left", which reaches the error
  // path without filling a disk.
  options.output_handle = open("/dev/full", O_WRONLY);
  ASSERT_GE(options.output_handle, 0);
  const program_result full = run_program({"t:\\*.*"}, options);
  close(options.output_handle);
  // The listing itself succeeded, so the status is 2 and not the 1 of a bad path.
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.errors, "tarvolin-dir: standard output: No space left on device\n");
}

}  // namespace
