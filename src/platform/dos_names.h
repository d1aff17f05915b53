#pragma once

// The platform's own: how host names become DOS names. Nothing outside
// src/platform includes this, and the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/dos_names.h is private to the platform room: include platform/dos.h"
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class dos_code_page;
struct dos_naming;

// A host name in the code page, upper-cased: each character its simple
// upper case when the page holds that, else itself, else "_" (lossy).
struct dos_form {
  std::string text;
  bool lossy = false;
};
dos_form dos_form_of(std::string_view host_name, const dos_code_page& page);
// What dos_form_of gives a host name of at most 12 ASCII bytes, the length
// of the name, into `form`, with no string made: 1.9 M fewer instructions
// and 1.2% less CPU time for a full run than dos_form_of for every name
// (bench/results.md). False, with nothing to use, for any other name.
bool short_ascii_form(std::string_view host_name, const dos_code_page& page, char (&form)[12]);

// A base (before any dot) that DOS opens as a device: CON, PRN, AUX, NUL,
// CLOCK$, COM1 to COM9, LPT1 to LPT9; in upper case.
bool is_device_name(std::string_view dos_name);
bool equal_but_for_ascii_case(std::string_view a, std::string_view b);

// Valid UTF-8 that holds a character above 127.
bool is_utf8_beyond_ascii(std::string_view text);
// A host name as a message shows it, in UTF-8: a byte that is not part of
// valid UTF-8 as "\xNN".
std::string host_name_text(std::string_view host_name);

// DOS text upper-cased through the code page.
std::string upper_case_in(std::string_view dos_text, const dos_code_page& page);

// The characters of a host name: its UTF-8 in NFC, or each byte as
// Latin-1 when it is not UTF-8.
std::vector<char32_t> host_characters(std::string_view host_name);

// A DOS name kept in place, at most 12 bytes; empty for none. A listing
// names thousands, so no name is a string of its own.
struct short_name {
  short_name() = default;
  explicit short_name(std::string_view name);
  std::string_view view() const { return {text, size}; }

  char text[12] = {};
  uint8_t size = 0;
};

// A name a drive's layer cannot give its own, and why.
struct naming_note {
  uint32_t index;
  std::string why;
};
// The DOS name of every host name of one folder under the drive's naming;
// a note for each that the layer cannot give a name of its own (not shown,
// a character the page lacks, a case variant hidden, a name another file
// shows first, a device). Names that begin with "." get none.
std::vector<short_name> assign_layer_names(const std::vector<std::string_view>& host_names,
                                           const dos_code_page& page, const dos_naming& naming,
                                           std::vector<naming_note>& notes);

// assign_dos_names of names held elsewhere. A name left without a DOS name
// (hidden, or every alias of its stem taken) gets the empty text.
std::vector<short_name> assign_dos_name_views(const std::vector<std::string_view>& host_names,
                                              const dos_code_page& page);
