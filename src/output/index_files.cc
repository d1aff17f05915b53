#include "output/index_files.h"

#include <charconv>
#include <cstring>

#include "output/output_file.h"

size_t format_index_line(const file_record& record, char (&line)[index_line_max]) {
  const void* end = std::memchr(record.name, '\0', sizeof record.name);
  const size_t name_size =
      end ? static_cast<size_t>(static_cast<const char*>(end) - record.name)
          : sizeof record.name;
  std::memcpy(line, record.name, name_size);
  size_t size = name_size;
  while (size < 12) line[size++] = ' ';
  char digits[8];
  const size_t digit_count = static_cast<size_t>(
      std::to_chars(digits, digits + sizeof digits, int{record.directory_number}).ptr -
      digits);
  for (size_t pad = digit_count; pad < 4; ++pad) line[size++] = ' ';
  std::memcpy(line + size, digits, digit_count);
  size += digit_count;
  line[size++] = '\n';
  return size;
}

void write_name_index(run_state& run, const char* file_name) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(run, file_name, dos_file_mode::text);
  if (!file) return;
  char line[index_line_max];
  for (int slot = 0; slot < run.file_count; ++slot)
    file->write_text(line, format_index_line(*run.file_table[slot], line));
  finish_output_file(run, file_name, *file);
}

void write_dirlist(run_state& run, const char* file_name) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(run, file_name, dos_file_mode::text);
  if (!file) return;
  for (const std::string& entry : run.dir_table) file->print("%-63s.\n", entry.c_str());
  finish_output_file(run, file_name, *file);
}
