#pragma once

// The file table: every collected file, in the order appended until it is
// sorted by name.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "file_record.h"
#include "name_slots.h"

class file_table {
 public:
  file_table();
  file_table(const file_table&) = delete;
  file_table& operator=(const file_table&) = delete;

  // Appends a record of `name` (at most 13 characters) under the directory
  // number. False, with nothing appended, when the table is full; the
  // refusal is counted in left_out().
  bool append(std::string_view name, int directory_number);
  // Orders the records by name, byte by byte, bytes unsigned; equal names
  // keep their order.
  void sort();

  int count() const { return static_cast<int>(records_.size()); }
  // Appends refused because the table was full.
  int64_t left_out() const { return left_out_; }
  // The record in slot `slot`, 0 to count() - 1: in the order appended
  // until a sort.
  const file_record& at(int slot) const { return records_[static_cast<size_t>(slot)]; }

 private:
  // Room for all is taken at the start: the table never grows.
  std::vector<file_record> records_;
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
  // Each name by its first slot.
  name_slots slots_;
};
