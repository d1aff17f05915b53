#pragma once

// The platform's own: how an output's hidden file replaces its target.
// Nothing outside src/platform includes this, and the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/replacement.h is private to the platform room: include platform/dos.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "platform/status.h"

class directory_cache;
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
// "T:\OUT.IDX was replaced, but its folder could not be synced: ..."
std::string unsynced_folder_text(const std::string& shown_name, const std::string& reason);
// Drops the listing of the target's folder, which the new file changes.
void forget_target(dos_replacement& how);
// Renames complete hidden files over their targets, one after the other,
// then syncs each folder once.
std::vector<replace_problem> rename_outputs(std::vector<dos_replacement>& outputs);
// Removes hidden files that are not to replace anything.
void discard_outputs(std::vector<dos_replacement>& outputs);
