#include "driver/run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collect/file_table.h"
#include "collect/scan.h"
#include "config/config.h"
#include "driver/about.h"
#include "driver/monitoring_report.h"
#include "offline/offline.h"
#include "output/index_files.h"
#include "output/tabs_file.h"
#include "report.h"
#include "run_state.h"

namespace {

constexpr char usage_text[] =
    "Syntax: TARVOLIN <config file> [<fms file> <width> <offline macro file>]";
constexpr char help_text[] =
    "Usage: tarvolin [options] <config file> [<fms file> <width> <offline macro file>]\n"
    "Builds a name index, a directory list and a tabs file of the files a\n"
    "configuration names; with an FMS file, marks the records of vanished files\n"
    "offline and unmarks returned ones, in place.\n"
    "\n"
    "Options, before, between or after the arguments (-- ends them):\n"
    "  -n, --dry-run         check everything and report, writing nothing\n"
    "      --report=FILE     write a JSON report of the run to FILE when it ends\n"
    "                        (- for standard error)\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Arguments:\n"
    "  <config file>         output file names, drive letters and directory\n"
    "                        entries, one a line\n"
    "  <fms file>            fixed-record file database whose records of\n"
    "                        vanished files are marked offline, in place\n"
    "  <width>               its record width: a record is width + 38 bytes\n"
    "                        (-5 to 62)\n"
    "  <offline macro file>  named in the offline entry; never opened\n"
    "\n"
    "Environment:\n"
    "  TARVOLIN_DRIVE_L      the host folder of drive L: (A to Z); C: is / unless\n"
    "                        TARVOLIN_DRIVE_C is set, and set empty removes a drive\n"
    "  TARVOLIN_CODEPAGE     the DOS code page of names: 437 (default), 850, 852, 866\n"
    "\n"
    "Exit status: 0 done; 1 not started (a command-line or setting error, a\n"
    "configuration file that cannot be read, a width that does not fit the FMS\n"
    "file); 2 finished with something left undone (a message says what).\n"
    "Files, formats and examples: man tarvolin\n";

enum option_id { dry_run_option = 'n', help_option = 'h', version_option = 'V', report_option = 256 };

const std::vector<dos_option> tarvolin_options = {
    {"dry-run", 'n', dry_run_option, false},
    {"help", 'h', help_option, false},
    {"version", 'V', version_option, false},
    {"report", 0, report_option, true},
};

struct command_line {
  bool dry_run = false;
  bool help = false;
  bool version = false;
  std::string report;  // where the report goes; empty: nowhere
  std::vector<std::string> arguments;
};

// False, with the error, for an option that is not known or lacks its value.
bool read_options(int argc, const char* const* argv, command_line& line, std::string& error) {
  dos_command_line given;
  if (!read_command_line(argc, argv, tarvolin_options, given, error)) return false;
  for (const dos_command_line::given_option& option : given.options) {
    if (option.id == dry_run_option) line.dry_run = true;
    if (option.id == help_option) line.help = true;
    if (option.id == version_option) line.version = true;
    if (option.id == report_option) line.report = option.value;
  }
  line.arguments = std::move(given.arguments);
  return true;
}

// A path argument as the run opens it: a host path ("/srv/area/a.cfg") as
// the DOS path it names, any other as it stands. False, after the message,
// when a host path lies under no drive's root.
bool dos_path_argument(dos_system& dos, const char* argument, std::string& path) {
  if (argument[0] != '/') {
    path = argument;
    return true;
  }
  std::string reason;
  if (dos.dos_path_of_host(argument, path, reason)) return true;
  dos.print("Cannot use %s: %s\n", argument, reason.c_str());
  return false;
}

// Returns how many entries may have given fewer files than they hold.
int collect_files(run_state& run, monitoring_report& report) {
  int failures = 0;
  const int configured = run.dir_count();
  for (int number = 1; number <= configured; ++number) {
    const std::string& shown = run.dir_entry(number);
    run.dos.print("Getting files in %s... ", shown.c_str());
    std::string failure;
    int found = scan_directory(run, number, failure);
    run.dos.print("%d files found\n", found);
    report.add_entry(shown, run.dir_list[number - 1], found, failure);
    if (failure.empty()) continue;
    report_problem(run, "Cannot scan %s: %s", shown.c_str(), failure.c_str());
    ++failures;
  }
  return failures;
}

// What the command line asks of a run.
struct run_request {
  bool dry_run = false;
  std::string report_to;  // where the report goes; empty: nowhere
  std::string config_name;  // argument 1, as given
  std::string config_path;
  bool offline_phase = false;
  std::string fms_path;
  std::string macro_path;
  std::string width;
  int record_length = 0;
};

// A width that lands the mark column in other text would turn a letter of
// every record into "*": such a run stops here, with nothing written.
bool width_fits(run_state& run, const offline_setup& setup, const char* width) {
  fms_shape shape;
  if (!measure_fms_file(run, setup, shape)) return true;
  char summary[256];
  std::snprintf(summary, sizeof summary,
                "%s holds %lld records of %d bytes, %lld bytes left over; %lld of its %lld "
                "file records hold another mark than \" \" or \"*\"",
                setup.fms_path.c_str(), static_cast<long long>(shape.records),
                setup.record_length, static_cast<long long>(shape.left_over),
                static_cast<long long>(shape.file_records - shape.marked),
                static_cast<long long>(shape.file_records));
  run.fms_summary = summary;
  if (!width_misfits(shape)) return true;
  run.dos.print("Width %s does not fit %s: its %lld bytes are not a whole number of %d-byte "
                "records, and only %lld of its %lld file records hold \" \" or \"*\" at "
                "byte 32; nothing was written\n",
                width, setup.fms_path.c_str(), static_cast<long long>(shape.length),
                setup.record_length, static_cast<long long>(shape.marked),
                static_cast<long long>(shape.file_records));
  return false;
}

// A record is marked offline only on the strength of a complete scan.
// False when the width does not fit the FMS file.
bool run_offline_phase(run_state& run, const run_request& request, int scan_failures,
                       monitoring_report& report) {
  offline_setup setup;
  prepare_offline(run, request.fms_path.c_str(), request.macro_path.c_str(), setup);
  setup.record_length = request.record_length;
  if (!width_fits(run, setup, request.width.c_str())) return false;
  run.dos.print("Getting offline files in %s... ", setup.fms_path.c_str());
  run.dir_table.push_back(setup.entry_text);
  const int number = run.dir_count();
  run.set_dir_line(number, setup.entry_text);
  if (setup.fms_path_formed) run.dos.protect_input(setup.fms_path.c_str());
  long long offline = 0;
  const char* pass = "only read";
  if (scan_failures > 0 || run.dir_lines_skipped > 0) {
    std::string missed = std::to_string(scan_failures) +
                         " directory entries were not scanned whole";
    if (run.dir_lines_skipped > 0)
      missed += " and " + std::to_string(run.dir_lines_skipped) +
                " directory lines were skipped";
    report_problem(run,
                   "The offline pass did not run: %s, and no record may be marked "
                   "offline for files a scan missed; the files already marked "
                   "offline are listed",
                   missed.c_str());
    offline = list_offline_files(run, setup, number);
  } else {
    const bool was_incomplete = run.incomplete;
    offline = offline_pass(run, setup, number);
    pass = run.incomplete && !was_incomplete ? "stopped" : "marked";
  }
  report.set_offline(setup.fms_path, pass, offline, run.replaced_count, run.deleted_count);
  report.add_entry(setup.entry_text, setup.entry_text, static_cast<int>(offline), "");
  run.dos.print("%lld files offline\n", offline);
  run.dos.print("%lld files replaced, %lld files deleted\n",
                static_cast<long long>(run.replaced_count),
                static_cast<long long>(run.deleted_count));
  return true;
}

// An output that the configuration leaves without a name is not written.
bool has_name(run_state& run, const std::string& name, const char* output,
              int line) {
  if (!name.empty()) return true;
  report_problem(run, "Cannot write the %s: line %d of %s is empty", output, line,
                 run.config_file_name.c_str());
  run.output_failed = true;
  return false;
}

// The outputs replace their files together, or none does: a tabs file that
// points into an old name index, or numbers that name lines of an old
// directory list, would mislead the programs that read them.
void replace_outputs_together(run_state& run) {
  if (run.output_failed) {
    run.dos.discard_held_outputs();
    report_problem(run, "No output file was replaced: they are replaced together "
                        "or not at all");
    return;
  }
  for (const std::string& problem : run.dos.replace_held_outputs())
    report_problem(run, "%s", problem.c_str());
}

void write_outputs(run_state& run) {
  run.dos.hold_outputs();
  run.dos.print("writing %s... ", run.index_file_name.c_str());
  const bool index_named = has_name(run, run.index_file_name, "name index", 1);
  if (index_named) write_name_index(run, run.index_file_name.c_str());
  run.dos.print("writing %s...\n", run.dirlist_file_name.c_str());
  if (has_name(run, run.dirlist_file_name, "directory list", 2))
    write_dirlist(run, run.dirlist_file_name.c_str());
  run.dos.print("Creating tabs list... ");
  build_tab_table(run);
  run.dos.print("writing %s...\n", run.tabs_file_name.c_str());
  // Its name comes from the index's.
  if (index_named)
    write_tabs_file(run, run.tabs_file_name.c_str());
  else
    has_name(run, "", "tabs file", 1);
  replace_outputs_together(run);
}

void release_tables(run_state& run) {
  // The records live in one store, released at once.
  run.file_count = 0;
  std::vector<file_record>().swap(run.file_store);
  for (std::string& entry : run.dir_table) std::string().swap(entry);
  run.dir_table.clear();
  run.dir_list.clear();
}

// In every run, after its end, in the order of the configuration's lines,
// whichever phase found them.
void print_warnings(run_state& run, bool dry_run) {
  if (dry_run) run.dos.print("Dry run: nothing was written\n");
  if (dry_run && !run.fms_summary.empty()) run.dos.print("%s\n", run.fms_summary.c_str());
  std::stable_sort(run.warnings.begin(), run.warnings.end(),
                   [](const run_state::config_warning& a,
                      const run_state::config_warning& b) { return a.line < b.line; });
  for (const run_state::config_warning& warning : run.warnings)
    run.dos.print("Warning: %s line %d: %s\n", run.config_file_name.c_str(),
                  warning.line, warning.text.c_str());
  for (const std::string& warning : run.dos.naming_warnings())
    run.dos.print("Warning: %s\n", warning.c_str());
  // DOS programs reach the files through a layer whose names are its own.
  if (const int64_t aliases = run.dos.default_aliases_found(); aliases > 0)
    run.dos.print("Note: %lld names in the index are aliases of TARVOLIN's own scheme; a DOS "
                  "program that reaches the files through Samba, dosemu2 or DOSBox sees that "
                  "layer's names: set TARVOLIN_NAMES (or TARVOLIN_NAMES_L for drive L:) to "
                  "samba, dosemu2 or dosbox\n",
                  static_cast<long long>(aliases));
}

// A run that ends with status 2 says what it left undone in one line, so
// that the end of a log tells it.
void print_incomplete(dos_system& dos, const std::vector<std::string>& undone) {
  std::string text;
  for (const std::string& part : undone) text += (text.empty() ? "" : ", ") + part;
  dos.print("Incomplete: %s\n", text.empty() ? "see the messages above" : text.c_str());
}

// Reads the command line; -1 when a run is to follow, else the status of
// a run that ends here (help, version, usage, a bad argument).
int read_request(dos_system& dos, int argc, const char* const* argv, run_request& request) {
  command_line line;
  std::string error;
  if (!read_options(argc, argv, line, error)) {
    write_plain_error("tarvolin: " + error + "\nTry 'tarvolin --help'.\n");
    return 1;
  }
  request.report_to = line.report;
  request.dry_run = line.dry_run;
  // For shells and scripts: plain LF line ends, unlike a run's transcript.
  if (line.help) {
    dos.write_plain(help_text);
    return 0;
  }
  if (line.version) {
    dos.write_plain(std::string(tarvolin_banner) + tarvolin_copyright);
    return 0;
  }
  const std::vector<std::string>& arguments = line.arguments;
  // Two or three arguments name an FMS file without its width or macro file.
  if (arguments.empty() || arguments.size() == 2 || arguments.size() == 3) {
    dos.print("%s", usage_text);
    return 1;
  }
  request.config_name = arguments[0];
  if (!dos_path_argument(dos, arguments[0].c_str(), request.config_path)) return 1;
  request.offline_phase = arguments.size() >= 4;
  if (!request.offline_phase) return -1;
  request.width = arguments[2];
  std::string message;
  if (!dos_path_argument(dos, arguments[1].c_str(), request.fms_path) ||
      !dos_path_argument(dos, arguments[3].c_str(), request.macro_path))
    return 1;
  if (!read_record_length(arguments[2].c_str(), request.record_length, message)) {
    dos.print("%s\n", message.c_str());
    return 1;
  }
  return -1;
}

// The phases, in their order; the status of the run.
int run_phases(run_state& run, const run_request& request, monitoring_report& report) {
  dos_system& dos = run.dos;
  if (request.dry_run) {
    dos.write_nothing();
    report.set_dry_run();
  }
  run.config_file_name = request.config_name;
  if (request.offline_phase) run.dir_lines_capacity = dir_table_capacity - 1;
  dos.print("%s", tarvolin_banner);
  dos.print("Reading config file %s...\n", request.config_name.c_str());
  if (!read_config(run, request.config_path.c_str())) return 1;

  // What was left undone, for the line that sums it up.
  std::vector<std::string> undone;
  const int scan_failures = collect_files(run, report);
  if (scan_failures > 0)
    undone.push_back(std::to_string(scan_failures) + " directory entries not scanned whole");
  if (run.dir_lines_skipped > 0)
    undone.push_back(std::to_string(run.dir_lines_skipped) + " directory lines skipped");
  const int64_t left_out_by_scan = run.files_left_out;
  dos.print("Sorting %u files...\n", static_cast<unsigned>(run.file_count));
  sort_file_table(run);
  if (request.offline_phase) {
    const bool was_incomplete = run.incomplete;
    if (!run_offline_phase(run, request, scan_failures, report)) return 1;
    if (scan_failures > 0 || run.dir_lines_skipped > 0)
      undone.push_back("the FMS file only read");
    else if (run.incomplete && !was_incomplete)
      undone.push_back("the offline pass not complete");
  }
  dos.print("Re-sorting %u files... ", static_cast<unsigned>(run.file_count));
  sort_file_table(run);
  const bool incomplete_before_outputs = run.incomplete;
  write_outputs(run);
  for (const std::string* name : {&run.index_file_name, &run.dirlist_file_name, &run.tabs_file_name}) {
    if (!name->empty()) report.add_output(*name);
  }
  if (run.output_failed)
    undone.push_back("no output file replaced");
  else if (run.incomplete && !incomplete_before_outputs)
    undone.push_back("not every output file replaced whole");

  // The scan reported its own; these are offline files.
  if (run.files_left_out > left_out_by_scan)
    report_problem(run, "%lld offline files left out: the file table holds %d files",
                   static_cast<long long>(run.files_left_out - left_out_by_scan),
                   file_table_capacity);
  if (run.files_left_out > 0)
    undone.push_back(std::to_string(run.files_left_out) + " files left out");
  if (run.incomplete) print_incomplete(dos, undone);
  dos.print("TARVOLIN done!\n");
  print_warnings(run, request.dry_run);
  return run.incomplete ? 2 : 0;
}

}  // namespace

// Redirected, the console holds its text: the transcript is complete when
// the run returns, whichever way it ends.
int run_tarvolin(dos_system& dos, int argc, const char* const* argv) {
  auto run = std::make_unique<run_state>(dos);
  run_request request;
  int status = read_request(dos, argc, argv, request);
  // Kept only when asked for: a run without it pays nothing for it.
  monitoring_report report(dos, argc, argv, !request.report_to.empty());
  if (status < 0) status = run_phases(*run, request, report);
  const std::string& report_to = request.report_to;
  dos.flush_console();
  // Told where it can still be read; the run itself was done.
  const std::string failure = dos.console_failure();
  if (!failure.empty()) {
    write_plain_error("tarvolin: the transcript could not be written: " +
                      failure + "\n");
    if (status == 0) status = 2;
  }
  // Asked for, the report is written by a dry run too.
  if (!report_to.empty()) {
    dos.write_nothing(false);
    report.take_run(*run);
    std::string reason;
    if (!report.write(report_to, status, reason)) {
      write_plain_error("tarvolin: the report " + report_to + " could not be written: " +
                        reason + "\n");
      if (status == 0) status = 2;
    }
  }
  release_tables(*run);
  return status;
}
