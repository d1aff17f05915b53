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

// compare_names of a and b, given their prefixes: the names themselves are
// read only when the prefixes are equal and neither name ends within them.
int compare_keyed(uint64_t a_prefix, const char* a, uint64_t b_prefix,
                  const char* b) {
  if (a_prefix != b_prefix) return a_prefix < b_prefix ? -1 : 1;
  if ((a_prefix & 0xFF) == 0) return 0;
  return compare_names(a + 8, b + 8);
}

// Plain values, so that the sort moves them as bytes; the table takes the
// records back when the sorted ones are merged in.
struct keyed_record {
  uint64_t prefix;
  file_record* record;
};

// The records of slots first .. last - 1, taken out of the table, in a
// stable order of their names.
std::vector<keyed_record> take_sorted(run_state& run, int first, int last) {
  std::vector<keyed_record> taken;
  taken.reserve(static_cast<size_t>(last - first));
  for (int slot = first; slot < last; ++slot) {
    const uint64_t prefix = name_prefix(run.file_table[slot]->name);
    taken.push_back({prefix, run.file_table[slot].release()});
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const keyed_record& a, const keyed_record& b) {
                     return compare_keyed(a.prefix, a.record->name, b.prefix,
                                          b.record->name) < 0;
                   });
  return taken;
}

}  // namespace

void sort_file_table(run_state& run) {
  // Stable, so that the same input always gives the same output bytes.
  // The slots the last sort left in order stay where they are; the records
  // appended since are sorted alone and merged in from the back, each
  // behind the equal names already there.
  int sorted = run.sorted_count;
  std::vector<keyed_record> appended = take_sorted(run, sorted, run.file_count);
  size_t left = appended.size();
  for (int slot = run.file_count; left > 0;) {
    --slot;
    const keyed_record& next = appended[left - 1];
    if (sorted > 0 && compare_keyed(next.prefix, next.record->name,
                                    run.name_keys[sorted - 1],
                                    run.file_table[sorted - 1]->name) < 0) {
      --sorted;
      run.file_table[slot] = std::move(run.file_table[sorted]);
      run.name_keys[slot] = run.name_keys[sorted];
    } else {
      --left;
      run.file_table[slot].reset(appended[left].record);
      run.name_keys[slot] = appended[left].prefix;
    }
  }
  run.sorted_count = run.file_count;
}

bool is_online(const run_state& run, const char* key, int count) {
  if (count <= 0) return false;
  // The keys lie side by side; a record is read only for a name that
  // matches in its first 8 bytes.
  const uint64_t key_prefix = name_prefix(key);
  auto order_at = [&](int slot) {
    return compare_keyed(run.name_keys[slot], run.file_table[slot]->name,
                         key_prefix, key);
  };
  // Narrows slots 0 .. count - 1 to the one where the key belongs. Which
  // half holds it is a coin toss to the processor, so no jump decides it.
  int first = 0;
  for (int length = count; length > 1;) {
    const int half = length / 2;
    first = order_at(first + half) < 0 ? first + half : first;
    length -= half;
  }
  if (order_at(first) < 0) ++first;
  return first < count && order_at(first) == 0;
}
