/*
 * Runs the in-place text helpers on the writable, NUL-terminated buffers of std::string.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StripNewline, RemovesOneTrailingNewline) {
  struct row {
    std::string in, out;
  };
  for (const row& r : {row{"ABC\n", "ABC"}, row{"\n", ""}, row{"ABC", "ABC"},
                       row{"", ""}, row{"A\n\n", "A\n"}, row{"A\nB", "A\nB"}}) {
    std::string text = r.in;
    EXPECT_EQ(strip_newline(text.data()), r.out) << r.in;
  }
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  // "`" and "{" are the neighbours of "a" and "z" in ASCII, so a range one too wide would show
  // here.
  std::string text = "abz{}`@AZ09\xe4\x81-x";
  EXPECT_EQ(std::string(upper_case(text.data())), "ABZ{}`@AZ09\xe4\x81-X");
}

}  // namespace
