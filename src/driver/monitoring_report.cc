#include "driver/monitoring_report.h"

#include <nlohmann/json.hpp>

#include "version.h"

using json = nlohmann::ordered_json;

struct monitoring_report::document {
  json value;
};

namespace {

// DOS text is the code page's bytes; JSON is UTF-8.
std::string utf8(const dos_services& dos, const std::string& dos_text) {
  return dos.code_page.to_utf8(dos_text);
}

}  // namespace

monitoring_report::monitoring_report(dos_services& dos, int argc, const char* const* argv,
                                     bool kept)
    : dos_(dos), started_ms_(dos_clock_ms()) {
  if (!kept) return;
  document_ = std::make_unique<document>();
  json& report = document_->value;
  report["program"] = "tarvolin";
  report["version"] = TARVOLIN_VERSION;
  report["started"] = dos_utc_time_text();
  report["duration_seconds"] = 0.0;
  report["exit_status"] = nullptr;
  report["dry_run"] = false;
  report["arguments"] = json::array();
  for (int i = 1; i < argc; ++i) report["arguments"].push_back(argv[i]);
  report["drives"] = json::object();
  for (int drive = 0; drive < 26; ++drive) {
    const std::string root = dos.drives.drive_root(drive);
    if (!root.empty()) report["drives"][std::string(1, static_cast<char>('A' + drive))] = root;
  }
  report["code_page"] = dos.code_page.number();
  report["entries"] = json::array();
  report["files"] = {{"in_table", 0}, {"left_out", 0}};
  report["offline"] = nullptr;
  report["warnings"] = json::array();
  report["problems"] = json::array();
  report["outputs"] = json::array();
}

monitoring_report::~monitoring_report() = default;

void monitoring_report::set_dry_run() {
  if (document_) document_->value["dry_run"] = true;
}

void monitoring_report::add_entry(const std::string& entry, const std::string& listed_as,
                                  int files, const std::string& failure) {
  if (!document_) return;
  json& entries = document_->value["entries"];
  entries.push_back({{"number", entries.size() + 1},
                     {"entry", utf8(dos_, entry)},
                     {"listed_as", utf8(dos_, listed_as)},
                     {"files", files},
                     {"failure", failure.empty() ? json(nullptr) : json(utf8(dos_, failure))}});
}

void monitoring_report::set_offline(const std::string& fms_file, const char* pass,
                                    int64_t offline, int64_t replaced, int64_t deleted) {
  if (!document_) return;
  document_->value["offline"] = {{"fms_file", utf8(dos_, fms_file)},
                                 {"pass", pass},
                                 {"offline", offline},
                                 {"replaced", replaced},
                                 {"deleted", deleted}};
}

void monitoring_report::add_output(const std::string& name) {
  if (!document_) return;
  int64_t size = 0;
  const bool sized = dos_.inputs.file_size(name.c_str(), size).ok();
  document_->value["outputs"].push_back(
      {{"name", utf8(dos_, name)}, {"bytes", sized ? json(size) : json(nullptr)}});
}

void monitoring_report::take_run(const file_table& table, const run_report& run) {
  if (!document_) return;
  json& report = document_->value;
  report["files"] = {{"in_table", table.count()}, {"left_out", table.left_out()}};
  for (const run_report::warning& warning : run.warnings_by_line())
    report["warnings"].push_back({{"line", warning.line}, {"text", utf8(dos_, warning.text)}});
  for (const std::string& problem : run.problems())
    report["problems"].push_back(utf8(dos_, problem));
}

dos_status monitoring_report::write(const std::string& where, int exit_status) {
  if (!document_) return {};
  json& report = document_->value;
  report["exit_status"] = exit_status;
  report["duration_seconds"] = static_cast<double>(dos_clock_ms() - started_ms_) / 1000.0;
  // Host names need not be UTF-8: a byte that is not is replaced.
  const std::string text = report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (where == "-") {
    write_plain_error(text);
    return {};
  }
  std::string path = where;
  if (where.starts_with("/")) {
    if (dos_status found = dos_.drives.dos_path_of_host(where.c_str(), path); !found.ok())
      return found;
  }
  std::unique_ptr<dos_output_file> file;
  if (dos_status created = dos_.outputs.create(path.c_str(), dos_file_mode::binary, file);
      !created.ok())
    return created;
  file->write(text.data(), text.size());
  return file->close();
}
