#include "output/index_files.h"

#include "output/output_file.h"

void write_name_index(run_state& run, const char* file_name) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(run, file_name, dos_file_mode::text);
  if (!file) return;
  for (int slot = 0; slot < run.file_count; ++slot) {
    const file_record& record = *run.file_table[slot];
    file->print("%-12s%4d\n", record.name, record.directory_number);
  }
  finish_output_file(run, file_name, *file);
}

void write_dirlist(run_state& run, const char* file_name) {
  std::unique_ptr<dos_output_file> file =
      create_output_file(run, file_name, dos_file_mode::text);
  if (!file) return;
  for (const std::string& entry : run.dir_table) file->print("%-63s.\n", entry.c_str());
  finish_output_file(run, file_name, *file);
}
