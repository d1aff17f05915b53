#include "collect/file_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

namespace {

bool name_less(const std::unique_ptr<file_record>& a,
               const std::unique_ptr<file_record>& b) {
  return compare_names(a->name, b->name) < 0;
}

// A name's first 8 bytes as one number in the same order; bytes after the
// NUL count as 0, like the NUL itself.
uint64_t name_prefix(const char* name) {
  uint64_t prefix = 0;
  bool ended = false;
  for (size_t i = 0; i < 8; ++i) {
    ended = ended || name[i] == '\0';
    prefix = prefix << 8 | (ended ? 0u : static_cast<unsigned char>(name[i]));
  }
  return prefix;
}

// A stable sort of the slots, most comparisons made between numbers held
// side by side rather than between names scattered over the heap.
void sort_slots(std::unique_ptr<file_record>* first,
                std::unique_ptr<file_record>* last) {
  struct keyed {
    uint64_t prefix;
    uint32_t slot;
  };
  std::vector<keyed> keys;
  keys.reserve(static_cast<size_t>(last - first));
  for (auto* at = first; at < last; ++at)
    keys.push_back({name_prefix((*at)->name), static_cast<uint32_t>(at - first)});
  std::stable_sort(keys.begin(), keys.end(), [&](const keyed& a, const keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Equal up to a NUL within the first 8 bytes: equal names.
    if ((a.prefix & 0xFF) == 0) return false;
    return compare_names(first[a.slot]->name + 8, first[b.slot]->name + 8) < 0;
  });
  std::vector<std::unique_ptr<file_record>> sorted;
  sorted.reserve(keys.size());
  for (const keyed& key : keys) sorted.push_back(std::move(first[key.slot]));
  std::move(sorted.begin(), sorted.end(), first);
}

}  // namespace

void sort_file_table(run_state& run) {
  // Stable, so that the same input always gives the same output bytes.
  // The second sort finds the table sorted but for the offline records
  // behind it: those are sorted alone and merged in, which is stable too.
  std::unique_ptr<file_record>* first = run.file_table;
  std::unique_ptr<file_record>* last = first + run.file_count;
  std::unique_ptr<file_record>* unsorted = std::is_sorted_until(first, last, name_less);
  sort_slots(unsorted, last);
  std::inplace_merge(first, unsorted, last, name_less);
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
