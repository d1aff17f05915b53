#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

// Bytes a DOS name may hold: none of the control bytes, DEL, space, dot or
// " * + , / : ; < = > ? [ \ ] |.
constexpr std::array<bool, 256> name_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x100; ++c) table[c] = c != 0x7F;
  for (unsigned char c : std::string_view("\"*+,/:;<=>?[\\]| ."))
    table[c] = false;
  return table;
}();

bool is_name_byte(char c) { return name_bytes[static_cast<unsigned char>(c)]; }

bool is_valid_field(std::string_view field, size_t longest) {
  if (field.empty() || field.size() > longest) return false;
  return std::all_of(field.begin(), field.end(), is_name_byte);
}

bool is_valid_name(std::string_view name) {
  if (name.size() > 12) return false;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return is_valid_field(name, 8);
  return is_valid_field(name.substr(0, dot), 8) &&
         is_valid_field(name.substr(dot + 1), 3);
}

// The alias without its "~N": base (at most 6 bytes) and extension.
struct alias_stem {
  char base[6];
  size_t base_size = 0;
  char extension[3];
  size_t extension_size = 0;
};

// Leading dots and all spaces go, and every dot but the last; each other
// byte that a name may not hold becomes "_".
alias_stem make_alias_stem(std::string_view host_name) {
  size_t start = 0;
  while (start < host_name.size() &&
         (host_name[start] == ' ' || host_name[start] == '.'))
    ++start;
  std::string_view text = host_name.substr(start);
  const size_t last_dot = text.rfind('.');
  const std::string_view base = text.substr(0, last_dot);
  const std::string_view extension =
      last_dot == std::string_view::npos ? std::string_view()
                                         : text.substr(last_dot + 1);
  alias_stem stem;
  for (char c : base) {
    if (stem.base_size == sizeof stem.base) break;
    if (c == ' ' || c == '.') continue;
    stem.base[stem.base_size++] = is_name_byte(c) ? ascii_upper(c) : '_';
  }
  for (char c : extension) {
    if (stem.extension_size == sizeof stem.extension) break;
    if (c == ' ') continue;
    stem.extension[stem.extension_size++] = is_name_byte(c) ? ascii_upper(c) : '_';
  }
  // A name of nothing but dots and spaces still needs a base.
  if (stem.base_size == 0) stem.base[stem.base_size++] = '_';
  return stem;
}

// Room for any DOS name and any alias: a base of 6, "~" and the digits of
// an int, a dot and 3.
constexpr size_t short_text_max = 24;

// Base, "~N" and extension; the base gives way to a longer number so that
// the two hold at most 8 bytes.
class alias_text {
 public:
  alias_text(const alias_stem& stem, int number) {
    char tail[16] = {'~'};
    const size_t tail_size = static_cast<size_t>(
        std::to_chars(tail + 1, tail + sizeof tail, number).ptr - tail);
    const size_t kept =
        tail_size > 8 ? stem.base_size : std::min(stem.base_size, 8 - tail_size);
    append(stem.base, kept);
    append(tail, tail_size);
    if (stem.extension_size > 0) {
      append(".", 1);
      append(stem.extension, stem.extension_size);
    }
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  void append(const char* text, size_t size) {
    std::copy(text, text + size, text_ + size_);
    size_ += size;
  }
  char text_[short_text_max];
  size_t size_ = 0;
};

// Open addressing from short texts (DOS names, alias stems) to a number,
// with room for `count` texts at most half full. The texts are kept in
// place, so a table is one block of plain bytes.
class text_table {
 public:
  explicit text_table(size_t count) : slots_(std::bit_ceil(2 * count + 8)) {}

  // The number kept for `text`, and whether this call added it (with 0).
  std::pair<int*, bool> insert(std::string_view text) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(text) & mask;;
         i = (i + 1) & mask) {
      slot& place = slots_[i];
      if (!place.used) {
        place.used = true;
        place.size = static_cast<uint8_t>(text.size());
        std::copy(text.begin(), text.end(), place.text);
        return {&place.number, true};
      }
      if (std::string_view(place.text, place.size) == text)
        return {&place.number, false};
    }
  }

 private:
  struct slot {
    char text[short_text_max];
    uint8_t size;
    bool used;
    int number;
  };
  static_assert(short_text_max < 256);
  std::vector<slot> slots_;
};

}  // namespace

std::vector<std::string> assign_dos_name_views(
    const std::vector<std::string_view>& host_names) {
  const size_t count = host_names.size();
  std::vector<std::string> dos_names(count);
  std::vector<uint32_t> needing_alias;
  // Of valid names that differ only in case, the first in byte order keeps
  // the upper-case form; the others are aliased as long names are, so that
  // each DOS name leads to one file.
  text_table upper_forms(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view host_name = host_names[i];
    if (!is_valid_name(host_name)) {
      needing_alias.push_back(static_cast<uint32_t>(i));
      continue;
    }
    std::string upper(host_name.size(), ' ');
    std::transform(host_name.begin(), host_name.end(), upper.begin(), ascii_upper);
    auto [owner, added] = upper_forms.insert(upper);
    if (added) {
      *owner = static_cast<int>(i);
      dos_names[i] = std::move(upper);
      continue;
    }
    uint32_t loser = static_cast<uint32_t>(i);
    if (host_name < host_names[*owner]) {
      loser = static_cast<uint32_t>(*owner);
      dos_names[i] = std::move(upper);
      dos_names[loser].clear();
      *owner = static_cast<int>(i);
    }
    needing_alias.push_back(loser);
  }
  if (needing_alias.empty()) return dos_names;

  // Aliases go out in byte order of the host names, so a directory gives
  // the same aliases on every run whatever order the host lists it in; and
  // the real 8.3 names are taken first, so that no alias takes one. Every
  // alias holds a "~", so only a real name with one can be in its way.
  std::sort(needing_alias.begin(), needing_alias.end(),
            [&](uint32_t a, uint32_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string_view> in_the_way;
  for (const std::string& dos_name : dos_names) {
    if (dos_name.find('~') != std::string::npos) in_the_way.push_back(dos_name);
  }
  text_table taken(in_the_way.size() + needing_alias.size());
  for (std::string_view dos_name : in_the_way) taken.insert(dos_name);
  // Each stem resumes at the number after its last alias: every lower one
  // is already taken, which keeps a directory of many like names linear.
  text_table next_number(needing_alias.size());
  for (uint32_t i : needing_alias) {
    const alias_stem stem = make_alias_stem(host_names[i]);
    char key[sizeof stem.base + 1 + sizeof stem.extension];
    std::copy(stem.base, stem.base + stem.base_size, key);
    key[stem.base_size] = '.';
    std::copy(stem.extension, stem.extension + stem.extension_size,
              key + stem.base_size + 1);
    int& number =
        *next_number.insert({key, stem.base_size + 1 + stem.extension_size}).first;
    if (number == 0) number = 1;
    alias_text alias(stem, number);
    while (!taken.insert(alias.view()).second) alias = alias_text(stem, ++number);
    ++number;
    dos_names[i] = alias.view();
  }
  return dos_names;
}

bool is_valid_dos_name(const std::string& host_name) {
  return is_valid_name(host_name);
}

std::vector<std::string> assign_dos_names(
    const std::vector<std::string>& host_names) {
  return assign_dos_name_views(
      std::vector<std::string_view>(host_names.begin(), host_names.end()));
}
