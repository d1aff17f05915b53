#pragma once

#include "platform/dos.h"

// One whole run for the command line; returns the exit status: 0 when
// everything was done, 1 when the run could not start, 2 when it finished
// but left something undone.
// `settings` is how the drive map was read: a run it refuses still reads
// its options and writes its report.
int run_tarvolin(dos_services& dos, const dos_status& settings, int argc,
                 const char* const* argv);
