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

// The records lie apart on the heap, so each step of the search waits for
// memory; both records the next step may compare with are asked for early.
bool is_online(const run_state& run, const char* key, int count) {
  if (count <= 0) return false;
  const std::unique_ptr<file_record>* base = run.file_table;
  size_t size = static_cast<size_t>(count);
  // Narrows to the last slot whose name orders at or before the key.
  while (size > 1) {
    const size_t half = size / 2;
    const size_t next = (size - half) / 2;
    __builtin_prefetch(base[next].get());
    __builtin_prefetch(base[half + next].get());
    if (compare_names(key, base[half]->name) >= 0) base += half;
    size -= half;
  }
  return compare_names(key, (*base)->name) == 0;
}
