#include "output/index_files.h"

#include <charconv>
#include <cstring>

#include "output/reported_output.h"

// By hand: with snprintf a full run took 42% more instructions (callgrind)
// and 4 to 7% more CPU time. The line ends are made here, not by a text
// write: 0.8 M fewer instructions of a full run (callgrind).
size_t format_index_line(const file_record& record, char* line) {
  const size_t name_size = strnlen(record.name, sizeof record.name);
  // The name padded to 12 and the number right-aligned in 4 after it: the
  // spaces first, then what stands on them.
  std::memset(line, ' ', 12 + 4);
  std::memcpy(line, record.name, name_size);
  size_t size = name_size;
  // A name from an FMS record may hold an LF, which a text file ends as
  // any other.
  if (std::memchr(record.name, '\n', name_size) != nullptr) {
    size = 0;
    for (size_t i = 0; i < name_size; ++i) {
      if (record.name[i] == '\n') line[size++] = '\r';
      line[size++] = record.name[i];
    }
    std::memset(line + size, ' ', 12 + 4);
  }
  if (name_size < 12) size += 12 - name_size;
  char digits[8];
  const size_t digit_count = static_cast<size_t>(
      std::to_chars(digits, digits + sizeof digits, int{record.directory_number}).ptr -
      digits);
  if (digit_count < 4) size += 4 - digit_count;
  std::memcpy(line + size, digits, digit_count);
  size += digit_count;
  line[size++] = '\r';
  line[size++] = '\n';
  return size;
}

// Lines go to the file a few hundred at a time.
void write_name_index(const file_table& table, const char* file_name, dos_outputs& outputs,
                      run_report& report) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(outputs, file_name, dos_file_mode::binary, report);
  if (!file) return;
  char block[4096];
  size_t used = 0;
  for (int slot = 0; slot < table.count(); ++slot) {
    if (used + index_line_max > sizeof block) {
      file->write(block, used);
      used = 0;
    }
    used += format_index_line(table.at(slot), block + used);
  }
  file->write(block, used);
  finish_output_file(file_name, *file, report);
}

void write_dirlist(const directory_list& list, const char* file_name, dos_outputs& outputs,
                   run_report& report) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(outputs, file_name, dos_file_mode::text, report);
  if (!file) return;
  // "%-63s.\n": the text, padded to 63 columns and never cut.
  for (const std::string& entry : list.lines()) {
    std::string line = entry;
    if (line.size() < 63) line.resize(63, ' ');
    line += ".\n";
    file->write_text(line.data(), line.size());
  }
  finish_output_file(file_name, *file, report);
}
