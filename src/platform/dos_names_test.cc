#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

dos_code_page page_of(int number) {
  dos_code_page page;
  const dos_status loaded = page.load(number);
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  return page;
}

std::vector<std::string> names_in(int code_page, const std::vector<std::string>& host) {
  return assign_dos_names(host, page_of(code_page));
}

// This release's DOS names. Users store them (FMS records, configuration
// lines), so a row that changes is a format change, for the CHANGELOG.
TEST(AssignDosNames, TheNamesOfThisRelease) {
  struct row {
    int code_page;
    std::vector<std::string> host;
    std::vector<std::string> dos;
  };
  const row rows[] = {
      {437, {"thisisatest"}, {"THIS~3SK"}},
      {437, {"alain.knaff"}, {"ALAI~D72.KNA"}},
      {437, {"LongFileName.html"}, {"LONG~K5H.HTM"}},
      {437, {"my file.zip"}, {"MYFI~4IQ.ZIP"}},
      {437, {"a.b.c"}, {"AB~L8F.C"}},
      {437, {"x y"}, {"XY~104"}},
      {437, {"README.TXT", "readme.txt"}, {"README.TXT", "READ~BGH.TXT"}},
      {437, {"xt_DSCP.h", "xt_dscp.h"}, {"XT_DSCP.H", "XT_D~O1Y.H"}},
      {437, {"   "}, {"_~8D3"}},
      {437, {"some.tar.gz"}, {"SOME~QCJ.GZ"}},
      // The same code: the one later in byte order steps on.
      {437, {"report-186.txt", "report-168.txt"}, {"REPO~PUI.TXT", "REPO~PUH.TXT"}},
      {437, {"caf\xc3\xa9.txt"}, {"CAF\x90.TXT"}},
      // Composed and decomposed: one DOS form, which the first keeps.
      {437, {"cafe\xcc\x81.txt", "caf\xc3\xa9.txt"}, {"CAF\x90.TXT", "CAF\x90~VF3.TXT"}},
      {437, {"abcde\xc3\xa9""fgh.txt"}, {"ABCD~LXN.TXT"}},
      {437, {"stra\xc3\x9f""e"}, {"STRA\xe1""E"}},
      {437, {"\xc3\xbf.txt"}, {"\x98.TXT"}},
      // Not UTF-8: read as Latin-1.
      {437, {"caf\xe9.txt"}, {"CAF\x90.TXT"}},
      // Lossy, so aliased.
      {437, {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"}, {"____~NTL.TXT"}},
      {866, {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"}, {"\x8f\x90\x88\x82\x85\x92.TXT"}},
      {850, {"\xc3\x98re.txt"}, {"\x9dRE.TXT"}},
      {437, {"\xc3\x98re.txt"}, {"_RE~OK5.TXT"}},
      {852, {"\xc5\x82\xc3\xb3""d\xc5\xba.txt"}, {"\x9d\xe0""D\x8d.TXT"}},
      {437,
       {"con", "nul.txt", "aux.h", "com1.zip", "lpt9", "clock$", "prn.", "com0", "LPT10"},
       {"CON~R9N", "NUL~UBA.TXT", "AUX~CXZ.H", "COM1~AQ8.ZIP", "LPT9~1MQ", "CLOC~ZI3",
        "PRN~3MN", "COM0", "LPT10"}},
      {437,
       {".profile", "..two.dots", "ends.", "x[1];y", "hot+cold"},
       // Hidden names take no alias.
       {"", "", "ENDS~QLR", "X_1_~2ZE", "HOT_~MT3"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.host[0]);
    EXPECT_EQ(names_in(r.code_page, r.host), r.dos);
  }
}

// A name's alias is its own: names that come and go beside it, before it
// in byte order too, leave it as it is.
TEST(AssignDosNames, NamesAddedOrRemovedBesideAFileLeaveItsAlias) {
  const std::vector<std::string> before = {"setup-program-1.2.zip", "setup-program-1.3.zip",
                                           "LongFileName.html", "README.TXT"};
  const std::vector<std::string> names = names_in(437, before);
  const std::vector<std::vector<std::string>> changes = {
      {"setup-program-1.1.zip"},
      {"setup-program-1.0.zip", "setup-program-1.4.zip", "aaaa long name", "readme.txt"},
      {"Longer File Name.html", "longfilename.htm"},
  };
  for (const std::vector<std::string>& added : changes) {
    SCOPED_TRACE(added[0]);
    std::vector<std::string> host = added;
    host.insert(host.end(), before.begin(), before.end());
    const std::vector<std::string> after = names_in(437, host);
    EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()), names);
  }
  // And with a name taken away.
  const std::vector<std::string> fewer = names_in(437, {before[1], before[2], before[3]});
  EXPECT_EQ(fewer, std::vector<std::string>(names.begin() + 1, names.end()));
}

// A real 8.3 name that looks like an alias is kept; the alias steps past it.
TEST(AssignDosNames, AnAliasStepsPastARealNameInTheWay) {
  EXPECT_EQ(names_in(437, {"thisisatest", "THIS~3SK", "this~3sl"}),
            (std::vector<std::string>{"THIS~3SM", "THIS~3SK", "THIS~3SL"}));
}

TEST(AssignDosNames, TheSameDirectoryInAnyOrderGetsTheSameNames) {
  std::vector<std::string> host = {
      "zeta long name",  "Alpha Long Name", "alpha long name.txt", "alpha long name",
      "ALPH~8UQ",        "beta.tar.gz",     "report-168.txt",      "report-186.txt",
      "cafe\xcc\x81.txt", "caf\xc3\xa9.txt"};
  std::vector<std::string> dos = names_in(437, host);
  std::vector<std::string> reversed_host(host.rbegin(), host.rend());
  std::vector<std::string> reversed_dos = names_in(437, reversed_host);
  std::reverse(reversed_dos.begin(), reversed_dos.end());
  EXPECT_EQ(dos, reversed_dos);
}

TEST(AssignDosNames, AManyThousandsDirectoryGetsUniqueNames) {
  std::vector<std::string> host;
  for (int i = 0; i < 30000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "collection item %05d.zip", i);
    host.push_back(name);
  }
  std::vector<std::string> dos = names_in(437, host);
  std::unordered_set<std::string> distinct(dos.begin(), dos.end());
  EXPECT_EQ(distinct.size(), host.size());
  for (const std::string& name : dos) EXPECT_TRUE(name.starts_with("COLL~")) << name;
}

// The plain rule: in byte order of the host names, each alias steps on by
// one from its name's own code (the alias the name has alone) until free.
std::vector<std::string> stepped_aliases(const std::vector<std::string>& host) {
  static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<size_t> order(host.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host[a] < host[b]; });
  std::unordered_set<std::string> taken;
  for (const std::string& name : host) {
    if (name.find('~') != std::string::npos) taken.insert(names_in(437, {name})[0]);
  }
  std::vector<std::string> result(host.size());
  for (size_t i : order) {
    const std::string alone = names_in(437, {host[i]})[0];
    const size_t tilde = alone.find('~');
    if (host[i].find('~') != std::string::npos) {
      result[i] = alone;
      continue;
    }
    const int own = static_cast<int>(std::strtol(alone.substr(tilde + 1, 3).c_str(), nullptr, 36));
    for (int step = 0; step < 46656; ++step) {
      const int code = (own + step) % 46656;
      const std::string alias = alone.substr(0, tilde + 1) + digits[code / 1296] +
                                digits[code / 36 % 36] + digits[code % 36] +
                                alone.substr(tilde + 4);
      if (taken.insert(alias).second) {
        result[i] = alias;
        break;
      }
    }
  }
  return result;
}

// Thousands of names of one stem, and real names in the way: the names
// are those of stepping on by one, each found at the same cost.
TEST(AssignDosNames, ManyNamesOfOneStemStepAsOneByOne) {
  std::vector<std::string> host;
  for (int i = 0; i < 3000; ++i) host.push_back("many names " + std::to_string(i) + ".txt");
  for (const char* in_the_way : {"MANY~000.TXT", "MANY~ZZZ.TXT", "many~1ab.txt"})
    host.push_back(in_the_way);
  EXPECT_EQ(names_in(437, host), stepped_aliases(host));
}

// A stem has 46,656 codes: the names past them get none, and every other
// name keeps one of its own.
TEST(AssignDosNames, AStemWithEveryCodeTakenGivesNoFurtherName) {
  std::vector<std::string> host;
  for (int i = 0; i < 50000; ++i) host.push_back("same stem " + std::to_string(i) + ".txt");
  const std::vector<std::string> dos = names_in(437, host);
  std::unordered_set<std::string> distinct;
  size_t unnamed = 0;
  for (const std::string& name : dos) {
    if (name.empty()) ++unnamed;
    else distinct.insert(name);
  }
  EXPECT_EQ(distinct.size(), 46656u);
  EXPECT_EQ(unnamed, 50000u - 46656u);
}

TEST(CodePage, ConvertsToUtf8AndBack) {
  struct row {
    int code_page;
    std::string dos;
    std::string utf8;
  };
  const row rows[] = {
      {437, "CAF\x90.TXT", "CAF\xc3\x89.TXT"},
      {850, "\x9dRE", "\xc3\x98RE"},
      {866, "\x8f\x90\x88", "\xd0\x9f\xd0\xa0\xd0\x98"},
      {852, "\x9d", "\xc5\x81"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code_page);
    const dos_code_page page = page_of(r.code_page);
    EXPECT_EQ(page.to_utf8(r.dos), r.utf8);
    std::string back;
    const dos_status read = page.from_utf8(r.utf8, back);
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(back, r.dos);
  }
  std::string text;
  EXPECT_EQ(page_of(437).from_utf8("\xd0\x9f", text).message(),
            "code page 437 has no \"\xd0\x9f\"");
  EXPECT_TRUE(page_of(437).from_utf8("\xff", text).is(dos_status::kind::invalid));
  dos_code_page page;
  EXPECT_EQ(page.load(1252).message(), "the code page must be 437, 850, 852 or 866");
}

TEST(CodePage, UpperCaseThroughThePage) {
  const dos_code_page page = page_of(437);
  EXPECT_EQ(page.upper('a'), 'A');
  EXPECT_EQ(page.upper('\x82'), '\x90');  // é to É
  EXPECT_EQ(page.upper('\xe1'), '\xe1');  // ß has no simple upper case
  EXPECT_EQ(page.upper('\x98'), '\x98');  // ÿ: Ÿ is not in the page
  EXPECT_EQ(page_of(866).upper('\xaf'), '\x8f');  // п to П
}

}  // namespace
