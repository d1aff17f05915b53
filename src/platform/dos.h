#pragma once

// The DOS services the rest of TARVOLIN runs on: drive-letter paths, 8.3
// names, directory search, text and binary files and the console. Callers
// speak DOS only; how each service is done on the host stays in this room.

#include <memory>

#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/inputs.h"
#include "platform/names.h"
#include "platform/outputs.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "platform/search.h"
#include "platform/status.h"

class directory_cache;
class walked_folders;

// The services of one run, built in the order they lean on each other:
// the code page, the folder listings that paths and searches share, then
// each service. The console writes to standard output unless another host
// handle is given.
struct dos_services {
  explicit dos_services(const dos_drive_map& map, int console_handle = 1);
  ~dos_services();
  dos_services(const dos_services&) = delete;
  dos_services& operator=(const dos_services&) = delete;

  // A dry run: no file is created, replaced or changed.
  void write_nothing(bool nothing = true) {
    outputs.write_nothing(nothing);
    inputs.write_nothing(nothing);
  }

  // The map's, or 437 for a map made by hand.
  const dos_code_page code_page;
  // Each host folder the run walks, kept open from its first walk.
  const std::shared_ptr<walked_folders> folders;
  // Each host folder as DOS sees it, listed once a run.
  const std::unique_ptr<directory_cache> listings;
  dos_console console;
  dos_drives drives;
  dos_search search;
  dos_inputs inputs;
  dos_outputs outputs;
  dos_run_lock run_lock;
  dos_process process;
};
