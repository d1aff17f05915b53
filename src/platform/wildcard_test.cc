/*
 * Compares dos_wildcard_match with a table of patterns and names under code page 437, then with a
 * Cyrillic pair under 866. The code page has to be loaded first, because letters beyond ASCII are
 * matched through its upper case.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"

namespace {

TEST(DosWildcardMatch, MatchesFieldByField) {
  struct row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const row rows[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.", "README", true},
      {"NEW?.ZIP", "NEW.ZIP", true},
      {"NEW?.ZIP", "NEW1.ZIP", true},
      {"NEW?.ZIP", "NEW12.ZIP", false},
      {"NEW??.ZIP", "NEW1.ZIP", true},
      {"FIL*NAM.*", "FILE.TXT", true},
      {"FIL*NAM.*", "FILENAME", true},
      {"FIL*NAM.*", "FI.TXT", false},
      {"N?W.ZIP", "NEW.ZIP", true},
      {"N?W.ZIP", "NW.ZIP", false},
      {"*.Z?", "A.Z", true},
      {"*.Z?", "A.ZIP", false},
      {"*.?IP", "A.ZIP", true},
      {"*.?IP", "A.IP", false},
      {"*.Z*P", "A.ZXY", true},
      {"????????.???", "ABCDEFGH.XYZ", true},
      {"?", "AB", false},
      {"new.zip", "NEW.ZIP", true},
      {"NEW.ZIP", "new.zip", true},
      {"CAF\xe9.*", "CAF\xc9.TXT", false},
      {"CAF\xe9.*", "CAF\xe9.TXT", true},
      // Letters beyond ASCII through the code page's upper case: é and É.
      {"caf\x82.*", "CAF\x90.TXT", true},
      {"CAF\x90.*", "caf\x82.txt", true},
      {"LONGFILENAME.*", "LONGFILE.TXT", true},
      {"*.ZIP.OLD", "A.ZIP", true},
      {"", "README", false},
      {".*", "README", false},
  };
  dos_code_page page;
  std::string reason;
  ASSERT_TRUE((reason = page.load(437).message()).empty()) << reason;
  for (const row& r : rows) {
    EXPECT_EQ(dos_wildcard_match(r.pattern, r.name, page), r.matches)
        << r.pattern << " against " << r.name;
  }
  // Cyrillic in 866: п and П.
  ASSERT_TRUE((reason = page.load(866).message()).empty()) << reason;
  EXPECT_TRUE(dos_wildcard_match("\xaf*.*", "\x8f\x90.TXT", page));
}

}  // namespace
