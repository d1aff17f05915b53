// Options anywhere on the command line, as GNU tools take them: through
// the C library's getopt_long.

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

// "-" and digits only: a negative width, never an option.
bool is_negative_number(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0' &&
         std::strspn(argument + 1, "0123456789") == std::strlen(argument + 1);
}

std::string option_text(const std::vector<dos_option>& options, int id) {
  for (const dos_option& option : options) {
    if (option.id == id)
      return option.letter != 0 ? std::string("-") + option.letter : std::string("--") + option.name;
  }
  return std::string("-") + static_cast<char>(id);
}

bool takes_attached_value(const std::vector<dos_option>& options, int id) {
  for (const dos_option& option : options) {
    if (option.id == id) return option.takes_value && option.attached;
  }
  return false;
}

}  // namespace

dos_status read_command_line(int argc, const char* const* argv,
                             const std::vector<dos_option>& options, dos_command_line& line) {
  // A negative number stands in its place as "\x01", which getopt takes for
  // an argument; the stand-in's own address tells it again.
  std::vector<std::string> stand_ins(static_cast<size_t>(argc));
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && is_negative_number(argv[i])) {
      stand_ins[i] = "\x01";
      args.push_back(stand_ins[i].data());
    } else {
      args.push_back(const_cast<char*>(argv[i]));
    }
  }
  args.push_back(nullptr);

  // "-": arguments come back in their order, as code 1; ":": no message of
  // getopt's own.
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (const dos_option& known : options) {
    const int has_arg = !known.takes_value ? no_argument
                        : known.attached   ? optional_argument
                                           : required_argument;
    if (known.letter != 0) {
      short_options += known.letter;
      if (known.takes_value) short_options += ':';
    }
    if (known.name != nullptr) long_options.push_back({known.name, has_arg, nullptr, known.id});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  auto argument_of = [&](const char* text) -> std::string {
    for (int i = 0; i < argc; ++i) {
      if (!stand_ins[i].empty() && text == stand_ins[i].data()) return argv[i];
    }
    return text;
  };
  optind = 0;  // a fresh start, for a second run in one process
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int id = getopt_long(argc, args.data(), short_options.c_str(), long_options.data(),
                               nullptr);
    if (id == -1) break;
    if (id == 1) {
      line.arguments.push_back(argument_of(optarg));
    } else if (id == '?') {
      const char* given = args[std::max(previous, optind - 1)];
      return dos_status::invalid(
          optopt != 0 ? std::string("unknown option -") + static_cast<char>(optopt)
                      : std::string("unknown or ambiguous option ") +
                            std::string(given).substr(0, std::string(given).find('=')));
    } else if (id == ':') {
      return dos_status::invalid("option " + option_text(options, optopt) + " needs a value");
    } else if (takes_attached_value(options, id) && (optarg == nullptr || *optarg == '\0')) {
      const std::string name = option_text(options, id);
      return dos_status::invalid("option " + name + " needs a value: " + name + "=FILE");
    } else {
      line.options.push_back({id, optarg != nullptr ? optarg : ""});
    }
  }
  // After "--", all the rest.
  for (int i = optind; i < argc; ++i) line.arguments.push_back(argument_of(args[i]));
  return {};
}
