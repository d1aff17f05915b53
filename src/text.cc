/*
 * Edits NUL-terminated text in place and returns the pointer it was given, so calls can be nested.
 */
#include "text.h"

#include <cstring>

char* strip_newline(char* text) {
  size_t length = std::strlen(text);
  // The length test keeps empty text from being indexed before its start.
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  return text;
}

char* upper_case(char* text) {
  for (char* c = text; *c != '\0'; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return text;
}
