#pragma once

// Directory search, and the listing of a folder that tarvolin-dir shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/status.h"

class directory_cache;
class dos_drives;
struct dos_listing;

// One directory search.
class dos_find {
 public:
  // The match's DOS name, valid while the run lasts.
  const char* name() const { return name_; }
  // Why the search may have missed files: a missing drive, a folder on the
  // way that cannot be read, files left without a DOS name. Not found when
  // the folder searched does not exist, which is how files go offline.
  const dos_status& status() const { return status_; }

 private:
  friend class dos_search;
  const char* name_ = "";
  dos_status status_;
  const dos_listing* listing_ = nullptr;
  std::vector<uint32_t> matches_;  // entries of the listing, in order
  size_t next_ = 0;
};

// One entry of a DOS folder listing, for the user to see.
struct dos_folder_entry {
  std::string dos_name;
  bool folder = false;  // else an ordinary file
  std::string host_name;
  std::string host_path;
};

class dos_search {
 public:
  dos_search(dos_drives& drives, directory_cache& listings, const dos_code_page& page);

  // Ordinary files whose DOS names match the pattern of `spec`, in byte
  // order of the names; false when there is no (further) match.
  bool find_first(const char* spec, dos_find& find);
  // The same for a caller that keeps at most `room` matches and whose
  // result hangs on their order in no other way: they come in that order
  // only when more than `room` match, and else as the folder lists them.
  bool find_first(const char* spec, dos_find& find, size_t room);
  bool find_next(dos_find& find);

  // The entries of a DOS folder that a run can see, its files and its
  // folders, sorted by DOS name: all of them for a folder, those that
  // match for a pattern ("C:\FILES\*.ZIP"). Not found when the drive or
  // the folder does not exist or a pattern matches nothing; an I/O error
  // when the folder cannot be read.
  dos_status list_folder(const char* spec, std::vector<dos_folder_entry>& entries);

  // What the run met that a drive's layer cannot name or that is no file of
  // its folder: a line in UTF-8 for each file, naming the drive, the host
  // name and why; at most 100 of a kind, the rest counted.
  const std::vector<std::string>& naming_warnings() const;
  int64_t naming_warnings_not_kept() const;
  // How many names searches returned that are aliases of TARVOLIN's own
  // scheme, on drives whose naming no variable chose.
  int64_t default_aliases_found() const { return default_aliases_found_; }

 private:
  dos_drives& drives_;
  directory_cache& listings_;
  const dos_code_page& page_;
  int64_t default_aliases_found_ = 0;
};
