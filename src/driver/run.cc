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
#include "driver/run_outcome.h"
#include "offline/offline.h"
#include "output/index_files.h"
#include "output/tabs_file.h"
#include "report.h"

namespace {

constexpr char usage_text[] =
    "Syntax: TARVOLIN <config file> [<fms file> <width> <offline macro file>]";
constexpr char help_form[] =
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
    "  TARVOLIN_NAMES        the layer whose 8.3 names DOS programs see, one of:\n"
    "@LAYERS@"
    "  TARVOLIN_NAMES_L      the same for drive L: alone\n"
    "\n"
    "Exit status: 0 done; 1 not started (a command-line or setting error, a\n"
    "configuration file that cannot be read, a width that does not fit the FMS\n"
    "file); 2 finished with something left undone (a message says what).\n"
    "Files, formats and examples: man tarvolin\n";

// The help, its layers from their table.
std::string help_text() {
  std::string text = help_form;
  text.replace(text.find("@LAYERS@"), 8, dos_layer_lines(std::string(26, ' '), true));
  return text;
}

enum option_id { dry_run_option = 'n', help_option = 'h', version_option = 'V', report_option = 256 };

const std::vector<dos_option> tarvolin_options = {
    {"dry-run", 'n', dry_run_option, false},
    {"help", 'h', help_option, false},
    {"version", 'V', version_option, false},
    {"report", 0, report_option, true, true},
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

// A run refused before its end says why, once, and stops with status 1.
void refuse(dos_console& console, run_outcome& outcome, const std::string& why) {
  console.print("%s\n", why.c_str());
  outcome.refusal = why;
}

// A path argument as the run opens it: a host path ("/srv/area/a.cfg") as
// the DOS path it names, any other as it stands.
dos_status dos_path_argument(dos_services& dos, const std::string& argument, std::string& path) {
  path = argument;
  if (!argument.starts_with("/")) return {};
  const dos_status found = dos.drives.dos_path_of_host(argument.c_str(), path);
  if (found.ok()) return found;
  return dos_status::invalid("Cannot use " + argument + ": " + found.message());
}

// The arguments as a run takes them; invalid, with the refusal to print
// (the usage text among them), when they do not make one.
dos_status read_arguments(dos_services& dos, const std::vector<std::string>& arguments,
                          run_request& request) {
  // Two or three arguments name an FMS file without its width or macro file.
  if (arguments.empty() || arguments.size() == 2 || arguments.size() == 3)
    return dos_status::invalid(usage_text);
  request.config_name = arguments[0];
  request.offline_phase = arguments.size() >= 4;
  dos_status read = dos_path_argument(dos, arguments[0], request.config_path);
  if (read.ok() && request.offline_phase) {
    request.width = arguments[2];
    read = dos_path_argument(dos, arguments[1], request.fms_path);
    if (read.ok()) read = dos_path_argument(dos, arguments[3], request.macro_path);
    if (read.ok()) read = read_record_length(arguments[2].c_str(), request.record_length);
  }
  return read;
}

// The outputs the configuration names; one left without a name is not
// written.
std::vector<std::string> named_outputs(const configuration& config) {
  std::vector<std::string> names;
  for (const std::string* name :
       {&config.index_file_name, &config.dirlist_file_name, &config.tabs_file_name}) {
    if (!name->empty()) names.push_back(*name);
  }
  return names;
}

// The files the report may not be written over: the inputs the command
// line and the configuration name, and the outputs.
std::vector<run_file> files_of_the_run(const run_request& request, const configuration& config) {
  std::vector<run_file> files = {{request.config_path, "the configuration file"}};
  if (request.offline_phase) files.push_back({request.fms_path, "the FMS file"});
  for (const directory_entry& entry : config.entries)
    if (!has_wildcard(entry.text.c_str())) files.push_back({entry.text, "a list file"});
  files.push_back({config.index_file_name, "the name index"});
  files.push_back({config.dirlist_file_name, "the directory list"});
  files.push_back({config.tabs_file_name, "the tabs file"});
  std::erase_if(files, [](const run_file& file) { return file.path.empty(); });
  return files;
}

bool report_may_go_there(dos_services& dos, const run_request& request,
                         const std::vector<run_file>& run_files) {
  if (request.report_to.empty()) return true;
  const dos_status target = check_report_target(dos, request.report_to, run_files);
  if (!target.ok())
    dos.console.print("The report cannot be written to %s: %s; nothing was written\n",
                      request.report_to.c_str(), target.message().c_str());
  return target.ok();
}

// The bell of the message is the program's own, not a name's.
void print_config_failure(dos_console& console, const std::string& shown,
                          const std::string& message) {
  const size_t bell = ("Configuration file " + shown + " not found!").size();
  if (message.size() <= bell || message[bell] != '\a') {
    console.print("%s", message.c_str());
    return;
  }
  console.write(message.data(), bell);
  console.ring_bell();
  console.write(message.data() + bell + 1, message.size() - bell - 1);
}

void collect_files(const configuration& config, dos_services& dos, file_table& table,
                   directory_list& list, run_report& report, run_outcome& outcome) {
  for (int number = 1; number <= config.entry_count(); ++number) {
    const std::string& shown = config.entry(number).text;
    dos.console.print("Getting files in %s... ", shown.c_str());
    int found = 0;
    const dos_status scanned = scan_directory(config, number, dos.drives, dos.search,
                                              dos.inputs, table, list, report, found);
    dos.console.print("%d files found\n", found);
    outcome.entries.push_back({shown, list.line(number), found, scanned.message()});
    if (!scanned.ok())
      report.problem("Cannot scan %s: %s", shown.c_str(), scanned.message().c_str());
  }
}

// A width that lands the mark column in other text would turn a letter of
// its records into "*": such a run stops here, with nothing written. A
// dry run says what the FMS file holds at the width, in `summary`.
bool width_fits(dos_services& dos, const offline_setup& setup, const fms_file& fms,
                const run_request& request, run_outcome& outcome, std::string& summary) {
  fms_shape shape;
  if (!measure_fms_file(dos.inputs, setup, fms, request.dry_run, shape).ok()) return true;
  char text[512];
  std::snprintf(text, sizeof text,
                "%s holds %lld records of %d bytes, %lld bytes left over; %lld of its %lld "
                "file records hold another mark than \" \" or \"*\"",
                setup.fms_path.c_str(), static_cast<long long>(shape.records),
                setup.record_length, static_cast<long long>(shape.left_over),
                static_cast<long long>(shape.file_records - shape.marked),
                static_cast<long long>(shape.file_records));
  summary = text;
  if (!width_misfits(shape, setup.record_length)) return true;
  if (shape.looks_like != setup.record_length)
    std::snprintf(text, sizeof text,
                  "Width %s does not fit %s: its records look %d bytes long: width %d; nothing "
                  "was written",
                  request.width.c_str(), setup.fms_path.c_str(), shape.looks_like,
                  shape.looks_like - fms_width_offset);
  else
    std::snprintf(text, sizeof text,
                  "Width %s does not fit %s: its %lld bytes are not a whole number of %d-byte "
                  "records, and only %lld of its %lld file records hold \" \" or \"*\" at byte "
                  "32; nothing was written",
                  request.width.c_str(), setup.fms_path.c_str(),
                  static_cast<long long>(shape.length), setup.record_length,
                  static_cast<long long>(shape.marked),
                  static_cast<long long>(shape.file_records));
  refuse(dos.console, outcome, text);
  return false;
}

// What the scan missed, for the offline phase; empty when it was whole.
std::string scan_missed(const run_outcome& outcome) {
  const int failures = entries_not_scanned_whole(outcome);
  if (failures == 0 && outcome.lines_skipped == 0) return "";
  std::string missed = std::to_string(failures) + " directory entries were not scanned whole";
  if (outcome.lines_skipped > 0)
    missed += " and " + std::to_string(outcome.lines_skipped) + " directory lines were skipped";
  return missed;
}

// A record is marked offline only on the strength of a complete scan.
// False when the width does not fit the FMS file.
bool run_offline_phase(const run_request& request, dos_services& dos, file_table& table,
                       directory_list& list, run_report& report, run_outcome& outcome) {
  const offline_setup setup = prepare_offline(dos.drives, request.fms_path.c_str(),
                                              request.macro_path.c_str(), request.record_length);
  const std::string missed = scan_missed(outcome);
  // Opened once, for the width check and the pass.
  fms_file fms = open_fms_file(setup, missed.empty(), dos.inputs);
  run_outcome::offline_phase phase;
  phase.fms_path = setup.fms_path;
  phase.entry_text = setup.entry_text;
  if (!width_fits(dos, setup, fms, request, outcome, phase.fms_summary)) return false;
  dos.console.print("Getting offline files in %s... ", setup.fms_path.c_str());
  if (!missed.empty()) {
    report.problem("The offline pass did not run: %s, and no record may be marked offline for "
                   "files a scan missed; the files already marked offline are listed",
                   missed.c_str());
    phase.counts = list_offline_files(setup, fms, dos.console, table, list, report);
    phase.pass = "only read";
  } else {
    phase.counts = offline_pass(setup, fms, dos.console, table, list, report);
    phase.pass = phase.counts.stopped ? "stopped" : "marked";
  }
  const offline_result& counts = phase.counts;
  dos.console.print("%lld files offline\n", static_cast<long long>(counts.offline));
  dos.console.print("%lld files replaced, %lld files deleted\n",
                    static_cast<long long>(counts.replaced),
                    static_cast<long long>(counts.deleted));
  if (counts.left_out > 0)
    report.problem("%lld offline files left out: the file table holds %d files",
                   static_cast<long long>(counts.left_out), file_table_capacity);
  outcome.offline = std::move(phase);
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
run_outcome::outputs_state replace_outputs_together(dos_outputs& outputs, run_report& report) {
  if (report.any_output_failed()) {
    outputs.discard_held();
    report.problem("No output file was replaced: they are replaced together or not at all");
    return run_outcome::outputs_state::none_replaced;
  }
  const std::vector<dos_status> failures = outputs.replace_held();
  for (const dos_status& failure : failures) report.problem(failure);
  return failures.empty() ? run_outcome::outputs_state::replaced
                          : run_outcome::outputs_state::some_not_replaced;
}

run_outcome::outputs_state write_outputs(const configuration& config, const file_table& table,
                                         const directory_list& list, dos_services& dos,
                                         run_report& report) {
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
  return replace_outputs_together(dos.outputs, report);
}

// The phases, in their order, from a configuration read before the banner.
void run_phases(const run_request& request, const configuration& config, dos_services& dos,
                run_report& report, run_outcome& outcome) {
  dos_console& console = dos.console;
  if (config.lines_skipped > 0)
    report.problem("%d directory lines skipped: the directory table is full",
                   config.lines_skipped);
  outcome.lines_skipped = config.lines_skipped;
  file_table table;
  directory_list list;
  collect_files(config, dos, table, list, report, outcome);
  // The transcript keeps its line, but the names are sorted once, before
  // the outputs: the offline look-up is hashed and needs no order.
  console.print("Sorting %u files...\n", static_cast<unsigned>(table.count()));
  if (request.offline_phase && !run_offline_phase(request, dos, table, list, report, outcome))
    return;
  console.print("Re-sorting %u files... ", static_cast<unsigned>(table.count()));
  table.sort();
  outcome.outputs = write_outputs(config, table, list, dos, report);
  outcome.output_names = named_outputs(config);
  outcome.files_in_table = table.count();
  outcome.files_left_out = table.left_out();
}

// Two runs never interleave their outputs or their marks; a dry run
// writes nothing, so it holds nothing.
dos_status hold_for_the_run(const run_request& request, const configuration& config,
                            dos_services& dos) {
  if (request.dry_run) return {};
  return dos.run_lock.hold(named_outputs(config), request.offline_phase ? request.fms_path : "",
                           dos.console);
}

// What the phases found and warned about, once they are done.
void take_findings(const run_report& report, const dos_search& search, run_outcome& outcome) {
  outcome.problems = report.problems();
  outcome.config_warnings = report.warnings_by_line();
  outcome.config_warnings_not_kept = report.warnings_not_kept();
  outcome.layer_warnings = search.naming_warnings();
  outcome.layer_warnings_not_kept = search.naming_warnings_not_kept();
  outcome.default_aliases = search.default_aliases_found();
}

// A whole run from its request: the configuration read first, so that the
// report's place is judged against every file of the run before the
// banner. False when the report may not be written at all.
bool read_config_and_run(const run_request& request, dos_services& dos, run_outcome& outcome) {
  dos_console& console = dos.console;
  // The offline entry must still fit.
  const int capacity = request.offline_phase ? dir_table_capacity - 1 : dir_table_capacity;
  run_report report(console);
  configuration config;
  const dos_status read = read_config(dos.inputs, request.config_path.c_str(),
                                      request.config_name, capacity, config, report);
  if (!report_may_go_there(dos, request, files_of_the_run(request, config))) return false;
  if (request.dry_run) dos.write_nothing();
  console.print("%s", tarvolin_banner);
  console.print("Reading config file %s...\n", request.config_name.c_str());
  outcome.config_name = config.file_name;
  if (!read.ok()) {
    print_config_failure(console, request.config_name, read.message());
    outcome.refusal = read.message();
  } else if (dos_status held = hold_for_the_run(request, config, dos); !held.ok()) {
    refuse(console, outcome, held.message());
  } else {
    run_phases(request, config, dos, report, outcome);
  }
  take_findings(report, dos.search, outcome);
  if (outcome.refusal.empty()) print_closing_lines(outcome, console);
  return true;
}

}  // namespace

// Redirected, the console holds its text: the transcript is complete when
// the run returns, whichever way it ends.
int run_tarvolin(dos_services& dos, const dos_status& settings, int argc,
                 const char* const* argv) {
  const int64_t started_ms = dos_clock_ms();
  const std::string started = dos_utc_time_text();
  command_line line;
  if (dos_status read = read_options(argc, argv, line); !read.ok()) {
    write_plain_error("tarvolin: " + read.message() + "\nTry 'tarvolin --help'.\n");
    return 1;
  }
  // For shells and scripts: plain LF line ends, unlike a run's transcript.
  if (line.help) {
    dos.console.write_plain(help_text());
    return 0;
  }
  if (line.version) {
    dos.console.write_plain(std::string(tarvolin_banner) + tarvolin_copyright);
    return 0;
  }
  run_request request;
  request.report_to = line.report;
  request.dry_run = line.dry_run;
  run_outcome outcome;
  outcome.dry_run = line.dry_run;
  // A run refused before its configuration is read still reports, where
  // the report may go; the usage text ends no line.
  const dos_status refused =
      settings.ok() ? read_arguments(dos, line.arguments, request) : settings;
  if (!refused.ok()) {
    if (!report_may_go_there(dos, request, {})) return 1;
    if (refused.message() == usage_text)
      dos.console.print("%s", usage_text);
    else
      dos.console.print("%s\n", refused.message().c_str());
    outcome.refusal = refused.message();
  } else if (!read_config_and_run(request, dos, outcome)) {
    return 1;
  }
  dos.console.flush();
  // Told where it can still be read; the run itself was done.
  if (const dos_status failure = dos.console.failure(); !failure.ok()) {
    outcome.transcript_failure = failure.message();
    write_plain_error("tarvolin: the transcript could not be written: " + failure.message() +
                      "\n");
  }
  int status = exit_status(outcome);
  if (request.report_to.empty()) return status;
  const report_context context{argc, argv, started, started_ms, status};
  const std::string text = render_report(outcome, dos, context);
  if (const dos_status written = write_report(dos, request.report_to, text); !written.ok()) {
    write_plain_error("tarvolin: the report " + request.report_to + " could not be written: " +
                      written.message() + "\n");
    if (status == 0) status = 2;
  }
  return status;
}
