#pragma once

// Output files: created as hidden files beside their targets, held until
// every output is whole, then renamed over their targets together, or
// thrown away together.

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"

class directory_cache;
class dos_drives;
class dos_inputs;
struct walked_path;

class dos_outputs {
 public:
  // An input of the run is never an output; a folder written to is listed
  // anew.
  dos_outputs(dos_drives& drives, const dos_inputs& inputs, directory_cache& listings);
  ~dos_outputs();  // throws away what it still holds
  dos_outputs(const dos_outputs&) = delete;
  dos_outputs& operator=(const dos_outputs&) = delete;

  // Refused (an input of the run, a read-only file, a folder that cannot
  // be written, a link not followed), not found or an I/O error when the
  // file cannot be created.
  dos_status create(const char* path, dos_file_mode mode, std::unique_ptr<dos_output_file>& file);
  // The same, and made in a dry run too: for the run's own report.
  dos_status create_always(const char* path, dos_file_mode mode,
                           std::unique_ptr<dos_output_file>& file);

  // From here on an output that is closed whole waits, written and synced,
  // as its hidden file: replace_held() then renames them all, one after
  // the other, and gives back what failed; discard_held() throws them all
  // away, so that the outputs stay as they were together.
  void hold();
  std::vector<dos_status> replace_held();
  void discard_held();

  // A dry run: from here on no file is created or replaced. An output is
  // checked as it would be and then takes its text and keeps none.
  void write_nothing(bool nothing) { writes_nothing_ = nothing; }

 private:
  // Why an output may not be written at the walked place (`existing` is
  // what is there, or null).
  dos_status refusal(const char* path, const std::string& host, const walked_path& place,
                     const struct stat* existing) const;
  dos_status create_as(const char* path, dos_file_mode mode, bool writes_nothing,
                       std::unique_ptr<dos_output_file>& file);
  dos_status open_replacing(const char* path, std::unique_ptr<walked_path> place,
                            const struct stat* existing, dos_file_mode mode,
                            std::unique_ptr<dos_output_file>& file);
  // The folder of the output `path` (host path `host`, whose links lead
  // into `host_folder`) as the user should see it.
  std::string shown_folder(const char* path, const std::string& host,
                           const std::string& host_folder) const;

  dos_drives& drives_;
  const dos_inputs& inputs_;
  directory_cache& listings_;
  bool writes_nothing_ = false;
  bool holding_ = false;
  std::vector<dos_replacement> held_;
};
