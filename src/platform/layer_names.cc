// The short names that Samba, dosemu2 and DOSBox show of host names: a DOS
// program that reads a name from the index opens it through one of them,
// so the index must hold the names that layer gives. Each rule depends on
// the name alone, as the layer's own does.

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/drive_map.h"
#include "platform/dos_names.h"
#include "platform/names.h"

namespace {

constexpr char base36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ascii_upper(c);
  return upper;
}

bool is_device_base(std::string_view name) { return is_device_name(ascii_upper(name)); }

// --- Samba: smbd's hash2 mangling, as a DOS client's search returns it.

constexpr std::array<char32_t, 527> samba_upcase_exceptions = {
#include "samba_upcase_exceptions.inc"
};

constexpr char32_t sharp_s = 0xDF;

// Samba's upper case: Unicode's simple one within the Basic Multilingual
// Plane, less the characters its table leaves alone, and no change beyond
// it. Unicode gives "ß" no simple upper case (utf8proc gives "ẞ"), and a
// letter whose upper case is a title-case one (Greek with ypogegrammeni)
// stays as it is in Samba's table.
char32_t samba_upper(char32_t c) {
  if (c > 0xFFFF || c == sharp_s ||
      std::binary_search(samba_upcase_exceptions.begin(), samba_upcase_exceptions.end(), c))
    return c;
  const utf8proc_int32_t upper = utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
  if (utf8proc_category(upper) == UTF8PROC_CATEGORY_LT) return c;
  return static_cast<char32_t>(upper);
}

bool is_samba_plain_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte > 0x7E) return false;
  return std::string_view("*?\"<>|:\\/ +,[];=").find(c) == std::string_view::npos;
}

bool is_samba_8_3(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || is_samba_plain_byte(c); }))
    return false;
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  const size_t extension = name.size() - dot - 1;
  return name.find('.', dot + 1) == std::string_view::npos && dot <= 8 && extension >= 1 &&
         extension <= 3;
}

bool is_samba_base_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '$' || c == '~';
}

// The part's UTF-8 upper-cased through Samba's table; false when it is not
// UTF-8.
bool samba_upper_utf8(std::string_view text, std::string& upper) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t character;
    const utf8proc_ssize_t size =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &character);
    if (size < 0) return false;
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t length = utf8proc_encode_char(
        static_cast<utf8proc_int32_t>(samba_upper(static_cast<char32_t>(character))), encoded);
    upper.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    at += static_cast<size_t>(size);
  }
  return true;
}

