#include "config/config.h"

#include <cstring>

#include "report.h"
#include "text.h"

namespace {

constexpr int config_line_limit = 63;

// One line of the file: read with the limit, upper-cased, stripped.
struct config_line {
  char text[config_line_limit + 1];
  bool met_end;  // this read ran out of characters
};

config_line read_line(dos_text_reader& file) {
  config_line line;
  file.read_line(line.text, config_line_limit);
  strip_newline(upper_case(line.text));
  line.met_end = file.at_end();
  return line;
}

void add_drive_entries(run_state& run, const char* drive_line) {
  for (const char* drive = drive_line; *drive != '\0'; ++drive) {
    if (run.dir_count() >= run.dir_lines_capacity) return;
    std::string entry = "A:\\*.*";
    entry[0] = *drive;
    run.dir_table.push_back(entry);
  }
}

void add_directory_lines(run_state& run, dos_text_reader& file) {
  int skipped = 0;
  for (;;) {
    config_line line = read_line(file);
    if (line.met_end) break;
    if (std::strlen(line.text) < 6) continue;
    if (run.dir_count() >= run.dir_lines_capacity) {
      ++skipped;
      continue;
    }
    run.dir_table.push_back(line.text);
  }
  if (skipped > 0)
    report_problem(run, "%d directory lines skipped: the directory table is full",
                   skipped);
}

}  // namespace

std::string derive_tabs_file_name(const std::string& index_file_name) {
  dos_path_parts parts;
  split_path(index_file_name.c_str(), parts);
  parts.base_name += "T";
  return join_path(parts);
}

bool read_config(run_state& run, const char* config_file_name) {
  std::string reason;
  std::unique_ptr<dos_text_reader> file =
      run.dos.open_text_read(config_file_name, reason);
  if (!file) {
    run.dos.print("Configuration file %s not found!\a", config_file_name);
    // There, but not to be opened: the reason helps more than "not found".
    if (run.dos.exists(config_file_name))
      run.dos.print("\nCannot open %s: %s\n", config_file_name, reason.c_str());
    return false;
  }
  run.index_file_name = read_line(*file).text;
  run.dirlist_file_name = read_line(*file).text;
  run.tabs_file_name = derive_tabs_file_name(run.index_file_name);
  add_drive_entries(run, read_line(*file).text);
  add_directory_lines(run, *file);
  // Names and entries from a file read only in part are not to be used.
  if (file->failed()) {
    run.dos.print("Cannot read %s: %s; nothing was written\n", config_file_name,
                  file->error_reason().c_str());
    return false;
  }
  return true;
}
