#pragma once

// The platform's own: how host names become DOS names. Nothing outside
// src/platform includes this, and the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/dos_names.h is private to the platform room: include platform/dos.h"
#endif

#include <string>
#include <string_view>
#include <vector>

class dos_code_page;

// A host name in the code page, upper-cased: each character its simple
// upper case when the page holds that, else itself, else "_" (lossy).
struct dos_form {
  std::string text;
  bool lossy = false;
};
dos_form dos_form_of(std::string_view host_name, const dos_code_page& page);

// Valid UTF-8 that holds a character above 127.
bool is_utf8_beyond_ascii(std::string_view text);

// DOS text upper-cased through the code page.
std::string upper_case_in(std::string_view dos_text, const dos_code_page& page);

// assign_dos_names of names held elsewhere. A name left without a DOS name
// (every alias of its stem taken) gets the empty text.
std::vector<std::string> assign_dos_name_views(
    const std::vector<std::string_view>& host_names, const dos_code_page& page);