uint32_t samba_hash(std::string_view text) {
  uint32_t value = 0xA6B93095u;
  for (char c : text) {
    value *= 0x01000193u;
    value ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return value & 0x7FFFFFFFu;
}

// Empty when smbd does not show the name at all (it is not UTF-8).
std::string samba_name(std::string_view host_name, int prefix) {
  // What the hash is taken of: the whole name, unless an extension stays.
  std::string hashed;
  if (!samba_upper_utf8(host_name, hashed)) return "";
  if (is_samba_8_3(host_name)) return ascii_upper(host_name);
  const size_t dot = host_name.rfind('.');
  std::string_view extension;
  if (dot != std::string_view::npos) {
    const std::string_view after = host_name.substr(dot + 1);
    if (!after.empty() && after.size() <= 3 &&
        std::all_of(after.begin(), after.end(), is_samba_base_char))
      extension = after;
  }
  if (!extension.empty()) {
    hashed.clear();
    samba_upper_utf8(host_name.substr(0, dot), hashed);
  }
  const uint32_t hash = samba_hash(hashed);
  std::string name;
  for (int i = 0; i < prefix; ++i) {
    const char c = i < static_cast<int>(host_name.size()) ? host_name[static_cast<size_t>(i)] : '_';
    name += is_samba_base_char(c) ? ascii_upper(c) : '_';
  }
  for (int i = prefix; i <= 5; ++i) {
    uint32_t part = hash;
    for (int k = 0; k < 6 - i; ++k) part /= 36;
    name += base36[part % 36];
  }
  name += '~';
  name += base36[hash % 36];
  if (!extension.empty()) name += "." + ascii_upper(extension);
  return name;
}

// --- dosemu2: its file redirector, as its own name code gives the names.

// Where dosemu2's byte for a character is not code page 437's own, and its
// upper case of the bytes from 0x80, read off its code
// (data/dosemu2-cp437.json).
struct dosemu2_approximation {
  char32_t character;
  unsigned char byte;
};
constexpr dosemu2_approximation dosemu2_cp437_approximations[] = {
#include "dosemu2_cp437_approximations.inc"
};
constexpr unsigned char dosemu2_cp437_upper[128] = {
#include "dosemu2_cp437_upper.inc"
};
constexpr unsigned char dosemu2_cp437_lower[128] = {
#include "dosemu2_cp437_lower.inc"
};

// The byte dosemu2 makes of a character: "_" beyond the Basic
// Multilingual Plane, else its approximation, else the page's byte, else
// "?". Only 437's approximations are known; on another page a character
// the page lacks is "?".
unsigned char dosemu2_byte(char32_t c, const dos_code_page& page) {
  if (c > 0xFFFF) return '_';
  if (page.number() == 437) {
    const auto* end = std::end(dosemu2_cp437_approximations);
    const auto* found = std::lower_bound(
        std::begin(dosemu2_cp437_approximations), end, c,
        [](const dosemu2_approximation& a, char32_t character) { return a.character < character; });
    if (found != end && found->character == c) return found->byte;
  }
  unsigned char byte;
  if (c < 0x80) return static_cast<unsigned char>(c);
  return page.byte_of(c, byte) ? byte : '?';
}

// The name as dosemu2 reads it: its UTF-8 as it stands, with no
// normalization, each character a byte; a name that is not UTF-8 reads as
// nothing.
std::string dosemu2_bytes(std::string_view host, const dos_code_page& page) {
  std::string bytes;
  const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(host.data());
  for (size_t at = 0; at < host.size();) {
    utf8proc_int32_t character;
    const utf8proc_ssize_t size =
        utf8proc_iterate(data + at, static_cast<utf8proc_ssize_t>(host.size() - at), &character);
    if (size <= 0) return "";
    const unsigned char byte = dosemu2_byte(static_cast<char32_t>(character), page);
    if (byte == 0) break;  // its C string ends there
    bytes += static_cast<char>(byte);
    at += static_cast<size_t>(size);
  }
  return bytes;
}

char dosemu2_upper(char c, const dos_code_page& page) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) return ascii_upper(c);
  return page.number() == 437 ? static_cast<char>(dosemu2_cp437_upper[byte - 0x80]) : page.upper(c);
}

// A text with an upper-case letter, as the page's characters.
bool dosemu2_has_upper(std::string_view text, const dos_code_page& page) {
  return std::any_of(text.begin(), text.end(), [&page](char c) {
    const char32_t character = page.character_of(static_cast<unsigned char>(c));
    return utf8proc_category(static_cast<utf8proc_int32_t>(character)) == UTF8PROC_CATEGORY_LU;
  });
}

bool is_dosemu2_char(char c) {
  if (c == '\0') return false;
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._^$~!#%&-{}()@'`").find(c) != std::string_view::npos;
}

// A valid 8.3 name as it stands, "NAME." without its dot; empty when the
// name is none.
std::string dosemu2_8_3(std::string_view name) {
  if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1)
    name.remove_suffix(1);
  if (name.empty() || name.size() > 12 || name[0] == '.' ||
      !std::all_of(name.begin(), name.end(), is_dosemu2_char))
    return "";
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8 ? std::string(name) : "";
  const size_t extension = name.size() - dot - 1;
  if (name.find('.', dot + 1) != std::string_view::npos || dot > 8 || extension < 1 ||
      extension > 3)
    return "";
  return std::string(name);
}

// Its checksum of signed bytes, each shifted as an unsigned number: a
// logical shift right.
int32_t dosemu2_checksum(std::string_view text) {
  uint32_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    const unsigned shift = static_cast<unsigned>(i % 15);
    sum ^= (c << shift) ^ (c >> (15 - shift));
  }
  return static_cast<int32_t>(sum);
}

