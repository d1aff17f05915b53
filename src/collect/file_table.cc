#include "collect/file_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "fnv1a.h"

namespace {

// A lambda, not a function: the sort gets it inlined.
constexpr auto name_before = [](const file_record* a, const file_record* b) {
  return compare_names(a->name, b->name) < 0;
};

}  // namespace

file_table::file_table() {
  store_.reserve(file_table_capacity);
  slots_.reserve(file_table_capacity);
}

bool file_table::append(const char* name, int directory_number) {
  if (count() >= file_table_capacity) {
    ++left_out_;
    return false;
  }
  // Room for every record was taken at the start: a record never moves.
  assert(store_.size() < store_.capacity());
  file_record& record = store_.emplace_back();
  size_t length = std::min(std::strlen(name), sizeof record.name - 1);
  std::memcpy(record.name, name, length);
  record.name[length] = '\0';
  record.directory_number = static_cast<int16_t>(directory_number);
  slots_.push_back(&record);
  return true;
}

// Stable, so that the same input always gives the same output bytes. What
// the last sort left in order stays; the records appended since (the
// offline ones) are sorted alone and merged in behind equal names, which is
// the same order a stable sort of the whole table gives.
void file_table::sort() {
  auto first = slots_.begin();
  auto last = slots_.end();
  auto appended = std::is_sorted_until(first, last, name_before);
  std::stable_sort(appended, last, name_before);
  std::inplace_merge(first, appended, last, name_before);
}

static_assert(file_table_capacity < 65535, "a place in the store and 1 fit two bytes");

online_names::online_names(const file_table& table)
    : table_(table),
      slots_(std::bit_ceil(2 * static_cast<size_t>(table.count()) + 2)) {
  const size_t mask = slots_.size() - 1;
  for (int slot = 0; slot < table.count(); ++slot) {
    const file_record& record = table.at(slot);
    size_t i = fnv1a(record.name) & mask;
    while (slots_[i] != 0 &&
           compare_names(table_.appended(slots_[i] - 1u).name, record.name) != 0)
      i = (i + 1) & mask;
    slots_[i] = static_cast<uint16_t>(table.place_of(record) + 1);
  }
}

bool online_names::contains(const char* name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = fnv1a(name) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    if (compare_names(table_.appended(slots_[i] - 1u).name, name) == 0) return true;
  }
  return false;
}
