/*
 * Turns the outcome of a run into a JSON document and puts it where the user asked. Three steps
 * share the target string: check_report_target decides whether the place may be used,
 * render_report builds the text, and write_report stores it. write_report creates the file without
 * looking at what is there, so the check has to come first. Rendering reads the sizes of the
 * outputs from the drive, so it belongs after they are written.
 */
#include "driver/monitoring_report.h"

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "version.h"

using json = nlohmann::ordered_json;

namespace {

// A report of TARVOLIN's opens as one: its first member is "program":
// "tarvolin".
constexpr size_t report_head_size = 64;

// DOS text is the code page's bytes; JSON is UTF-8.
std::string utf8(const dos_services& dos, const std::string& dos_text) {
  return dos.code_page.to_utf8(dos_text);
}

// The configured entries, and the offline entry last when it was appended.
json entries_of(const run_outcome& outcome, const dos_services& dos) {
  // A copy, since the offline entry is added for the report alone and the outcome is const.
  std::vector<run_outcome::entry> all = outcome.entries;
  // An offline phase that counted nothing adds no entry here, though offline_of still reports the
  // phase.
  if (outcome.offline && outcome.offline->counts.number > 0) {
    const std::string& text = outcome.offline->entry_text;
    all.push_back({text, text, static_cast<int>(outcome.offline->counts.offline), ""});
  }
  json entries = json::array();
  // The number is taken from the array's size before the push, so the first entry gets 0 + 1 = 1
  // and the offline one, being last, gets the highest.
  for (const run_outcome::entry& entry : all)
    entries.push_back({{"number", entries.size() + 1},
                       {"entry", utf8(dos, entry.text)},
                       {"listed_as", utf8(dos, entry.listed_as)},
                       {"files", entry.files},
                       {"failure", entry.failure.empty() ? json(nullptr)
                                                         : json(utf8(dos, entry.failure))}});
  return entries;
}

json offline_of(const run_outcome& outcome, const dos_services& dos) {
  // A run without an offline phase gives null, so a reader can tell it from a phase whose counts
  // are all 0.
  if (!outcome.offline) return nullptr;
  const run_outcome::offline_phase& offline = *outcome.offline;
  return {{"fms_file", utf8(dos, offline.fms_path)},
          {"pass", offline.pass},
          {"offline", offline.counts.offline},
          {"replaced", offline.counts.replaced},
          {"deleted", offline.counts.deleted}};
}

json warnings_of(const run_outcome& outcome, const dos_services& dos) {
  json warnings = json::array();
  for (const run_report::warning& warning : outcome.config_warnings)
    warnings.push_back({{"line", warning.line}, {"text", utf8(dos, warning.text)}});
  // Host names are UTF-8 already.
  for (const std::string& warning : outcome.layer_warnings)
    warnings.push_back({{"line", nullptr}, {"text", warning}});
  return warnings;
}

json outputs_of(const run_outcome& outcome, dos_services& dos) {
  json outputs = json::array();
  for (const std::string& name : outcome.output_names) {
    int64_t size = 0;
    // A size that cannot be read becomes null rather than 0, which keeps a missing output apart
    // from an empty one.
    const bool sized = dos.inputs.file_size(name.c_str(), size).ok();
    outputs.push_back({{"name", utf8(dos, name)}, {"bytes", sized ? json(size) : json(nullptr)}});
  }
  return outputs;
}

// `"program": "tarvolin"` first, whatever white space JSON allows.
bool is_tarvolin_report(const std::string& head) {
  // Position of the next unread byte. It moves only past bytes that are there, so it never exceeds
  // head.size() and compare cannot throw.
  size_t at = 0;
  auto skip_space = [&] {
    while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
  };
  // Skips white space, then takes text if it comes next. A head cut off inside the text compares
  // unequal, so a partial match counts as none.
  auto take = [&](const std::string& text) {
    skip_space();
    if (head.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  };
  // The order is fixed by the short-circuiting &&. For {"program": "tarvolin", ...} the four calls
  // take the brace, the key, the colon and the value; an empty head already fails at the brace.
  return take("{") && take("\"program\"") && take(":") && take("\"tarvolin\"");
}

// A report given as a host path is the DOS path that names it.
dos_status report_path(dos_services& dos, const std::string& where, std::string& path) {
  path = where;
  // Only an absolute host path is converted, and it fails if no drive's root holds it. Anything
  // else passes through unchanged as a DOS path.
  if (where.starts_with("/")) return dos.drives.dos_path_of_host(where.c_str(), path);
  return {};
}

}  // namespace

std::string render_report(const run_outcome& outcome, dos_services& dos,
                          const report_context& context) {
  json report;
  // Must stay the first member: is_tarvolin_report looks for it right after the brace, and a later
  // run could not replace its own report otherwise. The ordered_json type keeps this order, where
  // plain json would sort "arguments" to the front.
  report["program"] = "tarvolin";
  report["version"] = TARVOLIN_VERSION;
  report["started"] = context.started;
  report["duration_seconds"] =
      static_cast<double>(dos_clock_ms() - context.started_ms) / 1000.0;
  report["exit_status"] = context.exit_status;
  report["dry_run"] = outcome.dry_run;
  report["arguments"] = json::array();
  // Starts at 1 to leave out the program's name. Arguments are host bytes and go in without code
  // page conversion, as the drive roots below do.
  for (int i = 1; i < context.argc; ++i) report["arguments"].push_back(context.argv[i]);
  report["drives"] = json::object();
  for (int drive = 0; drive < 26; ++drive) {
    // An empty root means the letter is not in use, and it is left out of the object.
    const std::string root = dos.drives.drive_root(drive);
    if (!root.empty()) report["drives"][std::string(1, static_cast<char>('A' + drive))] = root;
  }
  report["code_page"] = dos.code_page.number();
  report["entries"] = entries_of(outcome, dos);
  report["files"] = {{"in_table", outcome.files_in_table}, {"left_out", outcome.files_left_out}};
  report["offline"] = offline_of(outcome, dos);
  report["warnings"] = warnings_of(outcome, dos);
  report["warnings_not_shown"] =
      outcome.config_warnings_not_kept + outcome.layer_warnings_not_kept;
  json problems = json::array();
  // The refusal goes first, ahead of the problems the run gathered, and is left out when there was
  // none.
  if (!outcome.refusal.empty()) problems.push_back(utf8(dos, outcome.refusal));
  for (const std::string& problem : outcome.problems) problems.push_back(utf8(dos, problem));
  report["problems"] = problems;
  report["outputs"] = outputs_of(outcome, dos);
  // Host names need not be UTF-8: a byte that is not is replaced.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

dos_status check_report_target(dos_services& dos, const std::string& where,
                               const std::vector<run_file>& run_files) {
  // Standard error replaces nothing, and "-" must not reach report_path, which would take it for a
  // DOS name.
  if (where == "-") return {};
  std::string path;
  if (dos_status found = report_path(dos, where, path); !found.ok()) return found;
  dos_place place;
  // Reads at most the first 64 bytes, enough to recognise a report without loading the file.
  if (dos_status looked = dos.inputs.look_at(path.c_str(), report_head_size, place); !looked.ok())
    return looked;
  // Compares places, not spellings, so T:\FILES.CFG and its host path are caught alike. It comes
  // before the switch because an absent target may still be an output this run is about to create.
  // A run file that cannot be looked at is passed over.
  for (const run_file& file : run_files) {
    dos_place other;
    if (dos.inputs.look_at(file.path.c_str(), 0, other).ok() && place.same_as(other))
      return dos_status::refused(std::string("it is ") + file.role + " of this run");
  }
  switch (place.what) {
    case dos_place::kind::absent:
    case dos_place::kind::pipe:
    case dos_place::kind::device:
      return {};
    case dos_place::kind::file:
      // An empty file is refused too, since its head holds no opening brace.
      if (is_tarvolin_report(place.head)) return {};
      return dos_status::refused("it is a file that is not a report of TARVOLIN's");
    case dos_place::kind::folder:
      return dos_status::refused("it is a folder");
    case dos_place::kind::other:
      break;
  }
  return dos_status::refused("it is neither a file, a pipe nor a device");
}

dos_status write_report(dos_services& dos, const std::string& where, const std::string& text) {
  if (where == "-") {
    write_plain_error(text);
    return {};
  }
  std::string path;
  // The path is worked out again from the same string, so the target resolves as it did in the
  // check.
  if (dos_status found = report_path(dos, where, path); !found.ok()) return found;
  std::unique_ptr<dos_output_file> file;
  if (dos_status created = dos.outputs.create_always(path.c_str(), dos_file_mode::binary, file);
      !created.ok())
    return created;
  file->write(text.data(), text.size());
  return file->close();
}