// The mangled name of the name's bytes, in their case: the first 5 valid
// bytes before the last dot, "~", two characters of a checksum, and the
// first 3 valid bytes after that dot.
std::string dosemu2_alias(std::string_view name, const dos_code_page& page) {
  static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-!@#$%";
  const size_t dot = name.rfind('.');
  const std::string_view after =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // A short extension without upper case is left out of the checksum.
  const bool plain_extension =
      !after.empty() && after.size() <= 3 && !dosemu2_has_upper(after, page);
  const std::string_view summed = plain_extension ? name.substr(0, dot) : name;
  // The checksum, an int, is taken modulo a size_t.
  const auto sum = static_cast<uint64_t>(static_cast<int64_t>(dosemu2_checksum(summed)));
  const uint64_t code = sum % (43 * 43);
  auto valid_bytes = [](std::string_view from, size_t most) {
    std::string taken;
    for (char c : from) {
      if (taken.size() == most) break;
      if (c != '.' && is_dosemu2_char(c)) taken += c;
    }
    return taken;
  };
  // A name whose last dot is its first byte: the base from all of it.
  const bool dot_first = dot == 0;
  std::string alias =
      valid_bytes(dot == std::string_view::npos || dot_first ? name : name.substr(0, dot), 5);
  alias += '~';
  alias += digits[code / 43];
  alias += digits[code % 43];
  const std::string extension = dot_first ? "___" : valid_bytes(after, 3);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

// dosemu2's name of a host name: its bytes as an 8.3 name, else mangled,
// then upper-cased through its table.
std::string dosemu2_name(std::string_view host, const dos_code_page& page) {
  const std::string bytes = dosemu2_bytes(host, page);
  std::string name = dosemu2_8_3(bytes);
  if (name.empty()) name = dosemu2_alias(bytes, page);
  for (char& c : name) c = dosemu2_upper(c, page);
  return name;
}

// dosemu2's own devices: DOS's, less COM5 to COM9 and LPT4 to LPT9, and its
// EMS driver's; a name whose base up to its first dot is one opens it.
bool is_dosemu2_device(std::string_view dos_name) {
  const std::string_view base = dos_name.substr(0, dos_name.find('.'));
  for (std::string_view device : {"NUL", "CON", "AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3",
                                  "COM4", "LPT1", "LPT2", "LPT3", "EMMXXXX0"}) {
    if (base == device) return true;
  }
  return false;
}

// --- DOSBox 0.74's mount: the names it opens by the name alone.

bool is_dosbox_plain_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// DOSBox installs its EMS driver's device beside DOS's own.
bool is_dosbox_device_base(std::string_view name) {
  return is_device_base(name) || ascii_upper(name.substr(0, name.find('.'))) == "EMMXXXX0";
}

// A file DOSBox cannot open by its name: one whose name it takes apart as
// a path, holding ":", "\" or "/", or that holds a control byte, which it
// cannot pass through DOS (a host name with a line feed fails too).
bool dosbox_cannot_open(std::string_view host, std::string_view name) {
  auto breaks_a_path = [](char c) {
    return c == ':' || c == '\\' || c == '/' || is_control_byte(c);
  };
  return std::any_of(name.begin(), name.end(), breaks_a_path) ||
         std::any_of(host.begin(), host.end(), is_control_byte);
}

// The name upper-cased when DOSBox opens it as it stands; empty otherwise.
std::string dosbox_plain(std::string_view host_name) {
  std::string name = ascii_upper(host_name);
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      extension.find('.') != std::string::npos || is_dosbox_device_base(base))
    return "";
  if (!std::all_of(base.begin(), base.end(), is_dosbox_plain_char) ||
      !std::all_of(extension.begin(), extension.end(), is_dosbox_plain_char))
    return "";
  return name;
}

char dosbox_short_char(char c) {
  if (static_cast<unsigned char>(c) >= 0x80 ||
      std::string_view("*?<>|\"+=,;[]~. ").find(c) != std::string_view::npos)
    return '_';
  return ascii_upper(c);
}

