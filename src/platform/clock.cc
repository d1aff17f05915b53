// The time of day and a clock for durations, for a run's report.

#include <time.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/clock.h"

int64_t dos_clock_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string dos_utc_time_text() {
  const time_t now = time(nullptr);
  tm parts;
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}
