/*
 * Problems are formatted, printed at once and kept, while warnings are only collected, for a
 * caller to take later in line order.
 */
#include "report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void run_report::problem(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring the length uses up `args`, so the pass that writes the text needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);

  // The message may interrupt a line the run has begun.
  console_.start_line();
  console_.print("%s\n", text.data());
  problems_.emplace_back(text.data());
}

std::vector<run_report::warning> run_report::warnings_by_line() const {
  std::vector<warning> sorted = warnings_;
  // Stable, so that warnings on the same line keep the order they were added in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const warning& a, const warning& b) { return a.line < b.line; });
  return sorted;
}

void run_report::warn(warning_kind kind, int line, const std::string& text) {
  if (of_kind_.keep(static_cast<int>(kind))) warnings_.push_back({line, text});
}
