/*
 * Runs the program on a temporary drive with its arguments given as host paths. The fixture lays
 * out a small area for a run that is to succeed, where DOS paths must stand in the pass line and
 * in the written directory file. The table test gives a path under no drive's root in one argument
 * position after another and expects the run to end with nothing changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helpers.h"
#include "temp_drive.h"

namespace {

// The run works in T:\BBS, as a cron job that changed into the area does.
class HostPathArgument : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.make_dir("BBS");
    drive.drive_map().host_working_dir = drive.host("BBS");
    drive.write_file("CFG/FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.*\n");
    drive.write_file("FILES/GAME.ZIP", "");
    // Both records start unmarked, but only GAME.ZIP has a file, so a pass changes one record and
    // leaves the other.
    drive.write_file("CFG/FILES.FMS", fms_record("GAME.ZIP", ' ') + fms_record("GONE.ZIP", ' '));
  }

  temp_drive drive;
};

TEST_F(HostPathArgument, NamesTheDosPathOnTheDriveThatHoldsIt) {
  // The three paths hold "..", "." and a doubled slash, so they match only once those are
  // resolved: this one comes to T:\CFG\FILES.CFG.
  const std::string config = drive.host("BBS/../CFG/./FILES.CFG");
  const std::string fms = drive.host("CFG/FILES.FMS");
  const std::string macro = drive.host("BBS//OFF.MAC");
  EXPECT_EQ(run_on_drive(drive, {config.c_str(), fms.c_str(), "10", macro.c_str()}), 0);

  const std::string console = drive.console_output();
  // Shown as given; the pass and its entry by their DOS paths.
  EXPECT_NE(console.find("Reading config file " + config + "...\r\n"), std::string::npos)
      << console;
  EXPECT_NE(console.find("Getting offline files in T:\\CFG\\FILES.FMS... "
                         "File deleted:  GONE.ZIP    \r\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(drive.read_file("CFG/FILES.FMS"),
            fms_record("GAME.ZIP", ' ') + fms_record("GONE.ZIP", '*'));
  EXPECT_NE(drive.read_file("OUT.DIR").find("M! T:\\BBS\\OFF.MAC"), std::string::npos);
}

TEST(HostPathArguments, OneUnderNoDrivesRootStopsBeforeTheBanner) {
  struct row {
    const char* title;
    std::vector<const char*> args;
    const char* shown;
  };
  // T: is the only drive here.
  const row rows[] = {
      {"configuration", {"/srv/files.cfg"}, "/srv/files.cfg"},
      {"FMS file", {"FILES.CFG", "/srv/files.fms", "10", "OFF.MAC"}, "/srv/files.fms"},
      {"macro file", {"FILES.CFG", "FILES.FMS", "10", "/srv/off.mac"}, "/srv/off.mac"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\n");
    drive.write_file("FILES.FMS", fms_record("GONE.ZIP", ' '));
    EXPECT_EQ(run_on_drive(drive, r.args), 1);
    EXPECT_EQ(drive.console_output(),
              "Cannot use " + std::string(r.shown) +
                  ": it lies under no drive's root (set TARVOLIN_DRIVE_C or the "
                  "variable of another drive to a folder above it)\r\n");
    // GONE.ZIP has no file, so any pass would have marked it '*'.
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms_record("GONE.ZIP", ' '));
    EXPECT_FALSE(drive.exists("OUT.IDX"));
  }
}

}  // namespace
