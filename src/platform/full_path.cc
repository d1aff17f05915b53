#include <vector>

#include "platform/drives.h"
#include "platform/names.h"
#include "platform/dos_text.h"

namespace {

int drive_index(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

// Adds the steps of `path` to `steps`; "." is dropped and ".." removes the
// step before it. False when ".." would climb above the root.
bool add_steps(const std::string& path, std::vector<std::string>& steps) {
  for (const std::string& step : path_steps(path, "\\/")) {
    if (step == "..") {
      if (steps.empty()) return false;
      steps.pop_back();
    } else if (step != ".") {
      steps.push_back(step);
    }
  }
  return true;
}

}  // namespace

dos_status dos_drives::full_path(const char* path, std::string& full) const {
  std::string rest = path;
  int drive_number = current_drive_;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive_number = drive_index(rest[0]);
    if (drive_number < 0)
      return dos_status::invalid("\"" + rest.substr(0, 1) + "\" is not a drive letter");
    rest.erase(0, 2);
  }
  // An empty path names nothing, not the current directory.
  if (path[0] == '\0') return dos_status::invalid("the name is empty");
  if (drive_number < 0) return dos_status::invalid("there is no drive at all");
  std::vector<std::string> steps;
  bool rooted = !rest.empty() && is_dos_separator(rest[0]);
  if (!rooted) {
    // A missing drive has no current directory to start from.
    if (!drives_[drive_number].exists) return missing_drive(drive_number);
    add_steps(drives_[drive_number].current_dir, steps);
  }
  const std::string root = {static_cast<char>('A' + drive_number), ':', '\\'};
  if (!add_steps(rest, steps))
    return dos_status::invalid("the path climbs above the root of drive " + root.substr(0, 2));

  std::string result = root;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) result += '\\';
    result += steps[i];
  }
  if (result.size() > static_cast<size_t>(dos_max_path))
    return dos_status::invalid("the full path is longer than " + std::to_string(dos_max_path) +
                               " characters");
  full = result;
  return {};
}
