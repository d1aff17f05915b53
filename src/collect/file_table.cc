#include "collect/file_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace {

// A lambda, not a function: the sort gets it inlined.
constexpr auto name_before = [](const file_record* a, const file_record* b) {
  return compare_names(a->name, b->name) < 0;
};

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

namespace {

// FNV-1a of the name's bytes.
size_t name_hash(const char* name) {
  uint32_t hash = 2166136261u;
  for (; *name != 0; ++name) {
    hash ^= static_cast<unsigned char>(*name);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

static_assert(file_table_capacity < 65535, "a place in the store and 1 fit two bytes");

online_names::online_names(const run_state& run, int count)
    : store_(run.file_store),
      slots_(std::bit_ceil(2 * static_cast<size_t>(std::max(count, 0)) + 2)) {
  const size_t mask = slots_.size() - 1;
  for (int slot = 0; slot < count; ++slot) {
    const file_record* record = run.file_table[slot];
    size_t i = name_hash(record->name) & mask;
    while (slots_[i] != 0 && compare_names(store_[slots_[i] - 1].name, record->name) != 0)
      i = (i + 1) & mask;
    slots_[i] = static_cast<uint16_t>(record - store_.data() + 1);
  }
}

bool online_names::contains(const char* name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = name_hash(name) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    if (compare_names(store_[slots_[i] - 1].name, name) == 0) return true;
  }
  return false;
}

bool is_online(const online_names& names, const char* key) { return names.contains(key); }
