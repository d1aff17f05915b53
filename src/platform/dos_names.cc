// DOS names of host files. Other programs store these names (FMS records,
// configuration lines, the name index), so the rule below is a stored
// format: changing it changes what users have stored.

#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <string_view>

#include <utf8proc.h>

#include <cstdio>

#include "name_slots.h"
#include "platform/code_page.h"
#include "platform/names.h"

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

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '.' && dot == std::string_view::npos) {
      dot = i;
    } else if (!is_name_byte(name[i])) {
      return false;
    }
  }
  if (dot == std::string_view::npos) return name.size() <= 8;
  const size_t extension = name.size() - dot - 1;
  return dot >= 1 && dot <= 8 && extension >= 1 && extension <= 3;
}


}  // namespace

short_name::short_name(std::string_view name) : size(static_cast<uint8_t>(name.size())) {
  assert(name.size() <= sizeof text);
  std::copy(name.begin(), name.end(), text);
}

// A DOS program that opens one of these gets the device, whatever the
// extension.
bool is_device_name(std::string_view dos_name) {
  const std::string_view base = dos_name.substr(0, dos_name.find('.'));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool equal_but_for_ascii_case(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::vector<char32_t> host_characters(std::string_view host_name) {
  std::vector<char32_t> characters;
  for (char c : host_name) characters.push_back(static_cast<unsigned char>(c));
  constexpr auto nfc = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(host_name.data());
  const auto size = static_cast<utf8proc_ssize_t>(host_name.size());
  std::vector<utf8proc_int32_t> decomposed(host_name.size() + 8);
  utf8proc_ssize_t count;
  for (;;) {
    count = utf8proc_decompose(bytes, size, decomposed.data(),
                               static_cast<utf8proc_ssize_t>(decomposed.size()), nfc);
    if (count < 0) return characters;
    if (static_cast<size_t>(count) <= decomposed.size()) break;
    decomposed.resize(static_cast<size_t>(count));
  }
  count = utf8proc_normalize_utf32(decomposed.data(), count, nfc);
  characters.assign(decomposed.begin(), decomposed.begin() + count);
  return characters;
}

namespace {

constexpr uint32_t code_count = 36 * 36 * 36;


// An alias depends on its host name alone.
uint32_t alias_code(std::string_view host_name) { return fnv1a(host_name) % code_count; }

// Room for any DOS name and any alias.
constexpr size_t short_text_max = 16;

// Base (at most 4 bytes), "~", the code in three base-36 digits, and the
// extension.
class alias_text {
 public:
  alias_text(std::string_view base, std::string_view extension, uint32_t code) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    append(base.data(), base.size());
    const char tail[4] = {'~', digits[code / 1296], digits[code / 36 % 36], digits[code % 36]};
    append(tail, sizeof tail);
    if (!extension.empty()) {
      append(".", 1);
      append(extension.data(), extension.size());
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

// The alias stem of a DOS form: leading dots, all spaces and every dot but
// the last go, each other byte a name may not hold becomes "_".
struct alias_stem {
  std::string base;
  std::string extension;
};

alias_stem make_alias_stem(std::string_view form) {
  form.remove_prefix(std::min(form.find_first_not_of('.'), form.size()));
  const size_t last_dot = form.rfind('.');
  const std::string_view base = form.substr(0, last_dot);
  const std::string_view extension =
      last_dot == std::string_view::npos ? std::string_view() : form.substr(last_dot + 1);
  alias_stem stem;
  for (char c : base) {
    if (stem.base.size() == 4) break;
    if (c != ' ' && c != '.') stem.base += is_name_byte(c) ? c : '_';
  }
  for (char c : extension) {
    if (stem.extension.size() == 3) break;
    if (c != ' ') stem.extension += is_name_byte(c) ? c : '_';
  }
  if (stem.base.empty()) stem.base = "_";
  return stem;
}

// From short texts (DOS names) to a number, for at most `count` texts.
// The texts are kept in one block of plain bytes, which never moves.
class text_table {
 public:
  explicit text_table(size_t count) : slots_(count) { texts_.reserve(count); }

  // The number kept for `text`, and whether this call added it (with 0).
  std::pair<int*, bool> insert(std::string_view text) {
    uint32_t& slot = slots_.slot_of(
        fnv1a(text), [&](uint32_t number) { return texts_[number].view() == text; });
    if (slot != 0) return {&texts_[slot - 1].number, false};
    assert(texts_.size() < texts_.capacity());
    kept& added = texts_.emplace_back();
    added.size = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), added.text);
    slot = static_cast<uint32_t>(texts_.size());
    return {&added.number, true};
  }

 private:
  struct kept {
    char text[short_text_max];
    uint8_t size = 0;
    int number = 0;
    std::string_view view() const { return {text, size}; }
  };
  std::vector<kept> texts_;
  name_slots slots_;
};

// The first code from `first` on, round the circle of codes, whose alias
// is free, taken now; -1 when every code of the stem is taken. Each taken
// alias keeps where the search goes on past it (0: at the next code; n: at
// code n - 1), and a search points every alias it passed at the code after
// the one it took, so that a stem that thousands of names share costs as
// little per name as a stem of one. The code found is the one that
// stepping on by one from `first` finds.
int64_t take_free_code(text_table& taken, const alias_stem& stem, uint32_t first) {
  std::vector<int*> passed;
  uint32_t code = first;
  for (uint32_t travelled = 0; travelled < code_count;) {
    const alias_text alias(stem.base, stem.extension, code);
    auto [goes_on, added] = taken.insert(alias.view());
    if (added) {
      for (int* at : passed) *at = static_cast<int>((code + 1) % code_count) + 1;
      return code;
    }
    const uint32_t next =
        *goes_on == 0 ? (code + 1) % code_count : static_cast<uint32_t>(*goes_on - 1);
    const uint32_t step = (next + code_count - code) % code_count;
    travelled += step == 0 ? code_count : step;
    passed.push_back(goes_on);
    code = next;
  }
  return -1;
}

// A character the page holds takes the page's upper case of it, which is
// its simple upper case where the page holds that; one the page lacks may
// still have an upper case the page holds.
dos_form form_of_characters(const std::vector<char32_t>& characters,
                            const dos_code_page& page) {
  dos_form form;
  for (char32_t character : characters) {
    unsigned char byte;
    if (page.byte_of(character, byte)) {
      form.text += page.upper(static_cast<char>(byte));
    } else if (page.byte_of(static_cast<char32_t>(utf8proc_toupper(
                                static_cast<utf8proc_int32_t>(character))),
                            byte)) {
      form.text += static_cast<char>(byte);
    } else {
      form.text += '_';
      form.lossy = true;
    }
  }
  return form;
}

}  // namespace

dos_form dos_form_of(std::string_view host_name, const dos_code_page& page) {
  dos_form form{std::string(host_name.size(), '\0')};
  unsigned bytes_seen = 0;
  for (size_t i = 0; i < host_name.size(); ++i) {
    bytes_seen |= static_cast<unsigned char>(host_name[i]);
    form.text[i] = page.upper(host_name[i]);
  }
  // ASCII is its own NFC, and every code page holds it.
  if (bytes_seen >= 0x80) return form_of_characters(host_characters(host_name), page);
  return form;
}

bool short_ascii_form(std::string_view host_name, const dos_code_page& page,
                      char (&form)[12]) {
  if (host_name.size() > sizeof form) return false;
  unsigned bytes_seen = 0;
  for (size_t i = 0; i < host_name.size(); ++i) {
    bytes_seen |= static_cast<unsigned char>(host_name[i]);
    form[i] = page.upper(host_name[i]);
  }
  return bytes_seen < 0x80;
}

bool is_utf8_beyond_ascii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  bool beyond_ascii = false;
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t character;
    const utf8proc_ssize_t size = utf8proc_iterate(
        bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &character);
    if (size < 0) return false;
    beyond_ascii = beyond_ascii || character > 0x7F;
    at += static_cast<size_t>(size);
  }
  return beyond_ascii;
}

