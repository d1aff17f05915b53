#include "config/config.h"

#include <cstring>
#include <string>

#include "report.h"
#include "text.h"

namespace {

constexpr int config_line_limit = 63;
constexpr char lossy_line_text[] =
    "its UTF-8 holds a character the code page lacks, read as \"_\"";

// One read of the file: at most the limit, upper-cased, stripped.
struct config_line {
  char text[config_line_limit + 1];
  int number;    // the file's line that this read began in
  bool met_end;  // this read ran out of characters
  bool whole;    // this read took its line end
  bool rest;     // this read went on with a line cut at the limit
};

// Reads a line at a time and counts the file's own lines, so that a
// warning can say where its cause is.
struct config_reader {
  run_state& run;
  dos_text_reader& file;
  int line_number = 1;  // of the next read
  bool in_cut_line = false;
  bool cut_line_fixed = false;  // the cut line is one of the first three
  int cut_line_number = 0;
};

constexpr int fixed_line_count = 3;

config_line read_line(config_reader& reader) {
  config_line line;
  line.number = reader.line_number;
  line.rest = reader.in_cut_line;
  const int length = reader.file.read_line(line.text, config_line_limit);
  line.met_end = reader.file.at_end();
  line.whole = length > 0 && line.text[length - 1] == '\n';
  strip_newline(upper_case(line.text));
  // A rest that is only the line end matters where it takes a fixed
  // line's place.
  if (line.rest && (line.text[0] != '\0' || reader.cut_line_fixed))
    note_config_warning(reader.run, reader.cut_line_number,
                        "longer than " + std::to_string(config_line_limit) +
                            " characters: its rest was read as a line of its own");
  const bool cut = !line.whole && !line.met_end;
  if (cut && !reader.in_cut_line) {
    reader.cut_line_number = line.number;
    reader.cut_line_fixed = line.number <= fixed_line_count;
  }
  reader.in_cut_line = cut;
  if (line.whole) ++reader.line_number;
  return line;
}

void add_drive_entries(run_state& run, const config_line& drive_line) {
  for (const char* drive = drive_line.text; *drive != '\0'; ++drive) {
    if (run.dir_count() >= run.dir_lines_capacity) return;
    std::string entry = "A:\\*.*";
    entry[0] = *drive;
    run.dir_table.push_back(entry);
    run.dir_line_numbers.push_back(drive_line.number);
  }
}

void add_directory_lines(config_reader& reader) {
  run_state& run = reader.run;
  int skipped = 0;
  for (;;) {
    config_line line = read_line(reader);
    if (line.met_end) {
      if (line.text[0] != '\0')
        note_config_warning(run, line.number, "the last line has no line end and was not used");
      break;
    }
    const size_t length = std::strlen(line.text);
    if (length < 6) {
      if (length > 0 && !line.rest)
        note_config_warning(run, line.number,
                            "fewer than 6 characters: the line was skipped");
      continue;
    }
    if (run.dir_count() >= run.dir_lines_capacity) {
      ++skipped;
      continue;
    }
    run.dir_table.push_back(line.text);
    run.dir_line_numbers.push_back(line.number);
  }
  run.dir_lines_skipped = skipped;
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
  // Messages name the file as the command line gave it, also when that was
  // a host path.
  if (run.config_file_name.empty()) run.config_file_name = config_file_name;
  const char* shown = run.config_file_name.c_str();
  std::string reason;
  std::unique_ptr<dos_text_reader> file =
      run.dos.open_text_read(config_file_name, reason);
  if (!file) {
    run.dos.print("Configuration file %s not found!\a", shown);
    // There, but not to be opened: the reason helps more than "not found".
    if (run.dos.exists(config_file_name))
      run.dos.print("\nCannot open %s: %s\n", shown, reason.c_str());
    return false;
  }
  config_reader reader{run, *file};
  run.index_file_name = read_line(reader).text;
  run.dirlist_file_name = read_line(reader).text;
  run.tabs_file_name = derive_tabs_file_name(run.index_file_name);
  add_drive_entries(run, read_line(reader));
  add_directory_lines(reader);
  for (int line : file->lossy_lines())
    note_config_warning(run, line, lossy_line_text);
  // Names and entries from a file read only in part are not to be used.
  if (file->failed()) {
    run.dos.print("Cannot read %s: %s; nothing was written\n", shown,
                  file->error_reason().c_str());
    return false;
  }
  return true;
}
