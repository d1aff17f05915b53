#include "collect/scan.h"

#include <cstring>

#include "collect/file_table.h"
#include "report.h"
#include "text.h"

namespace {

constexpr int title_limit = 63;
constexpr int name_line_limit = 14;

int scan_wildcard_entry(run_state& run, int number, const std::string& spec,
                        std::string& failure) {
  int count = 0;
  dos_find find;
  for (bool found = run.dos.find_first(spec.c_str(), dos_attribute_ordinary, find);
       found; found = run.dos.find_next(find)) {
    if (append_file_record(run, find.name, number)) ++count;
  }
  failure = find.failure;
  if (find.folder_missing)
    note_config_warning(run, run.dir_line_number(number),
                        "the folder of " + spec +
                            " does not exist: its files would count as offline");
  // The directory list shows the drive and its root: "C:\\".
  run.set_dir_line(number, run.dir_entry(number).substr(0, 3));
  return count;
}

// Reads on to the end of a line that did not fit its read.
void skip_rest_of_line(dos_text_reader& file) {
  char rest[name_line_limit + 1];
  for (;;) {
    int length = file.read_line(rest, name_line_limit);
    if (file.at_end() || (length > 0 && rest[length - 1] == '\n')) return;
  }
}

// The directory list shows the list's title, or the entry when it has none.
int scan_list_file(run_state& run, int number, std::string& failure) {
  const std::string& list_file_name = run.dir_entry(number);
  std::string reason;
  std::unique_ptr<dos_text_reader> file =
      run.dos.open_text_read(list_file_name.c_str(), reason);
  if (!file) {
    failure = "the list file cannot be opened: " + reason;
    return 0;
  }

  char title[title_limit + 1];
  if (file->read_line(title, title_limit) > 0)
    run.set_dir_line(number, strip_newline(upper_case(title)));

  int count = 0;
  char line[name_line_limit + 1];
  const int config_line = run.dir_line_number(number);
  for (;;) {
    int length = file->read_line(line, name_line_limit);
    if (file->at_end()) {
      if (length > 0)
        note_config_warning(run, config_line,
                            "the last line of " + list_file_name + " has no line end, so " +
                                strip_newline(upper_case(line)) + " is not used");
      break;
    }
    bool whole_line = length > 0 && line[length - 1] == '\n';
    // A name longer than a record holds keeps its first characters only.
    if (!whole_line) {
      line[file_name_max] = '\0';
      skip_rest_of_line(*file);
    }
    if (append_file_record(run, strip_newline(upper_case(line)), number))
      ++count;
  }
  for (int lossy : file->lossy_lines())
    note_config_warning(run, config_line,
                        "line " + std::to_string(lossy) + " of " + list_file_name +
                            ": its UTF-8 holds a character the code page lacks, read as \"_\"");
  if (file->failed()) failure = "read error: " + file->error_reason();
  return count;
}

// The scan of the entry of directory `number` and why it may have missed
// files.
int scan_entry(run_state& run, int number, std::string& failure) {
  std::string full;
  std::string reason;
  if (!run.dos.full_path(run.dir_entry(number).c_str(), full, &reason)) {
    failure = "no full path can be formed: " + reason;
    return 0;
  }
  dos_path_parts parts;
  split_path(full.c_str(), parts);
  if (has_wildcard(parts.base_name.c_str()) || has_wildcard(parts.extension.c_str()))
    return scan_wildcard_entry(run, number, full, failure);
  return scan_list_file(run, number, failure);
}

}  // namespace

bool has_wildcard(const char* text) {
  return std::strpbrk(text, "?*") != nullptr;
}

int scan_directory(run_state& run, int number, std::string& failure) {
  failure.clear();
  run.set_dir_line(number, run.dir_entry(number));
  const int64_t left_out_before = run.files_left_out;
  const int count = scan_entry(run, number, failure);
  const int64_t left_out = run.files_left_out - left_out_before;
  if (failure.empty() && left_out > 0)
    failure = std::to_string(left_out) + " files left out: the file table holds " +
              std::to_string(file_table_capacity) + " files";
  return count;
}
