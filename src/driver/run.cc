#include "driver/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "collect/directory_list.h"
#include "collect/file_table.h"
#include "collect/scan.h"
#include "config/config.h"
#include "driver/about.h"
#include "driver/monitoring_report.h"
#include "offline/offline.h"
#include "output/index_files.h"
#include "output/tabs_file.h"
#include "report.h"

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
dos_status read_options(int argc, const char* const* argv, command_line& line) {
  dos_command_line given;
  if (dos_status read = read_command_line(argc, argv, tarvolin_options, given); !read.ok())
    return read;
  for (const dos_command_line::given_option& option : given.options) {
    if (option.id == dry_run_option) line.dry_run = true;
    if (option.id == help_option) line.help = true;
    if (option.id == version_option) line.version = true;
    if (option.id == report_option) line.report = option.value;
  }
  line.arguments = std::move(given.arguments);
  return {};
}

// A path argument as the run opens it: a host path ("/srv/area/a.cfg") as
// the DOS path it names, any other as it stands. False, after the message,
// when a host path lies under no drive's root.
bool dos_path_argument(dos_services& dos, const char* argument, std::string& path) {
  if (argument[0] != '/') {
    path = argument;
    return true;
  }
  const dos_status found = dos.drives.dos_path_of_host(argument, path);
  if (!found.ok()) dos.console.print("Cannot use %s: %s\n", argument, found.message().c_str());
  return found.ok();
}

