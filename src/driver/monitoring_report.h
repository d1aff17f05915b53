#pragma once

// The report of a run for monitoring (--report=FILE): a JSON document of
// what the run did and what went wrong, written when it ends.

#include <cstdint>
#include <memory>
#include <string>

#include "collect/file_table.h"
#include "platform/dos.h"
#include "report.h"

class monitoring_report {
 public:
  // Starts the clock and takes the command line and the drive map; one
  // not `kept` takes nothing and writes nothing.
  monitoring_report(dos_services& dos, int argc, const char* const* argv, bool kept);
  ~monitoring_report();
  monitoring_report(const monitoring_report&) = delete;
  monitoring_report& operator=(const monitoring_report&) = delete;

  void set_dry_run();
  // A directory entry as configured, what the directory list shows for it,
  // its count and why its scan may have missed files (empty: it did not).
  void add_entry(const std::string& entry, const std::string& listed_as, int files,
                 const std::string& failure);
  // The offline pass: how it went ("marked", "only read", "not run") and
  // its counts.
  void set_offline(const std::string& fms_file, const char* pass, int64_t offline,
                   int64_t replaced, int64_t deleted);
  void add_output(const std::string& name);
  // The file table's counts, the warnings and the problems of the run.
  void take_run(const file_table& table, const run_report& run);

  // The report, replaced whole as outputs are, or on standard error for
  // "-".
  dos_status write(const std::string& where, int exit_status);

 private:
  struct document;
  dos_services& dos_;
  std::unique_ptr<document> document_;
  int64_t started_ms_;
};
