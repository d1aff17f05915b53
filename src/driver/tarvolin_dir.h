#pragma once

#include "platform/dos.h"

// tarvolin-dir: lists a DOS folder as a run sees it, one line per file or
// folder, sorted by DOS name: the DOS name, "file" or "folder", the host
// name, and with -l the host path. Returns the exit status: 0, or 1 with a
// message when the drive or the folder does not exist or cannot be read.
int run_tarvolin_dir(dos_services& dos, int argc, const char* const* argv);
