#pragma once

// The platform's own: host directories as DOS sees them, each listed once
// a run, and the outputs that wait to replace their files. Nothing outside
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

#include "platform/host_calls.h"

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
  // Why the folder could not be read whole: 0 when it was, and when there
  // is no such folder.
  int error = 0;
  std::string error_text;  // for the user, when error is not 0
  bool opened = false;  // the folder exists and could be opened
  std::vector<char> text;  // every name the entries show
  // Files and folders left without a DOS name: every alias of their stem
  // was taken. No search or path step can reach them.
  uint32_t unnamed = 0;
  std::vector<dos_dir_entry> entries;  // in the host's order
  // The entries a search can return, in byte order of their DOS names.
  std::vector<uint32_t> search_order;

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
  explicit directory_cache(const dos_code_page& page) : page_(page) {}
  // The folder as drive `drive_letter`, whose naming is `naming`, shows it.
  const dos_listing& read(const std::string& host_dir, const dos_naming& naming,
                          char drive_letter);
  // The listing read already, or null: what it holds needs no host call.
  const dos_listing* listed(const std::string& host_dir, const dos_naming& naming) const;
  // Drops the listings of the directory that holds `host_path`, which a new
  // file changes.
  void forget_parent_of(const std::string& host_path);
  // One line for each file a drive's layer cannot give a name of its own.
  const std::vector<std::string>& naming_warnings() const { return naming_warnings_; }

 private:
  using key = std::pair<std::string, int>;  // the folder, and its naming
  static key key_of(const std::string& host_dir, const dos_naming& naming);
  const dos_code_page& page_;
  std::map<key, dos_listing> listings_;
  std::vector<std::string> naming_warnings_;
};

struct dos_replacement;

// Hidden files complete and synced, waiting to be renamed together.
using dos_held_outputs = std::vector<dos_replacement>;

// How a regular output file replaces its target when it is closed: in the
// open folder `place` its hidden file takes the target's name.
struct dos_replacement {
  std::unique_ptr<walked_path> place;
  std::string temp_name;  // the hidden file written, renamed over the target
  int temp_slot = -1;     // where a stop signal finds it
  std::string target_name;
  std::string shown_name;  // the output's name for the user
  unsigned permissions = 0;
  directory_cache* directories = nullptr;  // to refresh once replaced
  // Where a closed file waits for the others; null: renamed at its close.
  dos_held_outputs* held = nullptr;
};

// What went wrong in replacing an output: not renamed, or renamed but its
// folder not synced.
struct replace_problem {
  std::string shown_name;
  std::string reason;
  bool replaced;
};
// Renames complete hidden files over their targets, one after the other,
// then syncs each folder once.
std::vector<replace_problem> rename_outputs(std::vector<dos_replacement>& outputs);
// Removes hidden files that are not to replace anything.
void discard_outputs(std::vector<dos_replacement>& outputs);
