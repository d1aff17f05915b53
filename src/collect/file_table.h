#pragma once

// The file table: every collected file, in the order appended until it is
// sorted by name.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "file_record.h"
#include "name_slots.h"

// Byte-wise order of two names, bytes unsigned: -1, 0 or +1. Inline, for
// the sort and the lookup that call it for every comparison of names this
// short.
inline int compare_names(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (*left == *right && *right != 0) {
    ++left;
    ++right;
  }
  if (*left == *right) return 0;
  return *left < *right ? -1 : 1;
}

class file_table {
 public:
  file_table();
  file_table(const file_table&) = delete;
  file_table& operator=(const file_table&) = delete;

  // Appends a record of `name` (at most 13 characters) under the directory
  // number. False, with nothing appended, when the table is full; the
  // refusal is counted in left_out().
  bool append(const char* name, int directory_number);
  // Orders the slots by name; equal names keep their order.
  void sort();

  int count() const { return static_cast<int>(slots_.size()); }
  // Appends refused because the table was full.
  int64_t left_out() const { return left_out_; }
  // The record in slot `slot`, 0 to count() - 1.
  const file_record& at(int slot) const { return *slots_[static_cast<size_t>(slot)]; }
  // The place of a record in the order appended.
  uint32_t place_of(const file_record& record) const {
    return static_cast<uint32_t>(&record - store_.data());
  }
  const file_record& appended(uint32_t place) const { return store_[place]; }

 private:
  // Room for all is taken at the start, so a record never moves; the sort
  // moves only the slots, each of which points at one record here.
  std::vector<file_record> store_;
  std::vector<file_record*> slots_;
  int64_t left_out_ = 0;
};

// The names in the table now, as the offline pass looks them up. Hashed: a
// binary search of the sorted slots took 2.4 M more instructions and 6%
// more CPU time for a full run (bench/results.md).
class online_names {
 public:
  explicit online_names(const file_table& table);
  bool contains(std::string_view name) const;

 private:
  const file_table& table_;
  // Each record by its place in the store.
  name_slots slots_;
};
