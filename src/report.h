#pragma once

// What went wrong in a run, and the likely mistakes in its configuration:
// the report decides the run's status and the lines that sum it up.

#include <cstdint>
#include <string>
#include <vector>

#include "kept_counts.h"
#include "platform/dos.h"

class run_report {
 public:
  explicit run_report(dos_console& console) : console_(console) {}

  // Says on a line of its own what the run could not do; the run then ends
  // with status 2.
  void problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void problem(const dos_status& status) { problem("%s", status.message().c_str()); }
  // An output could not be written, so none may replace its file.
  void output_failed() { output_failed_ = true; }

  // The likely mistakes of a configuration, a kind each.
  enum class warning_kind {
    long_line,
    no_line_end,
    short_line,
    lossy_line,
    missing_folder,
    list_no_line_end,
    list_lossy_line,
  };
  static constexpr int warning_kinds = 7;

  // A likely mistake in line `line` of the configuration file; it changes
  // nothing in the run.
  void warn(warning_kind kind, int line, const std::string& text);

  struct warning {
    int line;
    std::string text;
  };
  // In the order of the configuration's lines, whichever phase found them.
  std::vector<warning> warnings_by_line() const;
  // How many warnings were not kept, past the kept of their kind.
  int64_t warnings_not_kept() const { return of_kind_.not_kept(); }
  const std::vector<std::string>& problems() const { return problems_; }
  bool any_output_failed() const { return output_failed_; }

 private:
  dos_console& console_;
  std::vector<warning> warnings_;
  kept_counts of_kind_{warning_kinds};
  std::vector<std::string> problems_;
  bool output_failed_ = false;
};
