/*
 * Turns one configuration entry into records of the file table. scan_directory sets the entry's
 * own text as its directory list line, forms the full path, then picks a directory search or a
 * list file. Both routes append through add, which counts what the table took, and both may
 * replace the directory list line with a better one. The scan struct carries the references they
 * share, and its found count goes back to the caller on failure as well as on success.
 */
#include "collect/scan.h"

#include <cstring>

#include "collect/file_table.h"
#include "text.h"

namespace {

// A title of exactly 63 characters leaves its line end unread, and the name loop then takes that
// as an empty name.
constexpr int title_limit = 63;
// Thirteen characters of name and the line end fit in one read.
constexpr int name_line_limit = 14;

// What one scan reads and fills.
struct scan {
  const directory_entry& entry;
  int number;
  dos_search& search;
  dos_inputs& inputs;
  file_table& table;
  directory_list& list;
  run_report& report;
  int found = 0;
};

void add(scan& scan, const char* name) {
  // A refused record is not counted here; scan_directory learns of it from left_out.
  if (scan.table.append(name, scan.number)) ++scan.found;
}

dos_status scan_wildcard_entry(scan& scan, const std::string& spec) {
  dos_find find;
  // Which names a full table keeps hangs on their order, and nothing else
  // does: names in one folder differ, and the table is sorted stably.
  const auto room = static_cast<size_t>(file_table_capacity - scan.table.count());
  for (bool more = scan.search.find_first(spec.c_str(), find, room); more;
       more = scan.search.find_next(find))
    add(scan, find.name());
  // The directory list shows the drive and its root: "C:\\".
  scan.list.set(scan.number, scan.entry.text.substr(0, 3));
  // Success and real read failures go back as they are; only a missing folder becomes a warning
  // and a success.
  if (!find.status().is(dos_status::kind::not_found)) return find.status();
  scan.report.warn(run_report::warning_kind::missing_folder, scan.entry.line,
                   "the folder of " + spec +
                                        " does not exist: its files would count as offline");
  return {};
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
dos_status scan_list_file(scan& scan) {
  const std::string& list_file_name = scan.entry.text;
  std::unique_ptr<dos_text_reader> file;
  if (dos_status opened = scan.inputs.open_text_read(list_file_name.c_str(), file); !opened.ok())
    return dos_status::io_error("the list file cannot be opened: " + opened.message());

  char title[title_limit + 1];
  if (file->read_line(title, title_limit) > 0)
    scan.list.set(scan.number, strip_newline(upper_case(title)));

  char line[name_line_limit + 1];
  for (;;) {
    int length = file->read_line(line, name_line_limit);
    // Tested before the text is used, so a name that runs into the end of the file is reported and
    // not added.
    if (file->at_end()) {
      if (length > 0)
        scan.report.warn(run_report::warning_kind::list_no_line_end, scan.entry.line,
                         "the last line of " + list_file_name +
                                              " has no line end, so " +
                                              strip_newline(upper_case(line)) + " is not used");
      break;
    }
    bool whole_line = length > 0 && line[length - 1] == '\n';
    // A name longer than a record holds keeps its first characters only.
    if (!whole_line) {
      // ABCDEFGHIJ.ZIP fills the read with 14 characters and is cut to ABCDEFGHIJ.ZI. The rest of
      // its line must be skipped, or it would come back as the next name.
      line[file_name_max] = '\0';
      skip_rest_of_line(*file);
    }
    add(scan, strip_newline(upper_case(line)));
  }
  for (int lossy : file->lossy_lines())
    scan.report.warn(run_report::warning_kind::list_lossy_line, scan.entry.line,
                     "line " + std::to_string(lossy) + " of " + list_file_name +
                         ": its UTF-8 holds a character the code page lacks, read as \"_\"");
  // A failed read ends the loop just as the end of the file does, so only the status tells them
  // apart. Names added before it stay in the table.
  if (!file->status().ok()) return dos_status::io_error("read error: " + file->status().message());
  return {};
}

}  // namespace

bool has_wildcard(const char* text) {
  return std::strpbrk(text, "?*") != nullptr;
}

dos_status scan_directory(const configuration& config, int number, const dos_drives& drives,
                          dos_search& search, dos_inputs& inputs, file_table& table,
                          directory_list& list, run_report& report, int& found) {
  scan scan{config.entry(number), number, search, inputs, table, list, report};
  list.set(number, scan.entry.text);
  // The table counts refusals over its whole life; the difference is this entry's share.
  const int64_t left_out_before = table.left_out();
  std::string full;
  dos_status status = drives.full_path(scan.entry.text.c_str(), full);
  if (!status.ok()) {
    status = dos_status::invalid("no full path can be formed: " + status.message());
  } else {
    // Folder parts are not looked at: T:\F*\CD1.LST is opened as a list file.
    dos_path_parts parts;
    split_path(full.c_str(), parts);
    status = has_wildcard(parts.base_name.c_str()) || has_wildcard(parts.extension.c_str())
                 ? scan_wildcard_entry(scan, full)
                 : scan_list_file(scan);
  }
  found = scan.found;
  const int64_t left_out = table.left_out() - left_out_before;
  // An earlier failure keeps its own message even when the table also ran full.
  if (status.ok() && left_out > 0)
    status = dos_status::io_error(std::to_string(left_out) +
                                  " files left out: the file table holds " +
                                  std::to_string(file_table_capacity) + " files");
  return status;
}
