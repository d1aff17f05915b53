/*
 * Checks how a DOS path becomes a full one, with drives mapped onto folders of a temporary host
 * directory. FullPath keeps one layout and runs tables of paths through expect. CurrentDirectory
 * leaves the drive map to its tests, which set it before asking for a path, to show where a
 * relative path starts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

// Marks a row whose path must be refused; an expected text is never null, so comparing pointers is
// enough.
constexpr const char* fails = nullptr;

// Drive T: with current directory \A\B, drive U: inside it at its root,
// and no drive C: or Q:.
class FullPath : public ::testing::Test {
 protected:
  FullPath() {
    drive.make_dir("A/B");
    drive.make_dir("u");
    drive.drive_map().host_root['U' - 'A'] = drive.host("u");
    drive.drive_map().host_working_dir = drive.host("A/B");
  }

  void expect(const char* path, const char* expected) {
    // full_path assigns its result only at the very end, so a refused path must leave this text
    // standing.
    std::string full = "unchanged";
    bool formed = drive.dos().drives.full_path(path, full).ok();
    if (expected == fails) {
      EXPECT_FALSE(formed) << path << " gave " << full;
      EXPECT_EQ(full, "unchanged") << path;
    } else {
      EXPECT_TRUE(formed) << path;
      EXPECT_EQ(full, expected) << path;
    }
  }

  temp_drive drive;
};

// A rooted path needs no existing drive, so Q:\*.* forms while Q:X, which needs a current
// directory, fails. The drive letter is upper-cased, but the steps keep their case.
TEST_F(FullPath, ResolvesAgainstTheRightCurrentDirectory) {
  const std::pair<const char*, const char*> rows[] = {
      {"X.TXT", "T:\\A\\B\\X.TXT"},
      {"T:X.TXT", "T:\\A\\B\\X.TXT"},
      {"t:x.txt", "T:\\A\\B\\x.txt"},
      {"T:", "T:\\A\\B"},
      {"\\X.TXT", "T:\\X.TXT"},
      {"U:X", "U:\\X"},
      {"u:\\files\\*.zip", "U:\\files\\*.zip"},
      {"Sub\\?ew*.Zip", "T:\\A\\B\\Sub\\?ew*.Zip"},
      {"Q:\\*.*", "Q:\\*.*"},
      {"Q:X", fails},
      {"Q:", fails},
      {"", fails},
  };
  for (const auto& [path, expected] : rows) expect(path, expected);
}

// Dots act on the current directory's steps too: X\..\..\..\.. goes from A, B, X to A, B, then A,
// then nothing, and the fourth climb fails.
TEST_F(FullPath, NormalisesSeparatorsAndDots) {
  const std::pair<const char*, const char*> rows[] = {
      {"/A/./B/../C", "T:\\A\\C"},
      {"T:/X/Y/", "T:\\X\\Y"},
      {"T:\\", "T:\\"},
      {"T:/", "T:\\"},
      {"\\\\X\\\\\\Y", "T:\\X\\Y"},
      {".", "T:\\A\\B"},
      {"..", "T:\\A"},
      {"..\\..\\X", "T:\\X"},
      {"..\\..\\..\\X", fails},
      {"T:\\..", fails},
      {"U:..", fails},
      {"X\\..\\..\\..\\..", fails},
      {"Q:\\A\\..\\..", fails},
  };
  for (const auto& [path, expected] : rows) expect(path, expected);
}

// A colon in second place makes whatever stands before it the drive; [ follows Z in ASCII, so it
// tests the range's edge.
TEST_F(FullPath, DriveCharacterMustBeALetter) {
  for (const char* path : {" :\\*.*", "::\\*.*", "1:\\X", "[:\\X"}) {
    expect(path, fails);
  }
}

TEST_F(FullPath, HoldsAtMost259Characters) {
  // The root's 3 characters and 256 of name make 259, the longest accepted; one more N gives 260.
  std::string longest = "T:\\" + std::string(256, 'N');
  std::string too_long = longest + "N";
  expect(longest.c_str(), longest.c_str());
  expect(too_long.c_str(), fails);
  // Only the result counts, not the text that was given.
  std::string shrinking = too_long + "\\..";
  // The step of 257 characters is dropped by the .. before the length is measured.
  expect(shrinking.c_str(), "T:\\");
}

class CurrentDirectory : public ::testing::Test {
 protected:
  std::string full(const char* path) {
    std::string result;
    return drive.dos().drives.full_path(path, result).ok() ? result : "(fails)";
  }

  temp_drive drive;
};

TEST_F(CurrentDirectory, StepsShowAsTheirDosNames) {
  drive.make_dir("bbs/Long Folder Name");
  drive.write_file("bbs/Long Folder Name/list.txt", "found\n");
  drive.drive_map().host_working_dir = drive.host("bbs/Long Folder Name");
  EXPECT_EQ(full("X"), "T:\\BBS\\LONG~OMO\\X");
  // The relative path leads back to the host file through the alias.
  EXPECT_EQ(drive.first_line("list.txt"), "found\n");
}

TEST_F(CurrentDirectory, TheDriveRootGivesTheRoot) {
  EXPECT_EQ(full("X"), "T:\\X");
}

// The working directory lies below C:'s root too, yet D: alone takes its folder from it; C:X
// starts at the root.
TEST_F(CurrentDirectory, TheDeepestOfNestedRootsWins) {
  drive.make_dir("inner/deeper");
  drive.drive_map().host_root['C' - 'A'] = drive.host("");
  drive.drive_map().host_root['D' - 'A'] = drive.host("inner");
  drive.drive_map().host_working_dir = drive.host("inner/deeper");
  EXPECT_EQ(full("X"), "D:\\DEEPER\\X");
  EXPECT_EQ(full("C:X"), "C:\\X");
  EXPECT_EQ(full("T:X"), "T:\\X");
}

// The root is given through a link and the working directory by its real path, so comparing the
// texts alone would lose SUB.
TEST_F(CurrentDirectory, RootsAndWorkingDirectoryAreComparedCanonically) {
  drive.make_dir("real/sub");
  std::filesystem::create_directory_symlink(drive.host("real"),
                                            drive.host("link"));
  drive.drive_map().host_root['T' - 'A'] = drive.host("link");
  drive.drive_map().host_working_dir = drive.host("real/sub");
  EXPECT_EQ(full("X"), "T:\\SUB\\X");
}

// Outside every root, C: is the current drive when it exists, else the
// first drive in letter order; its current folder is its root.
TEST_F(CurrentDirectory, OutsideEveryRootCOrTheFirstDriveIsCurrent) {
  struct row {
    char other;  // the second drive beside T:
    const char* expected;
  };
  const row rows[] = {{'C', "C:\\X"}, {'U', "T:\\X"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.other);
    temp_drive outside;
    outside.make_dir("o");
    outside.make_dir("t");
    outside.drive_map().host_root['T' - 'A'] = outside.host("t");
    outside.drive_map().host_root[r.other - 'A'] = outside.host("o");
    // The parent of both roots lies below neither, so neither drive takes its folder from it.
    outside.drive_map().host_working_dir = outside.host("");
    std::string result;
    EXPECT_TRUE(outside.dos().drives.full_path("X", result).ok());
    EXPECT_EQ(result, r.expected);
    EXPECT_TRUE(outside.dos().drives.full_path("\\X", result).ok());
    EXPECT_EQ(result, r.expected);
  }
}

// With no current drive, \X has no letter to take, and T:X has no current directory to start from;
// T:\X needs neither.
TEST_F(CurrentDirectory, WithNoDriveOnlyPathsWithADriveAndRootForm) {
  drive.drive_map().host_root['T' - 'A'].clear();
  EXPECT_EQ(full("X"), "(fails)");
  EXPECT_EQ(full("\\X"), "(fails)");
  EXPECT_EQ(full("T:X"), "(fails)");
  EXPECT_EQ(full("T:\\X"), "T:\\X");
}

TEST_F(CurrentDirectory, TheProcessWorkingDirectoryIsUsedWhenNoneIsGiven) {
  drive.make_dir("here");
  drive.drive_map().host_working_dir.clear();
  std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir(drive.host("here").c_str()), 0);
  std::string result = full("X");
  // Goes back before the result is checked, so a wrong result cannot leave later tests in this
  // folder.
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(result, "T:\\HERE\\X");
}

}  // namespace
