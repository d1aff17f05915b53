#pragma once

// The settings that say where each drive lies on the host and how DOS
// programs see its names.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/status.h"

// The layer through which DOS programs see a drive's host folders, whose
// short names the drive's files show: Samba's smbd (hash2 mangling, with
// its mangle prefix), dosemu2's file redirector, DOSBox's mount, or
// TARVOLIN's own scheme.
enum class dos_layer { tarvolin, samba, dosemu2, dosbox };
struct dos_naming {
  dos_layer layer = dos_layer::tarvolin;
  int prefix = 1;       // samba's mangle prefix, 1 to 6
  bool chosen = false;  // set by a variable, not the default
};
// One row per layer: its name in TARVOLIN_NAMES and the forms the help
// shows, how the rest of its text (":prefix=N") is read, what program it
// is, its namer (empty with why, for a name it cannot give) and its
// devices. The namer of TARVOLIN's own scheme is the default naming's.
struct dos_layer_row {
  dos_layer layer;
  const char* name;     // "samba"
  const char* forms;    // "samba[:prefix=N]"
  const char* program;  // "Samba", as its warnings name it
  // The text after the name ("" or ":prefix=3"); false when it does not read.
  bool (*read_options)(std::string_view options, dos_naming& naming);
  std::string (*name_of)(std::string_view host_name, const dos_code_page& page,
                         const dos_naming& naming, std::string& why);
  bool (*is_device)(std::string_view dos_name);
};
const std::vector<dos_layer_row>& dos_layer_rows();
const dos_layer_row& dos_layer_row_of(dos_layer layer);
// The forms of every layer, for help and messages: "samba[:prefix=N],
// dosemu2, dosbox or tarvolin".
std::string dos_layer_forms();
// The same for a help text: a line each after `indent`, the default
// marked as such when asked.
std::string dos_layer_lines(const std::string& indent, bool mark_default);

// A layer's name and options; invalid for any other text.
dos_status read_naming(const std::string& text, dos_naming& naming);

class walked_folders;

// Where each drive's root lies on the host; an empty root means no drive.
struct dos_drive_map {
  std::string host_root[26];
  // Each root as read_drive_map walked it, with no link left in it; empty
  // where it was not walked, and the drives walk it themselves.
  std::string walked_root[26];
  // The folders read_drive_map walked, kept open for the run to walk on
  // from; null in a map made by hand.
  std::shared_ptr<walked_folders> folders;
  // A drive without a root was set to the empty text rather than left out;
  // only the message that names the missing drive differs.
  bool set_empty[26] = {};
  // Empty: the process's own, as it is now. With no link in it, as getcwd
  // gives it, since it is compared with the walked roots.
  std::string host_working_dir;
  // Of DOS names, from TARVOLIN_CODEPAGE; one not loaded is 437.
  dos_code_page code_page;
  // From TARVOLIN_NAMES_L, else TARVOLIN_NAMES; TARVOLIN's own unless set.
  dos_naming naming[26];
};

// Fills `map` from TARVOLIN_DRIVE_A .. TARVOLIN_DRIVE_Z (C: is "/" unless
// set), TARVOLIN_CODEPAGE (437 unless set), TARVOLIN_NAMES_A ..
// TARVOLIN_NAMES_Z and TARVOLIN_NAMES (the naming of each drive) and the
// working directory. Invalid, with a message naming the variable and its
// value, when a drive variable names no existing directory, the code page
// is not one of 437, 850, 852, 866 or a naming is not known; or when the
// host cannot name the working directory (too long, removed).
dos_status read_drive_map(dos_drive_map& map);
