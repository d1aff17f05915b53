/*
 * Runs a built program as a child process, with its output and errors sent to temporary files that
 * the object owns. The constructor forks, sets up handles, directory and environment in the child,
 * then executes the program. run_program waits for the end before it reads the files, and the
 * destructor deletes them.
 */
#include "program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "temp_drive.h"

namespace fs = std::filesystem;

namespace {

std::string temp_name(const char* kind) {
  std::string pattern =
      (fs::temp_directory_path() / ("tarvolin-" + std::string(kind) + "-XXXXXX")).string();
  // mkstemp creates the file as well as its name, so the child can open it without O_CREAT.
  int handle = mkstemp(pattern.data());
  if (handle >= 0) close(handle);
  return pattern;
}

}  // namespace

program_process::program_process(const std::vector<std::string>& args,
                                 const program_options& options)
    : output_path_(temp_name("out")), errors_path_(temp_name("err")) {
  child_ = fork();
  if (child_ != 0) return;
  if (options.standard_handles_closed) {
    close(0);
    close(1);
    close(2);
  } else {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(options.output_handle >= 0 ? options.output_handle
                                    : open(output_path_.c_str(), O_WRONLY | O_TRUNC),
         1);
    dup2(open(errors_path_.c_str(), O_WRONLY | O_TRUNC), 2);
  }
  if (chdir(options.cwd.c_str()) != 0) _exit(127);
  // The program sees only the settings the test gives, whatever the
  // developer's shell holds (TARVOLIN_NAMES, TARVOLIN_CODEPAGE, drives).
  for (;;) {
    // unsetenv rearranges `environ`, so each removal is followed by a new search from the start.
    char** variable = environ;
    while (*variable != nullptr && std::strncmp(*variable, "TARVOLIN_", 9) != 0) ++variable;
    if (*variable == nullptr) break;
    const std::string name(*variable, std::strcspn(*variable, "="));
    unsetenv(name.c_str());
  }
  // This comes after the removal, so TARVOLIN_ settings from the test survive. putenv keeps the
  // pointer rather than a copy; the strings live in `options`, which lasts until execv.
  for (const std::string& assignment : options.env)
    putenv(const_cast<char*>(assignment.c_str()));
  std::vector<char*> argv;
  std::string program = options.binary;
  argv.push_back(program.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails; 127 is the shell's status for a command not found.
  _exit(127);
}

program_process::~program_process() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  unlink(output_path_.c_str());
  unlink(errors_path_.c_str());
}

void program_process::send(int signal_number) { kill(child_, signal_number); }

int program_process::wait() {
  int status = 0;
  waitpid(child_, &status, 0);
  // The process id may be reused once waited for, so the destructor must not signal it again.
  child_ = -1;
  return status;
}

std::string program_process::output() const { return read_host_file(output_path_); }
std::string program_process::errors() const { return read_host_file(errors_path_); }

program_result run_program(const std::vector<std::string>& args,
                           const program_options& options) {
  program_process process(args, options);
  const int status = process.wait();
  // The result is built while `process` still exists, as its destructor removes both files.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, process.output(),
          process.errors()};
}
