/*
 * Boils the outcome of one run down to an exit status, a list of phrases for what was left undone,
 * and the last lines of the transcript. The functions read the run_outcome and change nothing in
 * it, so the phases and their findings must be filled in first. The closing lines build on the
 * undone phrases, and those in turn on the count of entries whose scan recorded a failure.
 */
#include "driver/run_outcome.h"

#include <string>

int exit_status(const run_outcome& outcome) {
  // A refusal outranks the rest: with a refusal and two problems recorded, the status is 1, not 2.
  if (!outcome.refusal.empty()) return 1;
  return outcome.problems.empty() && outcome.transcript_failure.empty() ? 0 : 2;
}

int entries_not_scanned_whole(const run_outcome& outcome) {
  int missed = 0;
  for (const run_outcome::entry& entry : outcome.entries) missed += !entry.failure.empty();
  return missed;
}

std::vector<std::string> undone_parts(const run_outcome& outcome) {
  std::vector<std::string> undone;
  const int entries_missed = entries_not_scanned_whole(outcome);
  if (entries_missed > 0)
    undone.push_back(std::to_string(entries_missed) + " directory entries not scanned whole");
  if (outcome.lines_skipped > 0)
    undone.push_back(std::to_string(outcome.lines_skipped) + " directory lines skipped");
  if (outcome.offline) {
    // Copied into a std::string so that == below compares text; on the bare const char* it would
    // compare addresses.
    const std::string pass = outcome.offline->pass;
    if (pass == "only read") undone.push_back("the FMS file only read");
    if (pass == "stopped") undone.push_back("the offline pass not complete");
  }
  if (outcome.outputs == run_outcome::outputs_state::none_replaced)
    undone.push_back("no output file replaced");
  if (outcome.outputs == run_outcome::outputs_state::some_not_replaced)
    undone.push_back("not every output file replaced whole");
  if (outcome.files_left_out > 0)
    undone.push_back(std::to_string(outcome.files_left_out) + " files left out");
  return undone;
}

namespace {

// A run that ends with status 2 says what it left undone in one line, so
// that the end of a log tells it.
void print_incomplete(const run_outcome& outcome, dos_console& console) {
  // A lost transcript is not looked at here: run_tarvolin learns of it when it flushes the
  // console, after these lines are printed.
  if (outcome.problems.empty()) return;
  std::string text;
  for (const std::string& part : undone_parts(outcome)) text += (text.empty() ? "" : ", ") + part;
  // Problems can be recorded that none of the counted parts covers; the line then points back at
  // the messages.
  console.print("Incomplete: %s\n", text.empty() ? "see the messages above" : text.c_str());
}

void print_not_kept(dos_console& console, int64_t not_kept, const char* whose) {
  if (not_kept > 0)
    console.print("Warning: %lld more warnings %s, past %lld of their kind, not shown\n",
                  static_cast<long long>(not_kept), whose,
                  static_cast<long long>(kept_counts::kept));
}

void print_warnings(const run_outcome& outcome, dos_console& console) {
  for (const run_report::warning& warning : outcome.config_warnings)
    console.print("Warning: %s line %d: %s\n", outcome.config_name.c_str(), warning.line,
                  warning.text.c_str());
  print_not_kept(console, outcome.config_warnings_not_kept, "of the configuration");
  // Host names as the host has them.
  for (const std::string& warning : outcome.layer_warnings) {
    console.print("Warning: ");
    console.write_utf8(warning.data(), warning.size());
    console.print("\n");
  }
  print_not_kept(console, outcome.layer_warnings_not_kept, "of the drives' layers");
}

}  // namespace

void print_closing_lines(const run_outcome& outcome, dos_console& console) {
  print_incomplete(outcome, console);
  console.print("TARVOLIN done!\n");
  if (outcome.dry_run) console.print("Dry run: nothing was written\n");
  // The summary is filled in for a real run too, once its FMS file is measured, so the dry_run
  // test is what keeps it out of an ordinary transcript.
  if (outcome.dry_run && outcome.offline && !outcome.offline->fms_summary.empty())
    console.print("%s\n", outcome.offline->fms_summary.c_str());
  print_warnings(outcome, console);
  // DOS programs reach the files through a layer whose names are its own.
  if (outcome.default_aliases > 0)
    console.print("Note: %lld names in the index are aliases of TARVOLIN's own scheme; a DOS "
                  "program that reaches the files through Samba, dosemu2 or DOSBox sees that "
                  "layer's names: set TARVOLIN_NAMES (or TARVOLIN_NAMES_L for drive L:) to "
                  "samba, dosemu2 or dosbox\n",
                  static_cast<long long>(outcome.default_aliases));
}
