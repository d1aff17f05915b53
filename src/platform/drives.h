#pragma once

// Drives and paths: where each drive lies on the host, the current folder,
// full DOS paths and the host paths they name.

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/drive_map.h"
#include "platform/status.h"

class directory_cache;
class walked_folders;
struct walked_path;

class dos_drives {
 public:
  // A step below a root is found by the DOS names `listings` gives.
  dos_drives(const dos_drive_map& map, const dos_code_page& page, directory_cache& listings,
             walked_folders& folders);

  // The absolute DOS path of `path`, at most dos_max_path characters;
  // invalid when it cannot be formed (a missing drive among them).
  dos_status full_path(const char* path, std::string& full) const;

  // The DOS path that an absolute host path names ("/srv/area/a.cfg" as
  // "F:\a.cfg"): cleaned of "." and ".." as text, no link followed, on the
  // drive whose root, taken the same way, is its longest leading part. Not
  // found when it lies under no drive's root.
  dos_status dos_path_of_host(const char* host_path, std::string& dos_path) const;

  // The host path of a full DOS path: invalid for a missing drive. An
  // I/O error, with the path formed all the same, when a folder on the way
  // could not be listed, so that a step beyond it keeps its exact text.
  dos_status host_path(const std::string& full, std::string& host);
  // full_path, then host_path; only a path that cannot be formed fails.
  dos_status resolve(const char* path, std::string& host);
  // resolve, and the host path walked, its last step looked at once: a
  // path that cannot be walked fails too.
  dos_status resolve_walked(const char* path, std::string& host, walked_path& walked);

  // The host folder of a drive (0 for A:), empty for a drive that does not
  // exist.
  std::string drive_root(int drive_number) const;
  // How drive `letter` ("A" to "Z") shows its names.
  const dos_naming& naming(char letter) const { return drives_[letter - 'A'].naming; }
  // Every drive takes this naming (tarvolin-dir --names).
  void name_all(const dos_naming& naming);

 private:
  struct drive {
    bool exists = false;
    bool set_empty = false;
    dos_naming naming;
    std::string host_root;
    std::string current_dir;  // DOS form below the root: "" or "\A\B"
    // The root as given, made absolute as text, step by step.
    std::vector<std::string> root_steps;
  };

  void set_current_directory(const std::string& host_working_dir);
  dos_status host_path(const std::string& full, std::string& host, walked_path* last);
  dos_status resolve(const char* path, std::string& host, walked_path* last);
  dos_status missing_drive(int drive_number) const;

  const dos_code_page& page_;
  directory_cache& listings_;
  walked_folders& folders_;
  drive drives_[26];
  int current_drive_ = -1;
};
