#pragma once

// The one hash table of names, for the platform's alias codes and the
// offline look-up alike: open addressing, the names kept by their owner.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// 32-bit FNV-1a of a text's bytes.
inline uint32_t fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Room for `count` names at most half full. A slot holds 1 + the number
// its owner gives the name, 0 when free: four bytes, not a name's sixteen,
// since every new page of memory costs a fault.
class name_slots {
 public:
  explicit name_slots(size_t count) : slots_(std::bit_ceil(2 * count + 2)) {}

  // The slot that holds the name whose FNV-1a is `hash`, or the free one
  // where it goes; `is_named(number)` tells whether the table's number
  // `number` is that name.
  template <typename name_test>
  uint32_t& slot_of(uint32_t hash, const name_test& is_named) {
    return slots_[place_of(hash, is_named)];
  }
  template <typename name_test>
  bool contains(uint32_t hash, const name_test& is_named) const {
    return slots_[place_of(hash, is_named)] != 0;
  }

 private:
  template <typename name_test>
  size_t place_of(uint32_t hash, const name_test& is_named) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0 && !is_named(slots_[i] - 1)) i = (i + 1) & mask;
    return i;
  }

  std::vector<uint32_t> slots_;
};
