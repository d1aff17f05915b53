#include <gtest/gtest.h>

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
      {"LONGFILENAME.*", "LONGFILE.TXT", true},
      {"*.ZIP.OLD", "A.ZIP", true},
      {"", "README", false},
      {".*", "README", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(dos_wildcard_match(r.pattern, r.name), r.matches)
        << r.pattern << " against " << r.name;
  }
}

}  // namespace
