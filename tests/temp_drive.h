#pragma once

// A temporary host directory mapped as a DOS drive, with the console
// captured in a file, so that tests run the real services on real files.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

class temp_drive {
 public:
  explicit temp_drive(char letter = 'T');
  ~temp_drive();
  temp_drive(const temp_drive&) = delete;
  temp_drive& operator=(const temp_drive&) = delete;

  char letter() const { return letter_; }
  const std::string& root() const { return root_; }
  std::string host(const std::string& relative) const;

  // Tweak before the first dos() call: more drives, another working dir.
  dos_drive_map& drive_map() { return map_; }

  void make_dir(const std::string& relative);
  // Creates parent directories as needed.
  void write_file(const std::string& relative, const std::string& bytes);
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Names beginning with "." anywhere on the drive: files being written
  // that were left behind.
  std::vector<std::string> hidden_files() const;

  // Started on first use, with the console writing to a capture file.
  dos_services& dos();
  // The first line of the text file the services open at `dos_path`, or
  // "(cannot open)".
  std::string first_line(const std::string& dos_path);
  std::string console_output() const;

 private:
  char letter_;
  std::string root_;
  std::string console_path_;
  int console_handle_ = -1;
  dos_drive_map map_;
  std::unique_ptr<dos_services> dos_;
};

// The bytes of a host file; empty when it cannot be read.
std::string read_host_file(const std::string& path);

// Runs `work` as a user without root's right to read every folder: in a
// child process as "nobody" when the test runs as root, else here. Returns
// what `work` returned.
std::string as_unprivileged_user(const std::function<std::string()>& work);
