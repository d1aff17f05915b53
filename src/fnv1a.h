#pragma once

// 32-bit FNV-1a of a text's bytes: the hash of every table of names.

#include <cstdint>
#include <string_view>

inline uint32_t fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}
