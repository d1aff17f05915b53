/*
 * Turns a command line into one folder listing. Options are taken in the order given, and naming
 * layers are applied to the drives before the path is converted and the folder searched. The
 * listing is built whole as one string and written once, so a failed search prints no part of it.
 * Bad arguments and failed look-ups return 1, a failed write to standard output 2.
 */
#include "driver/tarvolin_dir.h"

#include <string>
#include <vector>

#include "driver/about.h"
#include "text.h"

namespace {

constexpr char usage_form[] =
    "Usage: tarvolin-dir [options] [--] [DOS path or pattern]\n"
    "Lists a DOS folder as TARVOLIN sees it: DOS name, file or folder, host\n"
    "name, and with -l the host path. Without a path, the current folder.\n"
    "A path that begins with / is a host path.\n"
    "  -l             show each host path too\n"
    "  --names=LAYER  the names LAYER shows on every drive (else\n"
    "                 TARVOLIN_NAMES_L, TARVOLIN_NAMES, or tarvolin), one of:\n"
    "@LAYERS@"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// The usage, its layers from their table.
std::string usage_text() {
  std::string text = usage_form;
  // The 8 is the length of the marker. The marker must stay in usage_form: without it find gives
  // npos and replace throws std::out_of_range.
  text.replace(text.find("@LAYERS@"), 8, dos_layer_lines(std::string(19, ' '), false));
  return text;
}

// A host name is shown as it is but for its control bytes, so that no name
// can make a line of its own.
std::string printable(const std::string& host_text) {
  std::string text = host_text;
  for (char& c : text) {
    if (is_control_byte(c)) c = '?';
  }
  return text;
}

// Each byte of a DOS name is one character, so the column is padded by
// characters.
std::string entry_line(const dos_code_page& page, const dos_folder_entry& entry,
                       bool long_form) {
  std::string line = page.to_utf8(entry.dos_name);
  // The count comes from the DOS name, not from the UTF-8 line, which may hold more bytes than
  // characters: 8 bytes get 4 spaces. The test keeps the unsigned subtraction from wrapping on
  // names longer than 12.
  if (entry.dos_name.size() < 12) line.append(12 - entry.dos_name.size(), ' ');
  line += entry.folder ? "  folder  " : "  file    ";
  line += printable(entry.host_name);
  if (long_form) line += "  " + printable(entry.host_path);
  return line + "\n";
}

// The argument as a run would take it from a configuration line: in the
// code page, a-z upper-cased; or a host path.
dos_status dos_spec_of(const dos_services& dos, const char* argument, std::string& spec) {
  if (argument[0] == '/') return dos.drives.dos_path_of_host(argument, spec);
  dos_status read = dos.code_page.from_utf8(argument, spec);
  // Runs after the conversion, so it works on code page bytes; a host path has returned above with
  // its case untouched.
  if (read.ok()) upper_case(spec.data());
  return read;
}

int fail(const std::string& what, const std::string& reason) {
  write_plain_error("tarvolin-dir: " + what + ": " + reason + "\n");
  return 1;
}

// What was written to standard output decides the status.
int written(dos_console& console, const std::string& text) {
  console.write_plain(text);
  const dos_status failure = console.failure();
  if (failure.ok()) return 0;
  write_plain_error("tarvolin-dir: standard output: " + failure.message() + "\n");
  return 2;
}

}  // namespace

int run_tarvolin_dir(dos_services& dos, int argc, const char* const* argv) {
  // 256 is past every one-byte letter, so the option without a short form cannot share an id with
  // one that has it.
  enum { long_form_option = 'l', help_option = 'h', version_option = 'V', names_option = 256 };
  static const std::vector<dos_option> options = {
      {nullptr, 'l', long_form_option, false},
      {"help", 'h', help_option, false},
      {"version", 'V', version_option, false},
      {"names", 0, names_option, true},
  };
  dos_command_line line;
  dos_status read = read_command_line(argc, argv, options, line);
  if (read.ok() && line.arguments.size() > 1) read = dos_status::invalid("one path at most");
  if (!read.ok()) {
    write_plain_error("tarvolin-dir: " + read.message() + "\nTry 'tarvolin-dir --help'.\n");
    return 1;
  }
  bool long_form = false;
  // Order matters: -h before a bad --names prints the usage and returns 0 if written, while after
  // it the bad layer fails first.
  for (const dos_command_line::given_option& option : line.options) {
    if (option.id == help_option) return written(dos.console, usage_text());
    if (option.id == version_option)
      return written(dos.console, "tarvolin-dir (TARVOLIN) V" TARVOLIN_VERSION "\n" +
                              std::string(tarvolin_copyright));
    long_form = long_form || option.id == long_form_option;
    dos_naming naming;
    if (option.id != names_option) continue;
    if (dos_status known = read_naming(option.value, naming); !known.ok())
      return fail("--names=" + option.value, known.message());
    dos.drives.name_all(naming);
  }
  const char* given = line.arguments.empty() ? nullptr : line.arguments[0].c_str();
  std::string spec = ".";
  if (given != nullptr) {
    if (dos_status formed = dos_spec_of(dos, given, spec); !formed.ok())
      return fail(given, formed.message());
  }
  std::vector<dos_folder_entry> entries;
  // Messages show the path as typed, not the converted spec.
  const std::string shown = given != nullptr ? given : ".";
  if (dos_status listed = dos.search.list_folder(spec.c_str(), entries); !listed.ok())
    return fail(shown, listed.message());
  std::string text;
  for (const dos_folder_entry& entry : entries)
    text += entry_line(dos.code_page, entry, long_form);
  // An empty folder gives empty text and still takes its status from the write.
  return written(dos.console, text);
}
