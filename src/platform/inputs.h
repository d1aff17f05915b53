#pragma once

// The inputs of a run: opening them, a step at a time, and the registry
// of every file opened, which no output may replace.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/status.h"

class dos_drives;

// What a path names on the host, for a file that may be written there:
// whether anything is there and what, a file's first bytes, and the place
// itself, so that two paths that name one place tell so.
struct dos_place {
  enum class kind { absent, file, pipe, device, folder, other };
  kind what = kind::absent;
  std::string head;  // a file's first bytes
  // The folder that holds the name and the name in it, on the host; and
  // what is there, when anything is.
  uint64_t folder_device = 0;
  uint64_t folder_inode = 0;
  std::string name;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool same_as(const dos_place& other) const;
};

class dos_inputs {
 public:
  dos_inputs(dos_drives& drives, const dos_code_page& page);

  // Not found, refused or an I/O error when the file cannot be opened. A
  // folder or a device cannot be opened as a file.
  dos_status open_text_read(const char* path, std::unique_ptr<dos_text_reader>& file);
  dos_status open_binary_update(const char* path, std::unique_ptr<dos_binary_file>& file);
  dos_status open_binary_read(const char* path, std::unique_ptr<dos_binary_file>& file);
  // True when the path names something on the host: a file, a folder, a
  // device.
  bool exists(const char* path);
  // Looks at what the path names, walked as an open walks it, reading at
  // most `head_size` bytes of a file; fails when the path cannot be walked.
  dos_status look_at(const char* path, size_t head_size, dos_place& place);
  // The size of the file at the path.
  dos_status file_size(const char* path, int64_t& size);
  // Makes an existing file an input of the run without opening it.
  void protect(const char* path);
  // The name the run gave the input that is this file on the host, or null.
  const std::string* input_at(uint64_t device, uint64_t inode) const;

  // A dry run: a write into a binary file succeeds and changes nothing.
  void write_nothing(bool nothing) { writes_nothing_ = nothing; }

 private:
  struct input_file {
    uint64_t device;
    uint64_t inode;
    std::string name;  // as the run gave it
  };
  dos_status open_binary(const char* path, bool update, std::unique_ptr<dos_binary_file>& file);
  struct opened_input;
  // Opens an input by walking its host path and keeps it in the registry.
  dos_status open_input(const char* path, int access, bool devices_refused,
                        opened_input& input);
  void keep(const char* path, const struct stat& status);

  dos_drives& drives_;
  const dos_code_page& page_;
  std::vector<input_file> inputs_;
  bool writes_nothing_ = false;
};
