#include "collect/file_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

bool name_before(const file_record* a, const file_record* b) {
  return compare_names(a->name, b->name) < 0;
}

}  // namespace

bool append_file_record(run_state& run, const char* name, int directory_number) {
  if (run.file_count >= file_table_capacity) {
    ++run.files_left_out;
    run.incomplete = true;
    return false;
  }
  // Room for every record was taken at the start: a record never moves.
  assert(run.file_store.size() < run.file_store.capacity());
  file_record& record = run.file_store.emplace_back();
  size_t length = std::min(std::strlen(name), sizeof record.name - 1);
  std::memcpy(record.name, name, length);
  record.name[length] = '\0';
  record.directory_number = static_cast<int16_t>(directory_number);
  run.file_table[run.file_count++] = &record;
  return true;
}

// Stable, so that the same input always gives the same output bytes. What
// the last sort left in order stays; the records appended since (the
// offline ones) are sorted alone and merged in behind equal names, which is
// the same order a stable sort of the whole table gives.
void sort_file_table(run_state& run) {
  auto* const first = run.file_table;
  auto* const last = run.file_table + run.file_count;
  auto* const appended = std::is_sorted_until(first, last, name_before);
  std::stable_sort(appended, last, name_before);
  std::inplace_merge(first, appended, last, name_before);
}

bool is_online(const run_state& run, const char* key, int count) {
  auto* const first = run.file_table;
  auto* const last = run.file_table + std::max(count, 0);
  auto* const found = std::lower_bound(
      first, last, key, [](const file_record* record, const char* name) {
        return compare_names(record->name, name) < 0;
      });
  return found != last && compare_names(key, (*found)->name) == 0;
}
