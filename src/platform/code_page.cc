// The DOS code page, from the host's own conversion tables (iconv), so that
// no table of characters is written by hand.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <utf8proc.h>

#include "platform/code_page.h"
#include "platform/host_calls.h"

namespace {

// convert_byte takes the wide character as the code point itself, which needs all 32 bits.
static_assert(sizeof(wchar_t) == 4, "the C library's wide characters are UCS-4");

// load refuses other numbers even when the host could convert them.
constexpr int known_pages[] = {437, 850, 852, 866};

// The character of one byte of the page; 0 when the host has none for it.
char32_t convert_byte(iconv_t to_unicode, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  wchar_t out[1] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  size_t in_left = 1;
  size_t out_left = sizeof out;
  if (iconv(to_unicode, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
    return 0;
  // Puts the converter back in its initial state, so that each byte is converted on its own.
  iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
  return static_cast<char32_t>(out[0]);
}

void append_utf8(std::string& out, char32_t character) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t size =
      utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
}

}  // namespace

// Case comes from the Unicode tables alone, once a page is loaded.
dos_code_page::dos_code_page() {
  // Until a load, bytes from 0x80 up keep character 0 and come out of to_utf8 as "?". upper_ has
  // no initializer of its own, so all 256 entries are set here.
  for (int byte = 0; byte < 0x100; ++byte) {
    if (byte < 0x80) characters_[byte] = static_cast<char32_t>(byte);
    upper_[byte] = static_cast<char>(byte);
  }
}

dos_status dos_code_page::load(int number) {
  if (std::find(std::begin(known_pages), std::end(known_pages), number) ==
      std::end(known_pages))
    return dos_status::invalid("the code page must be 437, 850, 852 or 866");
  const std::string name = "IBM" + std::to_string(number);
  // The C library's own wide characters are UCS-4, and need no module.
  iconv_t to_unicode = iconv_open("WCHAR_T", name.c_str());
  if (to_unicode == reinterpret_cast<iconv_t>(-1))
    return dos_status::io_error("the host cannot convert " + name + ": " + host_error_text(errno));
  // Nothing is changed before this point, so a load that fails leaves the earlier page in use.
  number_ = number;
  bytes_.clear();
  for (int byte = 0; byte < 256; ++byte) {
    characters_[byte] = byte < 0x80 ? static_cast<char32_t>(byte)
                                    : convert_byte(to_unicode, static_cast<unsigned char>(byte));
    // ASCII stays out of bytes_, because byte_of answers it without a search.
    if (byte >= 0x80 && characters_[byte] != 0)
      bytes_.push_back({characters_[byte], static_cast<unsigned char>(byte)});
  }
  iconv_close(to_unicode);
  // byte_of searches by halves and needs this order, so the sort must come before the loop below,
  // which calls it.
  std::sort(bytes_.begin(), bytes_.end());
  for (int byte = 0; byte < 256; ++byte) {
    // byte_of leaves `upper` alone when the page lacks the capital. In page 437, 0x81 (ü) becomes
    // 0x9A (Ü), but 0x98 (ÿ) stays, as the page has no Ÿ.
    unsigned char upper = static_cast<unsigned char>(byte);
    byte_of(static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(
                characters_[byte]))),
            upper);
    upper_[byte] = static_cast<char>(upper);
  }
  return {};
}

bool dos_code_page::byte_of(char32_t character, unsigned char& byte) const {
  if (character < 0x80) {
    byte = static_cast<unsigned char>(character);
    return true;
  }
  // Paired with 0, the key sorts before any entry of the same character, so the search stops at
  // the first one; if two bytes show one character, the lower byte is found.
  auto found = std::lower_bound(bytes_.begin(), bytes_.end(),
                                std::pair<char32_t, unsigned char>(character, 0));
  if (found == bytes_.end() || found->first != character) return false;
  byte = found->second;
  return true;
}

std::string dos_code_page::to_utf8(std::string_view text) const {
  std::string out;
  for (char c : text) {
    const char32_t character = characters_[static_cast<unsigned char>(c)];
    // Character 0 marks a byte without a character, except for the zero byte, which really is
    // character 0 and is kept.
    append_utf8(out, character != 0 || c == '\0' ? character : U'?');
  }
  return out;
}

dos_status dos_code_page::from_utf8(std::string_view utf8, std::string& text) const {
  // On failure `text` holds the bytes converted so far, so callers should use it only when the
  // status is ok.
  text.clear();
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  for (size_t at = 0; at < utf8.size();) {
    utf8proc_int32_t character;
    const utf8proc_ssize_t size = utf8proc_iterate(
        bytes + at, static_cast<utf8proc_ssize_t>(utf8.size() - at), &character);
    // A negative size is utf8proc's error code; otherwise it is the length of the sequence, which
    // moves `at` on.
    if (size < 0) return dos_status::invalid("it is not UTF-8 text");
    unsigned char byte;
    // The message quotes the whole sequence: "€" is three bytes in UTF-8, and for page 437 the
    // text ends in: has no "€".
    if (!byte_of(static_cast<char32_t>(character), byte))
      return dos_status::invalid("code page " + std::to_string(number_) + " has no \"" +
                                 std::string(utf8.substr(at, static_cast<size_t>(size))) +
                                 "\"");
    text += static_cast<char>(byte);
    at += static_cast<size_t>(size);
  }
  return {};
}
