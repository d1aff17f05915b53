#pragma once

// The host process around a run: its standard handles and its stop
// signals.

#include <string>

class dos_console;

// Before anything else is opened: each of the standard handles 0, 1 and 2
// that is closed is opened on the null device, so that no file of the run
// takes its number; and a pipe that nobody reads fails a write instead of
// ending the process.
void open_standard_handles();

// A message for shells and scripts on standard error, as it stands.
void write_plain_error(const std::string& text);

class dos_process {
 public:
  // A stop writes out what `console` holds.
  explicit dos_process(const dos_console& console) : console_(console) {}
  ~dos_process();  // from here on no stop reaches the console
  dos_process(const dos_process&) = delete;
  dos_process& operator=(const dos_process&) = delete;

  // From here on every signal that ends a process by default (SIGHUP,
  // SIGINT, SIGTERM, SIGQUIT, SIGALRM, SIGUSR1 and more) removes the hidden
  // files being written, writes out the console's text and one line saying
  // the run was stopped, waiting at most 2 seconds for standard output to
  // take them, and ends the process by the same signal.
  void stop_cleanly_on_signals();

 private:
  const dos_console& console_;
};
