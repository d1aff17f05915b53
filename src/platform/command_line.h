#pragma once

// A program's command line, as GNU programs take it.

#include <string>
#include <vector>

#include "platform/status.h"

// An option a program takes: its long name (or null), its letter (or 0),
// the id it is given back with, and whether it takes a value. A value
// `attached` comes only after "=" (`--report=FILE`), never as the next
// argument, so that an argument is never taken for it.
struct dos_option {
  const char* name;
  char letter;
  int id;
  bool takes_value;
  bool attached = false;
};
struct dos_command_line {
  struct given_option {
    int id;
    std::string value;
  };
  std::vector<given_option> options;  // in the order given
  std::vector<std::string> arguments;
};
// Options before, between or after the arguments, as getopt_long takes
// them: bundled letters, unique prefixes of long names, "--" ending them.
// An argument of "-" and digits only (a negative width) is an argument.
// Invalid, with the error ("unknown option -x"), for an option not known
// or a value missing or empty.
dos_status read_command_line(int argc, const char* const* argv,
                             const std::vector<dos_option>& options, dos_command_line& line);
