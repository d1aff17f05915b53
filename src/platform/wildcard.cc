#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/code_page.h"
#include "platform/names.h"
#include "platform/dos_text.h"

namespace {

constexpr size_t base_width = 8;
constexpr size_t extension_width = 3;

// One field in its fixed width: "*" turns the rest of the field into "?"
// and ends it, short text is padded with spaces, longer text is cut.
void fill_field(const char* text, size_t length, char* field, size_t width,
                bool is_pattern, const dos_code_page& page) {
  std::memset(field, ' ', width);
  for (size_t i = 0; i < length && i < width; ++i) {
    if (is_pattern && text[i] == '*') {
      std::memset(field + i, '?', width - i);
      return;
    }
    field[i] = page.upper(text[i]);
  }
}

// The 8 + 3 form of a name or pattern; its first dot separates the fields.
void fill_fields(const char* text, char* fields, bool is_pattern,
                 const dos_code_page& page) {
  const char* dot = std::strchr(text, '.');
  size_t base_length = dot ? static_cast<size_t>(dot - text) : strlen(text);
  fill_field(text, base_length, fields, base_width, is_pattern, page);
  const char* extension = dot ? dot + 1 : "";
  fill_field(extension, strlen(extension), fields + base_width, extension_width,
             is_pattern, page);
}

}  // namespace

dos_wildcard::dos_wildcard(const char* pattern, const dos_code_page& page)
    : page_(page) {
  static_assert(sizeof fields_ == base_width + extension_width);
  fill_fields(pattern, fields_, true, page_);
  matches_every_name_ = std::all_of(std::begin(fields_), std::end(fields_),
                                    [](char c) { return c == '?'; });
}

bool dos_wildcard::matches(const char* dos_name) const {
  if (matches_every_name_) return true;
  char name[base_width + extension_width];
  fill_fields(dos_name, name, false, page_);
  for (size_t i = 0; i < sizeof name; ++i) {
    // Padding makes "?" also match nothing at the end of a field.
    if (fields_[i] != '?' && fields_[i] != name[i]) return false;
  }
  return true;
}

bool dos_wildcard_match(const char* pattern, const char* dos_name,
                        const dos_code_page& page) {
  return dos_wildcard(pattern, page).matches(dos_name);
}
