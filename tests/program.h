#pragma once

// A built program, tarvolin unless told otherwise, as a child process, for
// what only a whole process shows: its exit status, its standard handles,
// its signals.

#include <sys/types.h>

#include <string>
#include <vector>

struct program_options {
  std::string binary = TARVOLIN_BINARY;  // or TARVOLIN_DIR_BINARY
  std::vector<std::string> env;  // extra "NAME=value" settings
  std::string cwd = ".";
  bool standard_handles_closed = false;  // started with 0, 1 and 2 closed
  // Standard output on this handle (a terminal, a pipe, /dev/full) rather
  // than the captured file.
  int output_handle = -1;
};

class program_process {
 public:
  // Starts tarvolin with `args`, no input, its output captured.
  program_process(const std::vector<std::string>& args,
                  const program_options& options = {});
  // Ends the program if it still runs.
  ~program_process();
  program_process(const program_process&) = delete;
  program_process& operator=(const program_process&) = delete;

  void send(int signal_number);
  // Waits for the end; the wait status.
  int wait();
  std::string output() const;  // standard output
  std::string errors() const;  // standard error

 private:
  pid_t child_ = -1;
  std::string output_path_;
  std::string errors_path_;
};

struct program_result {
  int status = -1;  // the exit status; -1 when ended by a signal
  std::string output;
  std::string errors;
};

// Runs tarvolin to its end.
program_result run_program(const std::vector<std::string>& args,
                           const program_options& options = {});
