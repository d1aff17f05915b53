#pragma once

// One run of TARVOLIN at a time on the same files: a run holds each folder
// it writes an output into and the FMS file for itself, with a lock of its
// own (apart from the records' locks that other programs share), from
// before its first write to its end.

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/status.h"

class dos_drives;

class dos_run_lock {
 public:
  explicit dos_run_lock(dos_drives& drives) : drives_(drives) {}
  ~dos_run_lock();  // lets go of what it holds
  dos_run_lock(const dos_run_lock&) = delete;
  dos_run_lock& operator=(const dos_run_lock&) = delete;

  // Holds the folder of each path of `outputs` and the file `fms_path` (or
  // none, when empty). Another run that holds one is waited for, said once
  // on the console, for at most `wait_ms`; then busy, naming what it held.
  // A path that cannot be walked is left to the open that would fail.
  dos_status hold(const std::vector<std::string>& outputs, const std::string& fms_path,
                  dos_console& console);

  int wait_ms = 60000;

 private:
  struct held_place {
    int handle;
    std::string shown;  // the DOS path, for messages
  };
  dos_drives& drives_;
  std::vector<held_place> held_;
};
