#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dos.h"

namespace {

TEST(IsValidDosName, EightDotThreeWithoutForbiddenBytes) {
  const std::pair<const char*, bool> rows[] = {
      {"README.TXT", true},   {"readme.txt", true},   {"A", true},
      {"ABCDEFGH.XYZ", true}, {"FILE_1-2.$$$", true}, {"\xE9T\xC9.\x80", true},
      {"ABCDEFGHI", false},   {"A.ABCD", false},      {"A.B.C", false},
      {"A.", false},          {".PROFILE", false},    {"", false},
      {"MY FILE", false},     {"TAB\tX", false},      {"DEL\x7F", false},
      {"HOT+COLD", false},    {"A\"B", false},        {"A*B", false},
      {"A,B", false},         {"A:B", false},         {"A;B", false},
      {"A<B", false},         {"A=B", false},         {"A>B", false},
      {"A?B", false},         {"A[B", false},         {"A\\B", false},
      {"A]B", false},         {"A|B", false},
  };
  for (const auto& [name, valid] : rows) {
    EXPECT_EQ(is_valid_dos_name(name), valid) << name;
  }
}

std::string dos_name_alone(const std::string& host_name) {
  return assign_dos_names({host_name})[0];
}

TEST(AssignDosNames, ValidNamesAreUpperCased) {
  EXPECT_EQ(dos_name_alone("readme.txt"), "README.TXT");
  EXPECT_EQ(dos_name_alone("caf\xe9.txt"), "CAF\xe9.TXT");
}

TEST(AssignDosNames, OtherNamesGetVfatStyleAliases) {
  const std::pair<const char*, const char*> rows[] = {
      {"thisisatest", "THISIS~1"},
      {"alain.knaff", "ALAIN~1.KNA"},
      {"hot+cold", "HOT_CO~1"},
      {"LongFileName.html", "LONGFI~1.HTM"},
      {"a.b.c", "AB~1.C"},
      {"some.tar.gz", "SOMETA~1.GZ"},
      {"my file.zip", "MYFILE~1.ZIP"},
      {".profile", "PROFIL~1"},
      {"..two.dots", "TWO~1.DOT"},
      {"ends.", "ENDS~1"},
      {"x[1];y", "X_1__Y~1"},
      {"\xe9t\xe9 long.txt", "\xe9T\xe9LON~1.TXT"},
      {"   ", "_~1"},
  };
  for (const auto& [host_name, alias] : rows) {
    EXPECT_EQ(dos_name_alone(host_name), alias) << host_name;
  }
}

TEST(AssignDosNames, AliasesAvoidRealNamesAndEachOther) {
  std::vector<std::string> host = {"thisisatest", "THISIS~1", "thisisanother",
                                   "this is a test"};
  std::vector<std::string> dos = assign_dos_names(host);
  // In the host names' byte order: "this is a test", "thisisanother",
  // "thisisatest"; the real THISIS~1 keeps its name.
  EXPECT_EQ(dos, (std::vector<std::string>{"THISIS~4", "THISIS~1", "THISIS~3",
                                           "THISIS~2"}));
}

// Of valid names alike but for case, the first in byte order keeps the
// upper-case form; the others are aliased in the same pass as long names.
TEST(AssignDosNames, ValidNamesThatDifferOnlyInCaseGetAliasesButTheFirst) {
  struct row {
    std::vector<std::string> host;
    std::vector<std::string> dos;
  };
  const row rows[] = {
      {{"readme.txt", "README.TXT", "ReadMe.Txt", "readme.text"},
       {"README~2.TXT", "README.TXT", "README~1.TXT", "README~1.TEX"}},
      {{"xt_dscp.h", "xt_DSCP.h"}, {"XT_DSC~1.H", "XT_DSCP.H"}},
      // The alias goes round a real name that holds a "~".
      {{"abc", "ABC~1", "Abc"}, {"ABC~2", "ABC~1", "ABC"}},
      {{"   ", "...", ". ."}, {"_~1", "_~3", "_~2"}},
  };
  for (const row& r : rows) EXPECT_EQ(assign_dos_names(r.host), r.dos);
}

TEST(AssignDosNames, TheTenthAliasShortensTheBase) {
  std::vector<std::string> host;
  for (int i = 11; i >= 0; --i) host.push_back("longname" + std::to_string(i));
  std::vector<std::string> dos = assign_dos_names(host);
  // Byte order: longname0, longname1, longname10, longname11, longname2, ...
  auto alias_of = [&](const std::string& name) {
    return dos[std::find(host.begin(), host.end(), name) - host.begin()];
  };
  EXPECT_EQ(alias_of("longname0"), "LONGNA~1");
  EXPECT_EQ(alias_of("longname11"), "LONGNA~4");
  EXPECT_EQ(alias_of("longname6"), "LONGNA~9");
  EXPECT_EQ(alias_of("longname7"), "LONGN~10");
  EXPECT_EQ(alias_of("longname9"), "LONGN~12");
}

TEST(AssignDosNames, TheSameDirectoryInAnyOrderGetsTheSameAliases) {
  std::vector<std::string> host = {
      "zeta long name",  "Alpha Long Name", "alpha long name.txt",
      "alpha long name", "ALPHAL~1",        "beta.tar.gz"};
  std::vector<std::string> dos = assign_dos_names(host);
  std::vector<std::string> reversed_host(host.rbegin(), host.rend());
  std::vector<std::string> reversed_dos = assign_dos_names(reversed_host);
  std::reverse(reversed_dos.begin(), reversed_dos.end());
  EXPECT_EQ(dos, reversed_dos);
  EXPECT_EQ(dos[1], "ALPHAL~2");
  EXPECT_EQ(dos[2], "ALPHAL~1.TXT");
  EXPECT_EQ(dos[3], "ALPHAL~3");
}

TEST(AssignDosNames, AManyThousandsDirectoryGetsUniqueNames) {
  std::vector<std::string> host;
  for (int i = 0; i < 30000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "collection item %05d.zip", i);
    host.push_back(name);
  }
  host.push_back("COLLEC~7.ZIP");
  std::vector<std::string> dos = assign_dos_names(host);
  std::unordered_set<std::string> distinct(dos.begin(), dos.end());
  EXPECT_EQ(distinct.size(), host.size());
  EXPECT_EQ(dos[0], "COLLEC~1.ZIP");
  // The real COLLEC~7.ZIP sorts first and keeps its name.
  EXPECT_EQ(dos[6], "COLLEC~8.ZIP");
  EXPECT_EQ(dos[8], "COLLE~10.ZIP");
  EXPECT_EQ(dos[29999], "CO~30001.ZIP");
}

}  // namespace
