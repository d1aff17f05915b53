/*
 * Turns the drive settings into a table of 26 drives, picks the drive and folder a run starts in,
 * and names host paths in DOS form. Each drive keeps its root twice: host_root, with its links
 * walked where that worked, is matched against the working directory, and root_steps, plain text,
 * against the paths given to dos_path_of_host. The constructor fills the whole table before it
 * calls set_current_directory, which needs the roots and namings; full_path then starts relative
 * paths from the current_drive_ and current_dir left there.
 */
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/directory_cache.h"
#include "platform/drives.h"
#include "platform/dos_text.h"
#include "platform/host_calls.h"

namespace {

// A root's links are judged as every other link of a run is. One that
// cannot be walked stays as given: each path through it is walked, and
// judged, when it is opened.
std::string root_folder(walked_folders& folders, const std::string& host_path) {
  std::string folder;
  return folders.walk_to_folder(host_path, folder).ok() ? folder : host_path;
}

std::string working_directory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? path : "";
}

// The steps of a host path made absolute and cleaned of "." and ".." as
// text, no link followed.
std::vector<std::string> absolute_steps(const std::string& host_path) {
  std::string path = host_path;
  if (path.empty() || path[0] != '/') path = working_directory() + "/" + path;
  std::vector<std::string> steps;
  for (const std::string& step : path_steps(path, "/")) {
    if (step == "..") {
      // At the top ".." stays where it is, as on the host: "/../srv" gives the one step "srv".
      if (!steps.empty()) steps.pop_back();
    } else if (step != ".") {
      steps.push_back(step);
    }
  }
  return steps;
}

bool lies_under(const std::string& host_path, const std::string& root) {
  // A root of "/" is a case of its own, since root + "/" would be "//". For the others that added
  // slash keeps "/srv" from claiming "/srvx".
  if (root == "/") return !host_path.empty() && host_path[0] == '/';
  return host_path == root || host_path.starts_with(root + "/");
}

}  // namespace

dos_drives::dos_drives(const dos_drive_map& map, const dos_code_page& page,
                       directory_cache& listings, walked_folders& folders)
    : page_(page), listings_(listings), folders_(folders) {
  for (int i = 0; i < 26; ++i) {
    drives_[i].set_empty = map.set_empty[i];
    drives_[i].naming = map.naming[i];
    if (map.host_root[i].empty()) continue;
    drives_[i].exists = true;
    drives_[i].host_root =
        map.walked_root[i].empty() ? root_folder(folders_, map.host_root[i]) : map.walked_root[i];
    drives_[i].root_steps = absolute_steps(map.host_root[i]);
  }
  set_current_directory(map.host_working_dir.empty() ? working_directory()
                                                     : map.host_working_dir);
}

void dos_drives::set_current_directory(const std::string& host_working_dir) {
  // As getcwd gives it, with no link in it, like the walked roots.
  const std::string& here = host_working_dir;
  size_t deepest = 0;
  for (int i = 0; i < 26; ++i) {
    const drive& disk = drives_[i];
    if (!disk.exists || !lies_under(here, disk.host_root)) continue;
    // The longest root wins, and of equal ones the lowest letter. With C: at "/" and F: at
    // "/srv/area", a run in "/srv/area/x" starts on F: with `deepest` 9, which leaves "/x" as the
    // steps below the root.
    if (current_drive_ < 0 || disk.host_root.size() > deepest) {
      current_drive_ = i;
      deepest = disk.host_root.size();
    }
  }
  // No root holds the working directory: the run starts at the root of C:, else of the first drive
  // that exists. With no drives the index stays -1, which full_path refuses.
  if (current_drive_ < 0) {
    current_drive_ = drives_['C' - 'A'].exists ? 'C' - 'A' : -1;
    for (int i = 0; i < 26 && current_drive_ < 0; ++i) {
      if (drives_[i].exists) current_drive_ = i;
    }
    return;
  }
  // Each step below the root shows as its DOS name in its parent's listing.
  drive& disk = drives_[current_drive_];
  std::string host = disk.host_root;
  for (const std::string& step : path_steps(here.substr(deepest), "/")) {
    // A step with no matching entry in the listing keeps its host spelling.
    std::string dos_name = step;
    const dos_listing& listing =
        listings_.read(host, disk.naming, static_cast<char>('A' + current_drive_));
    for (const dos_dir_entry& entry : listing.entries) {
      if (listing.host_name(entry) == step) dos_name = listing.dos_name(entry);
    }
    disk.current_dir += "\\" + dos_name;
    host = host_child(host, step);
  }
}

dos_status dos_drives::dos_path_of_host(const char* host_path, std::string& dos_path) const {
  const std::vector<std::string> steps = absolute_steps(host_path);
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const std::vector<std::string>& root = drives_[i].root_steps;
    // Whole steps are compared, so "/srv" does not lead "/srvx"; a root of "/" has no steps and
    // leads every path.
    if (!drives_[i].exists || root.size() > steps.size() ||
        !std::equal(root.begin(), root.end(), steps.begin()))
      continue;
    if (best < 0 || root.size() > drives_[best].root_steps.size()) best = i;
  }
  if (best < 0)
    return dos_status::not_found(
        "it lies under no drive's root (set TARVOLIN_DRIVE_C or the variable of another "
        "drive to a folder above it)");
  dos_path = {static_cast<char>('A' + best), ':', '\\'};
  // The steps below the root go in as the host spells them; no listing is read for their DOS
  // names.
  for (size_t i = drives_[best].root_steps.size(); i < steps.size(); ++i) {
    if (dos_path.back() != '\\') dos_path += '\\';
    dos_path += steps[i];
  }
  return {};
}

std::string dos_drives::drive_root(int drive_number) const {
  return drives_[drive_number].exists ? drives_[drive_number].host_root : "";
}

void dos_drives::name_all(const dos_naming& naming) {
  for (drive& disk : drives_) disk.naming = naming;
}

dos_status dos_drives::missing_drive(int drive_number) const {
  const char letter = static_cast<char>('A' + drive_number);
  return dos_status::invalid(std::string("drive ") + letter +
                               ": does not exist (TARVOLIN_DRIVE_" + letter +
                               (drives_[drive_number].set_empty ? " is empty)" : " is not set)"));
}
