#pragma once

// The DOS code page whose bytes DOS names are: 437, 850, 852 or 866.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

// Bytes below 0x80 are ASCII in each.
class dos_code_page {
 public:
  dos_code_page();  // ASCII characters and no case, until a page is loaded
  // Invalid for another number, an I/O error when the host cannot convert
  // the page.
  dos_status load(int number);
  int number() const { return number_; }

  // The character a byte shows; 0 for a byte without one.
  char32_t character_of(unsigned char byte) const { return characters_[byte]; }
  // The byte that shows `character`; false when the page has none.
  bool byte_of(char32_t character, unsigned char& byte) const;
  // A byte's simple upper case, when the page holds it; else the byte.
  char upper(char byte) const { return upper_[static_cast<unsigned char>(byte)]; }

  // Bytes of the page as UTF-8 text, and back: invalid when the text is not
  // UTF-8 or holds a character the page lacks.
  std::string to_utf8(std::string_view text) const;
  dos_status from_utf8(std::string_view utf8, std::string& text) const;

 private:
  int number_ = 0;
  char32_t characters_[256] = {};
  char upper_[256];
  // The characters of bytes 0x80 up, in character order.
  std::vector<std::pair<char32_t, unsigned char>> bytes_;
};
