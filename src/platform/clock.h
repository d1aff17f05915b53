#pragma once

#include <cstdint>
#include <string>

// A clock for durations, in milliseconds, and the time of day in UTC as
// ISO 8601 text ("2026-12-25T17:30:00Z").
int64_t dos_clock_ms();
std::string dos_utc_time_text();
