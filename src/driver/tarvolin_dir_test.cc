// tarvolin-dir shows a folder as a run sees it: every file line is a name
// that a directory search of the same folder finds.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TarvolinDir : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LongFileName.html", "README.TXT", "readme.txt",
                             "xt_DSCP.h", "xt_dscp.h", ".hidden", "plain.zip"})
      drive.write_file(name, name);
    drive.make_dir("Sub Folder");
    drive.make_dir("games");
  }

  program_result list(const std::vector<std::string>& args) {
    return run_program(args, {.binary = TARVOLIN_DIR_BINARY,
                              .env = {"TARVOLIN_DRIVE_T=" + drive.root()},
                              .cwd = drive.root()});
  }

  // The DOS names a scan of `spec` collects, in its order.
  std::vector<std::string> found_by_search(const char* spec) {
    std::vector<std::string> names;
    dos_find find;
    for (bool more = drive.dos().find_first(spec, dos_attribute_ordinary, find);
         more; more = drive.dos().find_next(find))
      names.push_back(find.name);
    return names;
  }

  temp_drive drive;
};

TEST_F(TarvolinDir, ListsFilesAndFoldersByDosName) {
  struct row {
    std::vector<std::string> args;
    const char* search;  // the same folder and pattern for a directory search
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {{},
       "T:\\*.*",
       {"GAMES         folder  games",
        "LONGFI~1.HTM  file    LongFileName.html",
        "PLAIN.ZIP     file    plain.zip",
        "README.TXT    file    README.TXT",
        "README~1.TXT  file    readme.txt",
        "SUBFOL~1      folder  Sub Folder",
        "XT_DSCP.H     file    xt_DSCP.h",
        "XT_DSC~1.H    file    xt_dscp.h"}},
      {{"t:\\readme*.*"},
       "T:\\README*.*",
       {"README.TXT    file    README.TXT", "README~1.TXT  file    readme.txt"}},
      {{"T:\\*.H"},
       "T:\\*.H",
       {"XT_DSCP.H     file    xt_DSCP.h", "XT_DSC~1.H    file    xt_dscp.h"}},
      {{"T:\\GAMES"}, "T:\\GAMES\\*.*", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.search);
    const program_result result = list(r.args);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
    const std::vector<std::string> lines = lines_of(result.output);
    EXPECT_EQ(lines, r.lines);
    std::vector<std::string> files;
    for (const std::string& line : lines)
      if (line.find("  file  ") != std::string::npos)
        files.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(files, found_by_search(r.search));
  }
}

TEST_F(TarvolinDir, TheLongFormAddsTheHostPath) {
  const program_result result = list({"-l", "t:\\plain.zip"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "PLAIN.ZIP     file    plain.zip  " +
                               fs::path(drive.root()).string() + "/plain.zip\n");
}

TEST_F(TarvolinDir, AMissingDriveOrFolderIsAnError) {
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const row rows[] = {
      {{"Q:\\*.*"}, "tarvolin-dir: Q:\\*.*: drive Q: does not exist "
                    "(TARVOLIN_DRIVE_Q is not set)\n"},
      {{"T:\\NOWHERE\\*.*"},
       "tarvolin-dir: T:\\NOWHERE\\*.*: the folder T:\\NOWHERE does not exist\n"},
      {{"a", "b"}, "Usage: tarvolin-dir"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0]);
    const program_result result = list(r.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind(r.message, 0), 0u) << result.errors;
  }
}

}  // namespace