std::string dosbox_hash_name(std::string_view name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  uint32_t hash = 0xBEEF;
  auto lower = [](char c) { return static_cast<uint32_t>(static_cast<unsigned char>(ascii_lower(c))); };
  for (size_t i = 0; i + 1 < name.size(); ++i)
    hash = ((hash << 3) ^ (hash >> 5) ^ lower(name[i]) ^ (lower(name[i + 1]) << 8)) & 0xFFFF;
  if (!name.empty()) hash = ((hash << 3) ^ (hash >> 5) ^ lower(name.back())) & 0xFFFF;
  // The last dot that is neither the first nor the last byte.
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == name.size() - 1) dot = std::string_view::npos;
  std::string short_name;
  for (char c : name.substr(0, std::min<size_t>(dot, 4))) short_name += dosbox_short_char(c);
  short_name.resize(5, '~');
  short_name += letters[(hash >> 10) & 31];
  short_name += letters[(hash >> 5) & 31];
  short_name += letters[hash & 31];
  if (dot != std::string_view::npos) {
    short_name += '.';
    for (char c : name.substr(dot + 1, 3)) short_name += dosbox_short_char(c);
  }
  return short_name;
}

// Each layer's namer: its name of a host name, or empty with why.
std::string samba_layer_name(std::string_view host, const dos_code_page& /*page*/,
                             const dos_naming& naming, std::string& why) {
  std::string name = samba_name(host, naming.prefix);
  if (name.empty()) why = "Samba does not show a name that is not UTF-8";
  return name;
}

std::string dosemu2_layer_name(std::string_view host, const dos_code_page& page,
                               const dos_naming& /*naming*/, std::string& /*why*/) {
  return dosemu2_name(host, page);
}

std::string dosbox_layer_name(std::string_view host, const dos_code_page& page,
                              const dos_naming& /*naming*/, std::string& why) {
  const std::string plain = dosbox_plain(host);
  std::string name = plain.empty() ? dosbox_hash_name(host) : plain;
  // One with a line end is left out of the listing, and said so there.
  if (dosbox_cannot_open(host, name) && name.find_first_of("\r\n") == std::string::npos)
    why = "DOSBox shows it as " + page.to_utf8(name) +
          ", and no DOS program can open it by that name: a name or a host name with "
          "\":\", \"\\\", \"/\" or a control byte";
  return name;
}

// TARVOLIN's own names are the folder's, not a name's alone.
std::string no_layer_name(std::string_view /*host*/, const dos_code_page& /*page*/,
                          const dos_naming& /*naming*/, std::string& /*why*/) {
  return "";
}

bool read_no_options(std::string_view options, dos_naming& /*naming*/) { return options.empty(); }

// ":prefix=N", N from 1 to 6: smbd's mangle prefix.
bool read_samba_options(std::string_view options, dos_naming& naming) {
  if (options.empty()) return true;
  if (options.size() != 9 || !options.starts_with(":prefix=") || options[8] < '1' ||
      options[8] > '6')
    return false;
  naming.prefix = options[8] - '0';
  return true;
}

// The layer's own name of a host name, or empty, with why, when it gives
// none; a name that opens one of the layer's devices is said so too.
std::string layer_name(std::string_view host, const dos_code_page& page,
                       const dos_naming& naming, std::string& why) {
  const dos_layer_row& row = dos_layer_row_of(naming.layer);
  std::string name = row.name_of(host, page, naming, why);
  if (!name.empty() && why.empty() && row.is_device(name))
    why = std::string(row.program) + " shows it as " + page.to_utf8(name) +
          ", which opens a DOS device";
  return name;
}

// A host name as DOSBox's own numbered names start from it: upper-cased,
// its spaces dropped, and its leading dots too when what follows its first
// dot is longer than 3.
std::string dosbox_numbered_stem(std::string_view host) {
  std::string name = ascii_upper(host);
  std::erase(name, ' ');
  const size_t dot = name.find('.');
  if (dot != std::string::npos && name.size() - dot - 1 > 3)
    name.erase(0, name.find_first_not_of('.'));
  return name;
}

// DOSBox's numbered name of a stem: as many of its first characters as
// leave room for "~" and the number, and its last extension.
std::string dosbox_numbered_name(const std::string& stem, uint32_t number) {
  const std::string digits = std::to_string(number);
  const size_t base = std::min(stem.find('.'), stem.size());
  const size_t kept = base + digits.size() + 1 > 8 ? 8 - digits.size() - 1 : base;
  std::string name = stem.substr(0, kept) + "~" + digits;
  const size_t last_dot = stem.rfind('.');
  if (last_dot != std::string::npos) name += stem.substr(last_dot, 4);
  return name.substr(0, 12);
}

