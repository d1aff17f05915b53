#pragma once

// The platform's own: host directories as DOS sees them, each listed once
// a run. Nothing outside
// src/platform includes this, and the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/directory_cache.h is private to the platform room: include platform/dos.h"
#endif

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kept_counts.h"
#include "platform/host_calls.h"
#include "platform/status.h"

class dos_code_page;
struct dos_naming;

// One entry of a host directory as DOS sees it: its names are places in
// the text of the listing that holds it, each ended with a NUL. Small,
// since a run keeps every entry it lists and each new page of memory costs
// a fault.
struct dos_dir_entry {
  uint32_t host_at = 0;
  uint32_t dos_at = 0;
  uint8_t host_size = 0;  // a host name has at most 255 bytes
  uint8_t dos_size = 0;   // a DOS name at most 12
  bool ordinary = false;  // a regular file, or a link to one
  bool folder = false;    // a directory, or a link to one
  bool hidden = false;    // host name begins with "."
  bool aliased = false;   // its DOS name is an alias, not the name itself
};

// One host directory as DOS sees it.
struct dos_listing {
  // Ok when the folder was read whole; not found when there is no such
  // folder; else why it could not be read whole.
  dos_status status;
  std::vector<char> text;  // every name the entries show
  // Files and folders left without a DOS name: every alias of their stem
  // was taken. No search or path step can reach them.
  uint32_t unnamed = 0;
  std::vector<dos_dir_entry> entries;  // in the host's order
  // The entries a search can return, in the host's order.
  std::vector<uint32_t> searchable;

  std::string_view host_name(const dos_dir_entry& entry) const {
    return {text.data() + entry.host_at, entry.host_size};
  }
  // Empty for a name left without one.
  std::string_view dos_name(const dos_dir_entry& entry) const {
    return {text.data() + entry.dos_at, entry.dos_size};
  }
};

// One listing per host directory and naming for the whole run, so that
// the aliases stay the same however often a directory is searched.
class directory_cache {
 public:
  directory_cache(const dos_code_page& page, walked_folders& folders)
      : page_(page), folders_(folders) {}
  // The folder as drive `drive_letter`, whose naming is `naming`, shows it.
  const dos_listing& read(const std::string& host_dir, const dos_naming& naming,
                          char drive_letter);
  // The listing read already, or null: what it holds needs no host call.
  const dos_listing* listed(const std::string& host_dir, const dos_naming& naming) const;
  // Drops the listings of the directory that holds `host_path`, which a new
  // file changes.
  void forget_parent_of(const std::string& host_path);
  // One line, in UTF-8, for each file a drive's layer cannot give a name of
  // its own or that is no file of its folder: at most 100 of each kind,
  // the rest counted.
  const std::vector<std::string>& naming_warnings() const { return naming_warnings_; }
  int64_t warnings_not_kept() const { return of_kind_.not_kept(); }

 private:
  using key = std::pair<std::string, int>;  // the folder, and its naming
  static key key_of(const std::string& host_dir, const dos_naming& naming);
  const dos_code_page& page_;
  walked_folders& folders_;
  std::map<key, dos_listing> listings_;
  enum class warning_kind { unnamed, not_listed };
  void warn(warning_kind kind, std::string text);
  std::vector<std::string> naming_warnings_;
  kept_counts of_kind_{2};
};
