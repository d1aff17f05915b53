#pragma once

// What one run did, found, left out and warned about: the one value that
// the closing lines of the transcript, the exit status and the report are
// each rendered from, once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "offline/offline.h"
#include "platform/dos.h"
#include "report.h"

struct run_outcome {
  bool dry_run = false;
  // The problem that stopped the run before its end, as printed: status 1.
  std::string refusal;

  // Each directory entry as configured, what the directory list shows for
  // it, its count and why its scan may have missed files (empty: it did
  // not).
  struct entry {
    std::string text;
    std::string listed_as;
    int files = 0;
    std::string failure;
  };
  std::vector<entry> entries;
  int lines_skipped = 0;  // directory lines the full table left out

  struct offline_phase {
    std::string fms_path;
    std::string entry_text;
    const char* pass = "marked";  // "marked", "stopped" or "only read"
    offline_result counts;
    std::string fms_summary;  // what the FMS file holds, for a dry run
  };
  std::optional<offline_phase> offline;

  enum class outputs_state { replaced, none_replaced, some_not_replaced };
  outputs_state outputs = outputs_state::replaced;
  std::vector<std::string> output_names;  // as configured

  int64_t files_in_table = 0;
  int64_t files_left_out = 0;

  // The problems as printed and the configuration's warnings by line,
  // past 100 of a kind only counted.
  std::vector<std::string> problems;
  std::string config_name;
  std::vector<run_report::warning> config_warnings;
  int64_t config_warnings_not_kept = 0;
  // What the drives' layers could not name or reach, in UTF-8, likewise.
  std::vector<std::string> layer_warnings;
  int64_t layer_warnings_not_kept = 0;
  int64_t default_aliases = 0;

  // Standard output could not take the transcript.
  std::string transcript_failure;
};

// 1 for a refused run, 2 for one that left something undone or whose
// transcript was lost, else 0.
int exit_status(const run_outcome& outcome);

// How many directory entries the scan may have missed files of.
int entries_not_scanned_whole(const run_outcome& outcome);

// What the run left undone, for the line that sums it up; empty for a
// whole run.
std::vector<std::string> undone_parts(const run_outcome& outcome);

// The transcript's last lines: what was left undone, "TARVOLIN done!",
// what a dry run would have written, and every warning kept, then a line
// that counts those not kept.
void print_closing_lines(const run_outcome& outcome, dos_console& console);