// DOSBox numbers the names it must shorten, in the order it reads the
// folder, and finds its own numbered names first when a name is opened:
// from 100 on one has the form of its hash names (4 characters, "~", 3
// digits), and opens another file than the hash name means wherever as
// many names begin alike. Where all of those share their first 6
// characters, DOSBox numbers them one after the other (measured on 0.74),
// and the file takes its own numbered name, which opens it; elsewhere the
// name is noted.
void settle_dosbox_numbered(const std::vector<std::string_view>& host_names,
                            std::vector<short_name>& names, std::vector<naming_note>& notes) {
  struct group {
    std::vector<uint32_t> members;  // in the folder's read order
    std::string first_six;
    bool one_stem = true;
  };
  std::unordered_map<std::string, group> by_start;
  for (uint32_t i = 0; i < host_names.size(); ++i) {
    const std::string_view host = host_names[i];
    if (host == "." || host == ".." || !dosbox_plain(host).empty()) continue;
    const std::string stem = dosbox_numbered_stem(host);
    group& alike = by_start[stem.substr(0, 4)];
    if (alike.members.empty()) alike.first_six = stem.substr(0, 6);
    alike.one_stem = alike.one_stem && stem.substr(0, 6) == alike.first_six;
    alike.members.push_back(i);
  }
  for (uint32_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i].view();
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() < 8 || name[4] != '~' || (name.size() > 8 && name[8] != '.') ||
        !std::all_of(name.begin() + 5, name.begin() + 8, is_digit))
      continue;
    const auto number = static_cast<uint32_t>(std::stoul(std::string(name.substr(5, 3))));
    const auto alike = by_start.find(std::string(name.substr(0, 4)));
    if (number < 100 || alike == by_start.end() || alike->second.members.size() < number) continue;
    const std::vector<uint32_t>& members = alike->second.members;
    const auto place = std::find(members.begin(), members.end(), i);
    if (alike->second.one_stem && place != members.end()) {
      const auto own = static_cast<uint32_t>(place - members.begin() + 1);
      names[i] = short_name(dosbox_numbered_name(dosbox_numbered_stem(host_names[i]), own));
      continue;
    }
    const std::string start(name.substr(0, 4));
    notes.push_back({i, "DOSBox numbers the " + std::to_string(members.size()) +
                            " names of its folder that begin with " + start + ", and its own " +
                            std::string(name) + " may open another file"});
  }
}

// The host name dosemu2 tries first for a DOS name: the name lower-cased
// through its table, as UTF-8. Known for code page 437 only.
std::string dosemu2_first_try(std::string_view dos_name, const dos_code_page& page) {
  std::string lowered;
  for (char c : dos_name) {
    const auto byte = static_cast<unsigned char>(c);
    lowered += byte >= 0x80 ? static_cast<char>(dosemu2_cp437_lower[byte - 0x80]) : ascii_lower(c);
  }
  return page.to_utf8(lowered);
}

// A name of 437 that holds a byte dosemu2 lower-cases into another
// character, whose lower-cased form is another file's host name: dosemu2
// opens that file by it.
void note_dosemu2_opened_elsewhere(const std::vector<std::string_view>& host_names,
                                   const std::vector<short_name>& names, const dos_code_page& page,
                                   std::vector<naming_note>& notes) {
  if (page.number() != 437) return;
  std::unordered_map<std::string_view, uint32_t> by_host;
  for (uint32_t i = 0; i < host_names.size(); ++i) by_host.emplace(host_names[i], i);
  for (uint32_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i].view();
    auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (name.empty() || host_names[i].starts_with(".") ||
        std::all_of(name.begin(), name.end(), is_ascii))
      continue;
    const auto tried = by_host.find(dosemu2_first_try(name, page));
    if (tried == by_host.end() || tried->second == i ||
        equal_but_for_ascii_case(host_names[tried->second], host_names[i]))
      continue;
    notes.push_back({i, "dosemu2 opens \"" + host_name_text(host_names[tried->second]) +
                            "\" by its name " + page.to_utf8(name)});
  }
}

