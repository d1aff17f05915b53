#include "config/config.h"

#include <cstring>
#include <string>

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
  run_report& report;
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
    reader.report.warn(run_report::warning_kind::long_line, reader.cut_line_number,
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

void add_drive_entries(configuration& config, int capacity, const config_line& drive_line) {
  for (const char* drive = drive_line.text; *drive != '\0'; ++drive) {
    if (config.entry_count() >= capacity) return;
    std::string entry = "A:\\*.*";
    entry[0] = *drive;
    config.entries.push_back({entry, drive_line.number});
  }
}

void add_directory_lines(config_reader& reader, int capacity, configuration& config) {
  run_report& report = reader.report;
  int skipped = 0;
  for (;;) {
    config_line line = read_line(reader);
    if (line.met_end) {
      if (line.text[0] != '\0')
        report.warn(run_report::warning_kind::no_line_end, line.number,
                    "the last line has no line end and was not used");
      break;
    }
    const size_t length = std::strlen(line.text);
    if (length < 6) {
      if (length > 0 && !line.rest)
        report.warn(run_report::warning_kind::short_line, line.number,
                    "fewer than 6 characters: the line was skipped");
      continue;
    }
    if (config.entry_count() >= capacity) {
      ++skipped;
      continue;
    }
    config.entries.push_back({line.text, line.number});
  }
  config.lines_skipped = skipped;
}

}  // namespace

std::string derive_tabs_file_name(const std::string& index_file_name) {
  dos_path_parts parts;
  split_path(index_file_name.c_str(), parts);
  parts.base_name += "T";
  return join_path(parts);
}

dos_status read_config(dos_inputs& inputs, const char* path, const std::string& shown,
                       int capacity, configuration& config, run_report& report) {
  config.file_name = shown;
  std::unique_ptr<dos_text_reader> file;
  if (dos_status opened = inputs.open_text_read(path, file); !opened.ok()) {
    std::string text = "Configuration file " + shown + " not found!\a";
    // There, but not to be opened: the reason helps more than "not found".
    if (inputs.exists(path)) text += "\nCannot open " + shown + ": " + opened.message() + "\n";
    return dos_status::not_found(text);
  }
  config_reader reader{report, *file};
  config.index_file_name = read_line(reader).text;
  config.dirlist_file_name = read_line(reader).text;
  config.tabs_file_name = derive_tabs_file_name(config.index_file_name);
  add_drive_entries(config, capacity, read_line(reader));
  add_directory_lines(reader, capacity, config);
  for (int line : file->lossy_lines())
    report.warn(run_report::warning_kind::lossy_line, line, lossy_line_text);
  // Names and entries from a file read only in part are not to be used.
  if (!file->status().ok())
    return dos_status::io_error("Cannot read " + shown + ": " + file->status().message() +
                                "; nothing was written\n");
  return {};
}