std::string upper_case_in(std::string_view dos_text, const dos_code_page& page) {
  std::string upper(dos_text);
  for (char& c : upper) c = page.upper(c);
  return upper;
}

std::vector<short_name> assign_dos_name_views(const std::vector<std::string_view>& host_names,
                                              const dos_code_page& page) {
  const size_t count = host_names.size();
  std::vector<short_name> dos_names(count);
  // The names that get an alias, each with the stem of its DOS form.
  struct needing {
    uint32_t index;
    alias_stem stem;
  };
  std::vector<needing> needing_alias;
  // Of the names that may show as themselves, the first in byte order keeps
  // its form; the others are aliased as long names are, so that each DOS
  // name leads to one file.
  text_table owners(count);
  for (uint32_t i = 0; i < count; ++i) {
    // No search returns a hidden name and no DOS program can name one, so
    // it takes no alias code that a name after it may need.
    if (host_names[i].starts_with(".")) continue;
    char short_form[12];
    dos_form form;
    std::string_view form_text;
    if (short_ascii_form(host_names[i], page, short_form)) {
      form_text = {short_form, host_names[i].size()};
    } else {
      form = dos_form_of(host_names[i], page);
      form_text = form.text;
    }
    if (form.lossy || !is_valid_name(form_text) || is_device_name(form_text)) {
      needing_alias.push_back({i, make_alias_stem(form_text)});
      continue;
    }
    auto [owner, added] = owners.insert(form_text);
    if (added) {
      *owner = static_cast<int>(i);
      dos_names[i] = short_name(form_text);
      continue;
    }
    const uint32_t before = static_cast<uint32_t>(*owner);
    if (host_names[i] < host_names[before]) {
      needing_alias.push_back({before, make_alias_stem(dos_names[before].view())});
      dos_names[before] = short_name();
      dos_names[i] = short_name(form_text);
      *owner = static_cast<int>(i);
    } else {
      needing_alias.push_back({i, make_alias_stem(form_text)});
    }
  }
  if (needing_alias.empty()) return dos_names;

  // An alias already taken (by a name shown as itself, or by an alias given
  // to a name before it in byte order) steps its code on. Every alias holds
  // a "~", so only a real name with one can be in the way.
  std::sort(needing_alias.begin(), needing_alias.end(),
            [&](const needing& a, const needing& b) {
              return host_names[a.index] < host_names[b.index];
            });
  std::vector<std::string_view> in_the_way;
  for (const short_name& dos_name : dos_names) {
    if (dos_name.view().find('~') != std::string_view::npos) in_the_way.push_back(dos_name.view());
  }
  text_table taken(in_the_way.size() + needing_alias.size());
  for (std::string_view dos_name : in_the_way) taken.insert(dos_name);
  // A stem whose every code is taken gives its further names none at once.
  std::vector<std::string> full_stems;
  auto stem_key = [](const alias_stem& stem) { return stem.base + "." + stem.extension; };
  for (const needing& name : needing_alias) {
    if (!full_stems.empty() && std::find(full_stems.begin(), full_stems.end(),
                                         stem_key(name.stem)) != full_stems.end())
      continue;
    const int64_t code = take_free_code(taken, name.stem, alias_code(host_names[name.index]));
    if (code < 0) {
      full_stems.push_back(stem_key(name.stem));
      continue;
    }
    dos_names[name.index] = short_name(
        alias_text(name.stem.base, name.stem.extension, static_cast<uint32_t>(code)).view());
  }
  return dos_names;
}

bool is_valid_dos_name(const std::string& dos_name) { return is_valid_name(dos_name); }

std::vector<std::string> assign_dos_names(const std::vector<std::string>& host_names,
                                          const dos_code_page& page) {
  std::vector<std::string> names;
  for (const short_name& name : assign_dos_name_views(
           std::vector<std::string_view>(host_names.begin(), host_names.end()), page))
    names.emplace_back(name.view());
  return names;
}

std::string host_name_text(std::string_view host_name) {
  std::string text;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(host_name.data());
  for (size_t at = 0; at < host_name.size();) {
    utf8proc_int32_t character;
    const utf8proc_ssize_t length = utf8proc_iterate(
        bytes + at, static_cast<utf8proc_ssize_t>(host_name.size() - at), &character);
    if (length > 0) {
      text.append(host_name.substr(at, static_cast<size_t>(length)));
      at += static_cast<size_t>(length);
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[at]);
    text += escaped;
    ++at;
  }
  return text;
}