// For each host name, the one dosemu2 shows in its place: itself, or the
// first in the folder's read order that equals it but for ASCII case,
// which hides it.
std::vector<uint32_t> dosemu2_shown(const std::vector<std::string_view>& host_names) {
  std::vector<uint32_t> shown(host_names.size());
  std::unordered_map<std::string, uint32_t> first_of;
  for (uint32_t i = 0; i < host_names.size(); ++i)
    shown[i] = first_of.emplace(ascii_upper(host_names[i]), i).first->second;
  return shown;
}

}  // namespace

const std::vector<dos_layer_row>& dos_layer_rows() {
  static const std::vector<dos_layer_row> rows = {
      {dos_layer::samba, "samba", "samba, samba:prefix=N (N from 1 to 6)", "Samba",
       read_samba_options, samba_layer_name, is_device_base},
      {dos_layer::dosemu2, "dosemu2", "dosemu2", "dosemu2", read_no_options, dosemu2_layer_name,
       is_dosemu2_device},
      {dos_layer::dosbox, "dosbox", "dosbox", "DOSBox", read_no_options, dosbox_layer_name,
       is_dosbox_device_base},
      {dos_layer::tarvolin, "tarvolin", "tarvolin", "TARVOLIN", read_no_options, no_layer_name,
       is_device_name},
  };
  return rows;
}

const dos_layer_row& dos_layer_row_of(dos_layer layer) {
  for (const dos_layer_row& row : dos_layer_rows())
    if (row.layer == layer) return row;
  return dos_layer_rows().back();
}

std::string dos_layer_forms() {
  std::string forms;
  const std::vector<dos_layer_row>& rows = dos_layer_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    forms += (i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ") + std::string(rows[i].forms);
  return forms;
}

std::string dos_layer_lines(const std::string& indent, bool mark_default) {
  std::string lines;
  for (const dos_layer_row& row : dos_layer_rows())
    lines += indent + row.forms +
             (mark_default && row.layer == dos_layer::tarvolin ? " (the default)" : "") + "\n";
  return lines;
}

std::vector<short_name> assign_layer_names(const std::vector<std::string_view>& host_names,
                                           const dos_code_page& page, const dos_naming& naming,
                                           std::vector<naming_note>& notes) {
  if (naming.layer == dos_layer::tarvolin) return assign_dos_name_views(host_names, page);
  // What the layer cannot name is listed as TARVOLIN's own rule lists it.
  std::vector<short_name> own;
  auto own_name = [&](uint32_t i) {
    if (own.empty()) own = assign_dos_name_views(host_names, page);
    return own[i];
  };
  std::vector<short_name> names(host_names.size());
  std::vector<uint32_t> order(host_names.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return host_names[a] < host_names[b]; });
  const std::vector<uint32_t> shown =
      naming.layer == dos_layer::dosemu2 ? dosemu2_shown(host_names) : std::vector<uint32_t>();
  // The first host name, in byte order, that shows as each name.
  std::unordered_map<std::string, uint32_t> first_of;
  for (uint32_t i : order) {
    const std::string_view host = host_names[i];
    if (host.starts_with(".")) continue;  // no search returns it, no DOS program names it
    std::string why;
    if (!shown.empty() && shown[i] != i) {
      // Its name opens the one shown.
      names[i] = short_name(layer_name(host_names[shown[i]], page, naming, why));
      notes.push_back({i, "dosemu2 hides it behind \"" + host_name_text(host_names[shown[i]]) +
                              "\", equal but for case"});
      continue;
    }
    std::string name = layer_name(host, page, naming, why);
    if (name.empty()) {
      names[i] = own_name(i);
      notes.push_back({i, why});
      continue;
    }
    auto [first, added] = first_of.emplace(name, i);
    const std::string_view before = host_names[first->second];
    if (!added) {
      why = "it shows as " + page.to_utf8(name) + ", as \"" + host_name_text(before) +
            "\" does, and that name opens only one of them";
    }
    names[i] = short_name(name);
    if (!why.empty()) notes.push_back({i, why});
  }
  if (naming.layer == dos_layer::dosbox) settle_dosbox_numbered(host_names, names, notes);
  if (naming.layer == dos_layer::dosemu2)
    note_dosemu2_opened_elsewhere(host_names, names, page, notes);
  return names;
}
