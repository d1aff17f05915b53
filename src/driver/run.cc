#include "driver/run.h"

#include <cstring>
#include <memory>
#include <string>

#include "collect/file_table.h"
#include "collect/scan.h"
#include "config/config.h"
#include "offline/offline.h"
#include "output/index_files.h"
#include "output/tabs_file.h"
#include "report.h"
#include "run_state.h"
#include "version.h"

namespace {

constexpr char usage_text[] =
    "Syntax: TARVOLIN <config file> [<fms file> <width> <offline macro file>]";
constexpr char banner[] = "TARVOLIN FAST!   V" TARVOLIN_VERSION "\n";
constexpr char version_text[] =
    "Copyright 2026 The TARVOLIN authors\n"
    "MIT License\n";
constexpr char help_text[] =
    "\n"
    "  <config file>         output file names, drive letters and directory\n"
    "                        entries, one a line\n"
    "  <fms file>            fixed-record file database whose records of\n"
    "                        vanished files are marked offline, in place\n"
    "  <width>               its record width: a record is width + 38 bytes\n"
    "                        (-5 to 62)\n"
    "  <offline macro file>  named in the offline entry; never opened\n"
    "Drive L: is the host directory in TARVOLIN_DRIVE_L (A to Z); C: is / unless\n"
    "TARVOLIN_DRIVE_C is set. Exit status 0: done, 1: not started, 2: incomplete.\n"
    "Files, formats and examples: man tarvolin\n";

// Returns how many entries may have given fewer files than they hold.
int collect_files(run_state& run) {
  int failures = 0;
  const int configured = run.dir_count();
  for (int position = 0; position < configured; ++position) {
    const std::string shown = run.dir_table[position];
    run.dos.print("Getting files in %s... ", shown.c_str());
    std::string failure;
    int found = scan_directory(run, position, failure);
    run.dos.print("%d files found\n", found);
    if (failure.empty()) continue;
    report_problem(run, "Cannot scan %s: %s", shown.c_str(), failure.c_str());
    ++failures;
  }
  return failures;
}

// A record is marked offline only on the strength of a complete scan.
void run_offline_phase(run_state& run, const char* fms_file,
                       const char* macro_file, int record_length,
                       int scan_failures) {
  offline_setup setup;
  prepare_offline(run, fms_file, macro_file, setup);
  setup.record_length = record_length;
  run.dos.print("Getting offline files in %s... ", setup.fms_path.c_str());
  const int position = run.dir_count();
  run.dir_table.push_back(setup.entry_text);
  if (setup.fms_path_formed) run.dos.protect_input(setup.fms_path.c_str());
  long long offline = 0;
  if (scan_failures > 0)
    report_problem(run,
                   "The offline pass did not run: %d directory entries were "
                   "not scanned whole, and no record may be marked offline "
                   "for files a scan missed",
                   scan_failures);
  else
    offline = offline_pass(run, setup, position);
  run.dos.print("%lld files offline\n", offline);
  run.dos.print("%lld files replaced, %lld files deleted\n",
                static_cast<long long>(run.replaced_count),
                static_cast<long long>(run.deleted_count));
}

// An output that the configuration leaves without a name is not written.
bool has_name(run_state& run, const std::string& name, const char* output,
              int line, const char* config_file) {
  if (!name.empty()) return true;
  report_problem(run, "Cannot write the %s: line %d of %s is empty", output,
                 line, config_file);
  return false;
}

void write_outputs(run_state& run, const char* config_file) {
  run.dos.print("writing %s... ", run.index_file_name.c_str());
  if (has_name(run, run.index_file_name, "name index", 1, config_file))
    write_name_index(run, run.index_file_name.c_str());
  run.dos.print("writing %s...\n", run.dirlist_file_name.c_str());
  if (has_name(run, run.dirlist_file_name, "directory list", 2, config_file))
    write_dirlist(run, run.dirlist_file_name.c_str());
  run.dos.print("Creating tabs list... ");
  build_tab_table(run);
  run.dos.print("writing %s...\n", run.tabs_file_name.c_str());
  write_tabs_file(run, run.tabs_file_name.c_str());
}

void release_tables(run_state& run) {
  // The records live in one store, released at once.
  run.file_count = 0;
  std::vector<file_record>().swap(run.file_store);
  for (std::string& entry : run.dir_table) std::string().swap(entry);
  run.dir_table.clear();
}

int run_steps(dos_system& dos, int argc, const char* const* argv) {
  const int arguments = argc - 1;
  // Only as the sole argument: anything else is a configuration file name.
  // For shells and scripts: plain LF line ends, unlike a run's transcript.
  if (arguments == 1 && std::strcmp(argv[1], "--help") == 0) {
    dos.write_plain(std::string(usage_text) + help_text);
    return 0;
  }
  if (arguments == 1 && std::strcmp(argv[1], "--version") == 0) {
    dos.write_plain(std::string(banner) + version_text);
    return 0;
  }
  // Two or three arguments name an FMS file without its width or macro file.
  if (arguments == 0 || arguments == 2 || arguments == 3) {
    dos.print("%s", usage_text);
    return 1;
  }
  const bool offline_phase = arguments >= 4;

  auto run = std::make_unique<run_state>(dos);
  int record_length = 0;
  if (offline_phase) {
    std::string message;
    if (!read_record_length(argv[3], record_length, message)) {
      dos.print("%s\n", message.c_str());
      return 1;
    }
    run->dir_lines_capacity = dir_table_capacity - 1;
  }

  dos.print("%s", banner);
  dos.print("Reading config file %s...\n", argv[1]);
  if (!read_config(*run, argv[1])) return 1;

  const int scan_failures = collect_files(*run);
  const int64_t left_out_by_scan = run->files_left_out;
  dos.print("Sorting %u files...\n", static_cast<unsigned>(run->file_count));
  sort_file_table(*run);
  if (offline_phase)
    run_offline_phase(*run, argv[2], argv[4], record_length, scan_failures);
  dos.print("Re-sorting %u files... ", static_cast<unsigned>(run->file_count));
  sort_file_table(*run);
  write_outputs(*run, argv[1]);

  // The scan reported its own; these are offline files.
  if (run->files_left_out > left_out_by_scan)
    report_problem(*run,
                   "%lld offline files left out: the file table holds %d files",
                   static_cast<long long>(run->files_left_out - left_out_by_scan),
                   file_table_capacity);
  dos.print("TARVOLIN done!\n");
  release_tables(*run);
  return run->incomplete ? 2 : 0;
}

}  // namespace

// Redirected, the console holds its text: the transcript is complete when
// the run returns, whichever way it ends.
int run_tarvolin(dos_system& dos, int argc, const char* const* argv) {
  const int status = run_steps(dos, argc, argv);
  dos.flush_console();
  return status;
}
