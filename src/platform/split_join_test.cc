/*
 * Pins down how a path falls into parts, that a split and a join lose nothing, and where a join
 * adds a separator or a dot.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"

namespace {

TEST(SplitPath, GivesDriveDirectoryBaseAndExtension) {
  struct row {
    const char* path;
    dos_path_parts parts;
  };
  // The edges: a drive without a backslash has an empty directory, only the last dot of A.B.C
  // splits, and a root has no name.
  const row rows[] = {
      {"C:\\BBS\\FILES.IDX", {"C:", "\\BBS\\", "FILES", ".IDX"}},
      {"D:NAMES.LST", {"D:", "", "NAMES", ".LST"}},
      {"C:\\BBS.DAT\\LIST", {"C:", "\\BBS.DAT\\", "LIST", ""}},
      {"A.B.C", {"", "", "A.B", ".C"}},
      {"DIR/SUB/X.Y", {"", "DIR/SUB/", "X", ".Y"}},
      {"T:\\", {"T:", "\\", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const row& r : rows) {
    dos_path_parts parts;
    split_path(r.path, parts);
    // Puts the row's path into a failure message, as the checks read the same for every row.
    SCOPED_TRACE(r.path);
    EXPECT_EQ(parts.drive, r.parts.drive);
    EXPECT_EQ(parts.directory, r.parts.directory);
    EXPECT_EQ(parts.base_name, r.parts.base_name);
    EXPECT_EQ(parts.extension, r.parts.extension);
  }
}

TEST(SplitJoin, JoiningTheSplitGivesThePathBack) {
  for (const char* path : {"C:\\BBS\\FILES.IDX", "D:NAMES.LST", "A.B.C",
                           "\\ROOT", "C:/UNIX/STYLE.TXT", "C:\\", "X:", ""}) {
    dos_path_parts parts;
    split_path(path, parts);
    EXPECT_EQ(join_path(parts), path);
  }
}

TEST(JoinPath, AddsSeparatorAndDotOnlyWhereMissing) {
  EXPECT_EQ(join_path({"C:", "\\BBS", "FILES", "IDX"}), "C:\\BBS\\FILES.IDX");
  EXPECT_EQ(join_path({"C:", "\\BBS\\", "FILES", ".IDX"}),
            "C:\\BBS\\FILES.IDX");
  // A forward slash counts as a separator, so no backslash follows it.
  EXPECT_EQ(join_path({"", "DIR/", "X", ""}), "DIR/X");
  EXPECT_EQ(join_path({"", "", "X", ""}), "X");
}

}  // namespace
