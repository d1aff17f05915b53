#include <gtest/gtest.h>
#include <time.h>

#include <ctime>
#include <string>

#include "platform/clock.h"

namespace {

// As the C library gives the same second.
std::string library_text(time_t when) {
  tm parts;
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The precise clock: time() reads a coarser one, which may lag a tick.
time_t now() {
  timespec at;
  clock_gettime(CLOCK_REALTIME, &at);
  return at.tv_sec;
}

TEST(Clock, TheTimeOfDayIsTheLibrarysUtcText) {
  for (int tries = 0; tries < 5; ++tries) {
    const time_t before = now();
    const std::string text = dos_utc_time_text();
    if (now() != before) continue;  // a second went by in between
    EXPECT_EQ(text, library_text(before));
    return;
  }
  FAIL() << "the clock never kept still for the test";
}

}  // namespace
