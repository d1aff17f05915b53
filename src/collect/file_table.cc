#include "collect/file_table.h"

#include <algorithm>
#include <cstring>

bool append_file_record(run_state& run, const char* name, int directory_number) {
  if (run.file_count >= file_table_capacity) {
    ++run.files_left_out;
    run.incomplete = true;
    return false;
  }
  auto record = std::make_unique<file_record>();
  size_t length = std::min(std::strlen(name), sizeof record->name - 1);
  std::memcpy(record->name, name, length);
  record->name[length] = '\0';
  record->directory_number = static_cast<int16_t>(directory_number);
  run.file_table[run.file_count++] = std::move(record);
  return true;
}

int compare_names(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (*left == *right && *right != 0) {
    ++left;
    ++right;
  }
  if (*left == *right) return 0;
  return *left < *right ? -1 : 1;
}

void sort_file_table(run_state& run) {
  // Stable, so that the same input always gives the same output bytes.
  // The second sort finds the table sorted but for the offline records
  // behind it: those are sorted alone and merged in, which is stable too.
  auto less = [](const std::unique_ptr<file_record>& a,
                 const std::unique_ptr<file_record>& b) {
    return compare_names(a->name, b->name) < 0;
  };
  std::unique_ptr<file_record>* first = run.file_table;
  std::unique_ptr<file_record>* last = first + run.file_count;
  std::unique_ptr<file_record>* unsorted = std::is_sorted_until(first, last, less);
  std::stable_sort(unsorted, last, less);
  std::inplace_merge(first, unsorted, last, less);
}

bool is_online(const run_state& run, const char* key, int count) {
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    int order = compare_names(key, run.file_table[middle]->name);
    if (order == 0) return true;
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return false;
}
