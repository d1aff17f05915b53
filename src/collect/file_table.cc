#include "collect/file_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>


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
  file_record** const first = slots_.data();
  file_record** const last = first + slots_.size();
  file_record** const appended = std::is_sorted_until(first, last, name_before);
  std::stable_sort(appended, last, name_before);
  std::inplace_merge(first, appended, last, name_before);
}

namespace {

// Whether the record at `place` in the store has the name.
struct named {
  const file_table& table;
  std::string_view name;
  bool operator()(uint32_t place) const {
    const char* stored = table.appended(place).name;
    for (char c : name) {
      if (*stored++ != c) return false;
    }
    return *stored == '\0';
  }
};

}  // namespace

online_names::online_names(const file_table& table)
    : table_(table), slots_(static_cast<size_t>(table.count())) {
  for (int slot = 0; slot < table.count(); ++slot) {
    const file_record& record = table.at(slot);
    const std::string_view name = record.name;
    uint32_t& place = slots_.slot_of(fnv1a(name), named{table, name});
    if (place == 0) place = table.place_of(record) + 1;
  }
}

bool online_names::contains(std::string_view name) const {
  return slots_.contains(fnv1a(name), named{table_, name});
}