// Returns how many entries may have given fewer files than they hold.
int collect_files(const configuration& config, dos_services& dos, file_table& table,
                  directory_list& list, run_report& report, monitoring_report& monitoring) {
  int failures = 0;
  for (int number = 1; number <= config.entry_count(); ++number) {
    const std::string& shown = config.entry(number).text;
    dos.console.print("Getting files in %s... ", shown.c_str());
    int found = 0;
    const dos_status scanned = scan_directory(config, number, dos.drives, dos.search,
                                              dos.inputs, table, list, report, found);
    dos.console.print("%d files found\n", found);
    monitoring.add_entry(shown, list.line(number), found, scanned.message());
    if (scanned.ok()) continue;
    report.problem("Cannot scan %s: %s", shown.c_str(), scanned.message().c_str());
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
// every record into "*": such a run stops here, with nothing written. A
// dry run says what the FMS file holds at the width, in `summary`.
bool width_fits(dos_services& dos, const offline_setup& setup, const fms_file& fms,
                const char* width, bool dry_run, std::string& summary) {
  fms_shape shape;
  if (!measure_fms_file(dos.inputs, setup, fms, dry_run, shape).ok()) return true;
  char text[256];
  std::snprintf(text, sizeof text,
                "%s holds %lld records of %d bytes, %lld bytes left over; %lld of its %lld "
                "file records hold another mark than \" \" or \"*\"",
                setup.fms_path.c_str(), static_cast<long long>(shape.records),
                setup.record_length, static_cast<long long>(shape.left_over),
                static_cast<long long>(shape.file_records - shape.marked),
                static_cast<long long>(shape.file_records));
  summary = text;
  if (!width_misfits(shape, setup.record_length)) return true;
  if (shape.looks_like != setup.record_length) {
    dos.console.print("Width %s does not fit %s: its records look %d bytes long: width %d; "
                      "nothing was written\n",
                      width, setup.fms_path.c_str(), shape.looks_like,
                      shape.looks_like - fms_width_offset);
    return false;
  }
  dos.console.print("Width %s does not fit %s: its %lld bytes are not a whole number of %d-byte "
                    "records, and only %lld of its %lld file records hold \" \" or \"*\" at "
                    "byte 32; nothing was written\n",
                    width, setup.fms_path.c_str(), static_cast<long long>(shape.length),
                    setup.record_length, static_cast<long long>(shape.marked),
                    static_cast<long long>(shape.file_records));
  return false;
}

// A record is marked offline only on the strength of a complete scan.
// False when the width does not fit the FMS file.
// `scan_missed` says what the scan missed, empty when it was whole.
bool run_offline_phase(const run_request& request, const std::string& scan_missed,
                       std::string& fms_summary,
                       dos_services& dos, file_table& table, directory_list& list,
                       run_report& report, monitoring_report& monitoring) {
  const offline_setup setup = prepare_offline(dos.drives, request.fms_path.c_str(),
                                              request.macro_path.c_str(), request.record_length);
  // Opened once, for the width check and the pass.
  fms_file fms = open_fms_file(setup, scan_missed.empty(), dos.inputs);
  if (!width_fits(dos, setup, fms, request.width.c_str(), request.dry_run, fms_summary))
    return false;
  dos.console.print("Getting offline files in %s... ", setup.fms_path.c_str());
  offline_result result;
  const char* pass = "only read";
  if (!scan_missed.empty()) {
    report.problem("The offline pass did not run: %s, and no record may be marked offline for "
                   "files a scan missed; the files already marked offline are listed",
                   scan_missed.c_str());
    result = list_offline_files(setup, fms, dos.console, table, list, report);
  } else {
    result = offline_pass(setup, fms, dos.console, table, list, report);
    pass = result.stopped ? "stopped" : "marked";
  }
  monitoring.set_offline(setup.fms_path, pass, result.offline, result.replaced, result.deleted);
  monitoring.add_entry(setup.entry_text, setup.entry_text, static_cast<int>(result.offline), "");
  dos.console.print("%lld files offline\n", static_cast<long long>(result.offline));
  dos.console.print("%lld files replaced, %lld files deleted\n",
                    static_cast<long long>(result.replaced),
                    static_cast<long long>(result.deleted));
  return true;
}

// An output that the configuration leaves without a name is not written.
bool has_name(const configuration& config, const std::string& name, const char* output,
              int line, run_report& report) {
  if (!name.empty()) return true;
  report.problem("Cannot write the %s: line %d of %s is empty", output, line,
                 config.file_name.c_str());
  report.output_failed();
  return false;
}

// The outputs replace their files together, or none does: a tabs file that
// points into an old name index, or numbers that name lines of an old
// directory list, would mislead the programs that read them.
void replace_outputs_together(dos_outputs& outputs, run_report& report) {
  if (report.any_output_failed()) {
    outputs.discard_held();
    report.problem("No output file was replaced: they are replaced together or not at all");
    return;
  }
  for (const dos_status& failure : outputs.replace_held()) report.problem(failure);
}

void write_outputs(const configuration& config, const file_table& table,
                   const directory_list& list, dos_services& dos, run_report& report) {
  dos_console& console = dos.console;
  dos.outputs.hold();
  console.print("writing %s... ", config.index_file_name.c_str());
  const bool index_named = has_name(config, config.index_file_name, "name index", 1, report);
  if (index_named) write_name_index(table, config.index_file_name.c_str(), dos.outputs, report);
  console.print("writing %s...\n", config.dirlist_file_name.c_str());
  if (has_name(config, config.dirlist_file_name, "directory list", 2, report))
    write_dirlist(list, config.dirlist_file_name.c_str(), dos.outputs, report);
  console.print("Creating tabs list... ");
  const tab_table tabs = build_tab_table(table);
  console.print("writing %s...\n", config.tabs_file_name.c_str());
  // Its name comes from the index's.
  if (index_named)
    write_tabs_file(tabs, config.tabs_file_name.c_str(), dos.outputs, report);
  else
    has_name(config, "", "tabs file", 1, report);
  replace_outputs_together(dos.outputs, report);
}

// In every run, after its end, in the order of the configuration's lines,
// whichever phase found them.
void print_warnings(const configuration& config, const run_report& report,
                    const std::string& fms_summary, bool dry_run, dos_services& dos) {
  dos_console& console = dos.console;
  if (dry_run) console.print("Dry run: nothing was written\n");
  if (dry_run && !fms_summary.empty()) console.print("%s\n", fms_summary.c_str());
  for (const run_report::warning& warning : report.warnings_by_line())
    console.print("Warning: %s line %d: %s\n", config.file_name.c_str(), warning.line,
                  warning.text.c_str());
  for (const std::string& warning : dos.search.naming_warnings())
    console.print("Warning: %s\n", warning.c_str());
  // DOS programs reach the files through a layer whose names are its own.
  if (const int64_t aliases = dos.search.default_aliases_found(); aliases > 0)
    console.print("Note: %lld names in the index are aliases of TARVOLIN's own scheme; a DOS "
                  "program that reaches the files through Samba, dosemu2 or DOSBox sees that "
                  "layer's names: set TARVOLIN_NAMES (or TARVOLIN_NAMES_L for drive L:) to "
                  "samba, dosemu2 or dosbox\n",
                  static_cast<long long>(aliases));
}

// A run that ends with status 2 says what it left undone in one line, so
// that the end of a log tells it.
void print_incomplete(dos_console& console, const std::vector<std::string>& undone) {
  std::string text;
  for (const std::string& part : undone) text += (text.empty() ? "" : ", ") + part;
  console.print("Incomplete: %s\n", text.empty() ? "see the messages above" : text.c_str());
}

// Reads the command line; -1 when a run is to follow, else the status of
// a run that ends here (help, version, usage, a bad argument).
int read_request(dos_services& dos, int argc, const char* const* argv, run_request& request) {
  command_line line;
  if (dos_status read = read_options(argc, argv, line); !read.ok()) {
    write_plain_error("tarvolin: " + read.message() + "\nTry 'tarvolin --help'.\n");
    return 1;
  }
  request.report_to = line.report;
  request.dry_run = line.dry_run;
  // For shells and scripts: plain LF line ends, unlike a run's transcript.
  if (line.help) {
    dos.console.write_plain(help_text);
    return 0;
  }
  if (line.version) {
    dos.console.write_plain(std::string(tarvolin_banner) + tarvolin_copyright);
    return 0;
  }
  const std::vector<std::string>& arguments = line.arguments;
  // Two or three arguments name an FMS file without its width or macro file.
  if (arguments.empty() || arguments.size() == 2 || arguments.size() == 3) {
    dos.console.print("%s", usage_text);
    return 1;
  }
  request.config_name = arguments[0];
  if (!dos_path_argument(dos, arguments[0].c_str(), request.config_path)) return 1;
  request.offline_phase = arguments.size() >= 4;
  if (!request.offline_phase) return -1;
  request.width = arguments[2];
  if (!dos_path_argument(dos, arguments[1].c_str(), request.fms_path) ||
      !dos_path_argument(dos, arguments[3].c_str(), request.macro_path))
    return 1;
  if (dos_status width = read_record_length(arguments[2].c_str(), request.record_length);
      !width.ok()) {
    dos.console.print("%s\n", width.message().c_str());
    return 1;
  }
  return -1;
}

// What the scan missed, for the offline phase; empty when it was whole.
std::string scan_missed(int scan_failures, int lines_skipped) {
  if (scan_failures == 0 && lines_skipped == 0) return "";
  std::string missed = std::to_string(scan_failures) + " directory entries were not scanned whole";
  if (lines_skipped > 0)
    missed += " and " + std::to_string(lines_skipped) + " directory lines were skipped";
  return missed;
}

// The phases, in their order; the status of the run.
int run_phases(const run_request& request, dos_services& dos, file_table& table,
               run_report& report, monitoring_report& monitoring) {
  dos_console& console = dos.console;
  if (request.dry_run) {
    dos.write_nothing();
    monitoring.set_dry_run();
  }
  console.print("%s", tarvolin_banner);
  console.print("Reading config file %s...\n", request.config_name.c_str());
  configuration config;
  // The offline entry must still fit.
  const int capacity = request.offline_phase ? dir_table_capacity - 1 : dir_table_capacity;
  if (dos_status read = read_config(dos.inputs, request.config_path.c_str(),
                                    request.config_name, capacity, config, report);
      !read.ok()) {
    console.print("%s", read.message().c_str());
    return 1;
  }

  // What was left undone, for the line that sums it up.
  std::vector<std::string> undone;
  directory_list list;
  const int scan_failures = collect_files(config, dos, table, list, report, monitoring);
  if (scan_failures > 0)
    undone.push_back(std::to_string(scan_failures) + " directory entries not scanned whole");
  if (config.lines_skipped > 0)
    undone.push_back(std::to_string(config.lines_skipped) + " directory lines skipped");
  const int64_t left_out_by_scan = table.left_out();
  // The transcript keeps its line, but the names are sorted once, before
  // the outputs: the offline look-up is hashed and needs no order.
  console.print("Sorting %u files...\n", static_cast<unsigned>(table.count()));
  std::string fms_summary;
  if (request.offline_phase) {
    const bool was_incomplete = report.incomplete();
    const std::string missed = scan_missed(scan_failures, config.lines_skipped);
    if (!run_offline_phase(request, missed, fms_summary, dos, table, list, report, monitoring))
      return 1;
    if (!missed.empty())
      undone.push_back("the FMS file only read");
    else if (report.incomplete() && !was_incomplete)
      undone.push_back("the offline pass not complete");
  }
  console.print("Re-sorting %u files... ", static_cast<unsigned>(table.count()));
  table.sort();
  const bool incomplete_before_outputs = report.incomplete();
  write_outputs(config, table, list, dos, report);
  for (const std::string* name :
       {&config.index_file_name, &config.dirlist_file_name, &config.tabs_file_name}) {
    if (!name->empty()) monitoring.add_output(*name);
  }
  if (report.any_output_failed())
    undone.push_back("no output file replaced");
  else if (report.incomplete() && !incomplete_before_outputs)
    undone.push_back("not every output file replaced whole");

  // The scan reported its own; these are offline files.
  if (table.left_out() > left_out_by_scan)
    report.problem("%lld offline files left out: the file table holds %d files",
                   static_cast<long long>(table.left_out() - left_out_by_scan),
                   file_table_capacity);
  if (table.left_out() > 0) undone.push_back(std::to_string(table.left_out()) + " files left out");
  if (report.incomplete()) print_incomplete(console, undone);
  console.print("TARVOLIN done!\n");
  print_warnings(config, report, fms_summary, request.dry_run, dos);
  return report.incomplete() ? 2 : 0;
}

}  // namespace

// Redirected, the console holds its text: the transcript is complete when
// the run returns, whichever way it ends.
int run_tarvolin(dos_services& dos, int argc, const char* const* argv) {
  run_request request;
  int status = read_request(dos, argc, argv, request);
  // Kept only when asked for: a run without it pays nothing for it.
  monitoring_report monitoring(dos, argc, argv, !request.report_to.empty());
  file_table table;
  run_report report(dos.console);
  if (status < 0) status = run_phases(request, dos, table, report, monitoring);
  const std::string& report_to = request.report_to;
  dos.console.flush();
  // Told where it can still be read; the run itself was done.
  if (const dos_status failure = dos.console.failure(); !failure.ok()) {
    write_plain_error("tarvolin: the transcript could not be written: " + failure.message() +
                      "\n");
    if (status == 0) status = 2;
  }
  // Asked for, the report is written by a dry run too.
  if (!report_to.empty()) {
    dos.write_nothing(false);
    monitoring.take_run(table, report);
    if (const dos_status written = monitoring.write(report_to, status); !written.ok()) {
      write_plain_error("tarvolin: the report " + report_to + " could not be written: " +
                        written.message() + "\n");
      if (status == 0) status = 2;
    }
  }
  return status;
}
