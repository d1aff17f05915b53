#pragma once

// The platform room's own; nothing outside src/platform includes this, and
// the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/stop_signals.h is private to the platform room: include platform/dos.h"
#endif

// The stop-signal state: what a stop signal's handler can reach.

#include <signal.h>

#include <string>

// Hidden files being written, which a stop signal removes. Hold a name (in
// its open folder, which must stay open while held) right after creating
// its file, with stop signals held off in between; release it once the
// file is renamed or removed. -1 when no slot is free.
int hold_temp_name(int folder, const std::string& name);
void release_temp_name(int slot);

// Holds every stop signal off while it lives.
class stop_signals_held {
 public:
  stop_signals_held();
  ~stop_signals_held();
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t saved_;
};
