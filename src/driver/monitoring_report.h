#pragma once

// The report of a run for monitoring (--report=FILE): a JSON document of
// what the run did and what went wrong, rendered from its outcome when it
// ends, and written only where it destroys no file.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_outcome.h"
#include "platform/dos.h"

// What the report tells beside the outcome.
struct report_context {
  int argc = 0;
  const char* const* argv = nullptr;
  std::string started;  // UTC, as the clock gives it
  int64_t started_ms = 0;
  int exit_status = 0;
};
std::string render_report(const run_outcome& outcome, dos_services& dos,
                          const report_context& context);

// A file of the run that the report may not replace: its DOS path, and
// what it is to the run ("the configuration file").
struct run_file {
  std::string path;
  const char* role;
};
// The report goes only where no file is, to a pipe or a device, to
// standard error ("-") or over a report TARVOLIN wrote, and never over a
// file of the run: refused, with why, for any other place.
dos_status check_report_target(dos_services& dos, const std::string& where,
                               const std::vector<run_file>& run_files);
// The report, replaced whole as outputs are (in a dry run too), or on
// standard error for "-".
dos_status write_report(dos_services& dos, const std::string& where, const std::string& text);
