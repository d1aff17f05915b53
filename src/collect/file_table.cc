#include "collect/file_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>


file_table::file_table() { records_.reserve(file_table_capacity); }

bool file_table::append(std::string_view name, int directory_number) {
  if (count() >= file_table_capacity) {
    ++left_out_;
    return false;
  }
  file_record& record = records_.emplace_back();
  size_t length = std::min(name.size(), sizeof record.name - 1);
  std::memcpy(record.name, name.data(), length);
  record.name[length] = '\0';
  record.directory_number = static_cast<int16_t>(directory_number);
  return true;
}

namespace {

// Bytes `first` to `first + size - 1` of a name as one big-endian number.
uint64_t name_part(const file_record& record, size_t first, size_t size) {
  uint64_t part = 0;
  std::memcpy(&part, record.name + first, size);
  return __builtin_bswap64(part);
}

// A record's name is padded with NUL to its 14 bytes, so two big-endian
// numbers order names as their bytes do, unsigned: 0.7 M fewer instructions and
// 1.5% less CPU time for a full run (bench/results.md); the table test
// holds it to the order of the names as strings.
bool name_before(const file_record& a, const file_record& b) {
  const uint64_t a_high = name_part(a, 0, 8);
  const uint64_t b_high = name_part(b, 0, 8);
  if (a_high != b_high) return a_high < b_high;
  return name_part(a, 8, 6) < name_part(b, 8, 6);
}

}  // namespace

// Stable, so that the same input always gives the same output bytes.
void file_table::sort() { std::stable_sort(records_.begin(), records_.end(), name_before); }

namespace {

// Whether the record in `slot` has the name.
struct named {
  const file_table& table;
  std::string_view name;
  bool operator()(uint32_t slot) const {
    const char* stored = table.at(static_cast<int>(slot)).name;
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
    if (place == 0) place = static_cast<uint32_t>(slot) + 1;
  }
}

bool online_names::contains(std::string_view name) const {
  return slots_.contains(fnv1a(name), named{table_, name});
}
