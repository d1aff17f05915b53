#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

void report_problem(run_state& run, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);

  // The message may interrupt a line the run has begun.
  if (!run.dos.console_at_line_start()) run.dos.print("\n");
  run.dos.print("%s\n", text.data());
  run.problems.emplace_back(text.data());
  run.incomplete = true;
}

void note_config_warning(run_state& run, int line, const std::string& text) {
  run.warnings.push_back({line, text});
}
