// Any bytes as DOS paths, cut at NUL bytes: a full path that forms is
// absolute, plain and the same when formed again; a path opens only files
// of the drives' own trees; a search gives ordinary files' DOS names in
// order; an output file created and never closed leaves the tree as it
// was; and splitting a path and joining its parts gives it back.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_drive.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> tree(const fuzz_drive& drive) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(drive.root()))
    entries.push_back(entry.path().string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Each file holds "in:" and its name; the one outside the drives does not.
const std::vector<std::string>& set_up(fuzz_drive& drive) {
  static std::vector<std::string> snapshot;
  if (!snapshot.empty()) return snapshot;
  for (const char* name :
       {"README.TXT", "readme.txt", "Long File Name.html", "SUB/INNER/deep.txt",
        "SUB/a.b.c", "caf\xe9.txt", ".hidden", "dir.with.dots/x.txt",
        "THISIS~1", "thisisatest"})
    drive.write_file(name, std::string("in:") + name + "\n");
  drive.make_dir("EMPTY");
  drive.write_file("../outside.txt", "outside\n");
  // U: lies inside T:, and the working directory inside U:.
  drive.drive_map().host_root['U' - 'A'] = drive.host("SUB");
  drive.drive_map().host_working_dir = drive.host("SUB/INNER");
  snapshot = tree(drive);
  return snapshot;
}

bool is_plain_full_path(const std::string& full) {
  if (full.size() < 3 || full.size() > dos_max_path) return false;
  if (full[0] < 'A' || full[0] > 'Z' || full.compare(1, 2, ":\\") != 0)
    return false;
  if (full.find('/') != std::string::npos) return false;
  if (full.size() == 3) return true;
  if (full.back() == '\\') return false;
  size_t start = 3;
  while (start <= full.size()) {
    size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    const std::string step = full.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

void check_path(fuzz_drive& drive, dos_services& dos, const std::string& path) {
  dos_path_parts parts;
  split_path(path.c_str(), parts);
  FUZZ_CHECK(join_path(parts) == path);

  std::string full;
  if (dos.drives.full_path(path.c_str(), full).ok()) {
    FUZZ_CHECK(is_plain_full_path(full));
    std::string again;
    FUZZ_CHECK(dos.drives.full_path(full.c_str(), again).ok() && again == full);
  }

  std::unique_ptr<dos_text_reader> file;
  if (dos.inputs.open_text_read(path.c_str(), file).ok()) {
    char line[64];
    file->read_line(line, 63);
    FUZZ_CHECK(std::string(line).starts_with("in:"));
  }

  std::vector<std::string> names;
  dos_find find;
  for (bool found = dos.search.find_first(path.c_str(), find); found;
       found = dos.search.find_next(find))
    names.push_back(find.name());
  FUZZ_CHECK(std::is_sorted(names.begin(), names.end()));
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty() && name.size() <= 12 && name[0] != '.');
    for (char c : name) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  }

  {
    std::unique_ptr<dos_output_file> output;
    if (dos.outputs.create(path.c_str(), dos_file_mode::text, output).ok())
      output->write_text("never closed\n", 13);
  }
  FUZZ_CHECK(tree(drive) == set_up(drive));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_drive& drive = fuzz_drive::get();
  set_up(drive);
  std::unique_ptr<dos_services> dos = drive.start();
  const std::string text = input_text(data, size);
  size_t start = 0;
  for (int piece = 0; piece < 4 && start <= text.size(); ++piece) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    check_path(drive, *dos, text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
