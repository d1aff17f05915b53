/*
 * Sets environment variables, lets read_drive_map turn them into a drive map, and checks the
 * roots, code page and namings it holds or the message that names the bad variable. The drive
 * variables are process-wide, so a fixture saves and clears them before each of its tests and
 * restores them afterwards. One test goes a step further and starts the DOS services from the map
 * to find a file through it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "temp_drive.h"

namespace {

// Clears every drive variable for the test and puts them back afterwards.
class ReadDriveMap : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 26; ++i) {
      // The value is copied before unsetenv, after which the pointer may no longer be used.
      const char* value = getenv(variable(i).c_str());
      if (value) saved[i] = value;
      unsetenv(variable(i).c_str());
    }
  }

  void TearDown() override {
    for (int i = 0; i < 26; ++i) {
      if (saved[i])
        setenv(variable(i).c_str(), saved[i]->c_str(), 1);
      else
        unsetenv(variable(i).c_str());
    }
  }

  static std::string variable(int drive) {
    return std::string("TARVOLIN_DRIVE_") + static_cast<char>('A' + drive);
  }

  // No value means that the variable was unset, which differs from an empty text: unset C: is "/",
  // while an empty C: is no drive at all.
  std::optional<std::string> saved[26];
  dos_drive_map map;
  std::string message;
  temp_drive drive;
};

TEST_F(ReadDriveMap, WithNothingSetOnlyCIsTheHostRoot) {
  ASSERT_TRUE((message = read_drive_map(map).message()).empty());
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(map.host_root[i], i == 'C' - 'A' ? "/" : "") << variable(i);
  }
}

TEST_F(ReadDriveMap, VariablesAddReplaceAndRemoveDrives) {
  drive.make_dir("cd");
  setenv("TARVOLIN_DRIVE_D", drive.host("cd").c_str(), 1);
  setenv("TARVOLIN_DRIVE_C", drive.root().c_str(), 1);
  setenv("TARVOLIN_DRIVE_Z", "", 1);
  // Environment names are case-sensitive on the host, so this one must not make a drive E:. The
  // fixture knows only the upper-case names, so the test unsets it itself.
  setenv("tarvolin_drive_e", drive.root().c_str(), 1);
  ASSERT_TRUE((message = read_drive_map(map).message()).empty());
  unsetenv("tarvolin_drive_e");
  EXPECT_EQ(map.host_root['C' - 'A'], drive.root());
  EXPECT_EQ(map.host_root['D' - 'A'], drive.host("cd"));
  EXPECT_EQ(map.host_root['E' - 'A'], "");
  EXPECT_EQ(map.host_root['Z' - 'A'], "");
}

TEST_F(ReadDriveMap, AnEmptyCRemovesDriveC) {
  setenv("TARVOLIN_DRIVE_C", "", 1);
  ASSERT_TRUE((message = read_drive_map(map).message()).empty());
  EXPECT_EQ(map.host_root['C' - 'A'], "");
}

TEST_F(ReadDriveMap, AVariableNamingNoDirectoryIsAnError) {
  drive.write_file("plain.txt", "x");
  // A path that does not exist and one that leads to a plain file give the same message.
  const std::string rows[] = {"/nonexistent/x", drive.host("plain.txt")};
  for (const std::string& value : rows) {
    setenv("TARVOLIN_DRIVE_D", value.c_str(), 1);
    EXPECT_FALSE((message = read_drive_map(map).message()).empty());
    EXPECT_EQ(message, "TARVOLIN_DRIVE_D is \"" + value +
                           "\", which is not an existing directory");
  }
}

TEST_F(ReadDriveMap, TheMapStartsDrivesThatFindTheirFiles) {
  drive.write_file("cd/GAME.ZIP", "x");
  setenv("TARVOLIN_DRIVE_D", drive.host("cd").c_str(), 1);
  ASSERT_TRUE((message = read_drive_map(map).message()).empty());
  dos_services dos(map);
  // The lower-case drive letter and pattern must still find the upper-case file in the mapped
  // folder.
  dos_find find;
  ASSERT_TRUE(dos.search.find_first("d:\\*.zip", find));
  EXPECT_STREQ(find.name(), "GAME.ZIP");
}

TEST_F(ReadDriveMap, TheCodePageIsOneOfFour) {
  struct row {
    const char* value;  // null: unset
    bool accepted;
    int code_page;
  };
  // "1252" is a number but no page that can be loaded. "cp850" and " 850" hold something other
  // than digits. "0437" is all digits, but 437 written back is not the same text, so it is refused
  // too.
  const row rows[] = {
      {nullptr, true, 437}, {"", true, 437},     {"437", true, 437},
      {"850", true, 850},   {"852", true, 852},  {"866", true, 866},
      {"1252", false, 0},   {"cp850", false, 0}, {" 850", false, 0},
      {"0437", false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "(unset)");
    if (r.value)
      setenv("TARVOLIN_CODEPAGE", r.value, 1);
    else
      unsetenv("TARVOLIN_CODEPAGE");
    // A fresh map for each row, so that a page loaded earlier cannot pass for this row's result.
    dos_drive_map read;
    EXPECT_EQ((message = read_drive_map(read).message()).empty(), r.accepted);
    if (r.accepted) {
      EXPECT_EQ(read.code_page.number(), r.code_page);
    } else {
      EXPECT_EQ(message, "TARVOLIN_CODEPAGE is \"" + std::string(r.value) +
                             "\": the code page must be 437, 850, 852 or 866");
    }
  }
  // The fixture restores drive variables only, so this one is cleared here.
  unsetenv("TARVOLIN_CODEPAGE");
}

}  // namespace

namespace {

// A drive's own naming variable, else the one for every drive; a naming
// not known stops the run before it starts, naming the variable.
TEST(ReadNamings, EachDriveTakesItsOwnVariableElseTheCommonOne) {
  struct row {
    const char* common;
    const char* own_d;
    bool ok;
    dos_layer c;
    dos_layer d;
    std::string message;
  };
  // A common value reaches every drive without its own variable, and D: overrides it in the third
  // row. Names must match exactly: "dosemu" lacks its 2 and "Samba" has a capital. The message
  // blames the variable the value came from, so a valid common naming does not hide a bad one for
  // D:. In the failing rows the layers are placeholders that are not compared.
  const row rows[] = {
      {nullptr, nullptr, true, dos_layer::tarvolin, dos_layer::tarvolin, ""},
      {"samba", nullptr, true, dos_layer::samba, dos_layer::samba, ""},
      {"samba", "dosbox", true, dos_layer::samba, dos_layer::dosbox, ""},
      {"dosemu", nullptr, false, dos_layer::tarvolin, dos_layer::tarvolin,
       "TARVOLIN_NAMES is \"dosemu\": the naming must be samba, samba:prefix=N (N from 1 to "
       "6), dosemu2, dosbox or tarvolin"},
      {"samba", "Samba", false, dos_layer::tarvolin, dos_layer::tarvolin,
       "TARVOLIN_NAMES_D is \"Samba\": the naming must be samba, samba:prefix=N (N from 1 to "
       "6), dosemu2, dosbox or tarvolin"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.common ? r.common : "-") + " " + (r.own_d ? r.own_d : "-"));
    r.common ? setenv("TARVOLIN_NAMES", r.common, 1) : unsetenv("TARVOLIN_NAMES");
    r.own_d ? setenv("TARVOLIN_NAMES_D", r.own_d, 1) : unsetenv("TARVOLIN_NAMES_D");
    dos_drive_map map;
    std::string message;
    EXPECT_EQ((message = read_drive_map(map).message()).empty(), r.ok);
    EXPECT_EQ(message, r.message);
    if (r.ok) {
      EXPECT_EQ(map.naming['C' - 'A'].layer, r.c);
      EXPECT_EQ(map.naming['D' - 'A'].layer, r.d);
    }
  }
  unsetenv("TARVOLIN_NAMES");
  unsetenv("TARVOLIN_NAMES_D");
}

}  // namespace
