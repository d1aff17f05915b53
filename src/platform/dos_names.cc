#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

bool is_name_byte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return c >= 0x80 || std::strchr("\"*+,/:;<=>?[\\]| .", c) == nullptr;
}

bool is_valid_field(std::string_view field, size_t longest) {
  if (field.empty() || field.size() > longest) return false;
  for (char c : field) {
    if (!is_name_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string upper_case(std::string text) {
  for (char& c : text) c = ascii_upper(c);
  return text;
}

// The alias without its "~N": base (at most 6 bytes) and extension.
struct alias_stem {
  std::string base;
  std::string extension;
};

alias_stem make_alias_stem(const std::string& host_name) {
  std::string text;
  for (char c : host_name) {
    if (c != ' ') text += c;
  }
  text.erase(0, text.find_first_not_of('.'));
  size_t last_dot = text.rfind('.');
  std::string base = text.substr(0, last_dot);
  std::string extension =
      last_dot == std::string::npos ? "" : text.substr(last_dot + 1);
  base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
  for (std::string* field : {&base, &extension}) {
    for (char& c : *field) {
      if (!is_name_byte(static_cast<unsigned char>(c))) c = '_';
    }
    *field = upper_case(*field);
  }
  // A name of nothing but dots and spaces still needs a base.
  if (base.empty()) base = "_";
  return {base.substr(0, 6), extension.substr(0, 3)};
}

std::string alias_for(const alias_stem& stem, int number) {
  std::string tail = "~" + std::to_string(number);
  std::string alias = stem.base.substr(0, 8 - tail.size()) + tail;
  if (!stem.extension.empty()) alias += "." + stem.extension;
  return alias;
}

}  // namespace

bool is_valid_dos_name(const std::string& host_name) {
  size_t dot = host_name.find('.');
  if (dot == std::string::npos) return is_valid_field(host_name, 8);
  std::string_view name(host_name);
  return is_valid_field(name.substr(0, dot), 8) &&
         is_valid_field(name.substr(dot + 1), 3);
}

std::vector<std::string> assign_dos_names(
    const std::vector<std::string>& host_names) {
  // Aliases go out in byte order of host names, so a directory gives the
  // same aliases on every run whatever order the host lists it in.
  std::vector<size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });

  std::vector<std::string> dos_names(host_names.size());
  std::unordered_set<std::string> taken;
  std::vector<size_t> needing_alias;
  // Real 8.3 names first, so that no alias can take one of them. Names
  // that differ only in case all show as the same DOS name.
  for (size_t index : order) {
    const std::string& host_name = host_names[index];
    if (is_valid_dos_name(host_name)) {
      dos_names[index] = upper_case(host_name);
      taken.insert(dos_names[index]);
    } else {
      needing_alias.push_back(index);
    }
  }
  // Each stem resumes at the number after its last alias: every lower one
  // is already taken, which keeps a directory of many like names linear.
  std::unordered_map<std::string, int> next_number;
  for (size_t index : needing_alias) {
    alias_stem stem = make_alias_stem(host_names[index]);
    int& number = next_number[stem.base + "." + stem.extension];
    if (number == 0) number = 1;
    std::string alias = alias_for(stem, number);
    while (!taken.insert(alias).second) alias = alias_for(stem, ++number);
    ++number;
    dos_names[index] = alias;
  }
  return dos_names;
}
