#pragma once

#include <cstdint>

// One collected file: its name and the number of its directory entry.
struct file_record {
  char name[14];  // up to 13 characters and a NUL
  int16_t directory_number;
};

constexpr int file_table_capacity = 16384;
constexpr int file_name_max = 13;
