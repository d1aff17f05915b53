// An output file: its text gathered and written, and its hidden file
// renamed over its target, alone or with the other outputs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/directory_cache.h"
#include "platform/dos_text.h"
#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/replacement.h"
#include "platform/stop_signals.h"

namespace {

constexpr size_t write_size = 64 * 1024;

// A file system that cannot store Unix modes (FAT through FUSE, some
// network shares) refuses them; the file then keeps the mode it has. We
// created the file, so a refusal to its owner is the file system's.
bool stores_no_modes(int error) {
  return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// What is on disk after a rename must survive a crash too. 0 or the errno.
int sync_folder(int folder) {
  const int handle = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return errno;
  const int error = host_calls.fsync(handle) != 0 ? errno : 0;
  host_calls.close(handle);
  return error;
}

}  // namespace

dos_output_file::dos_output_file(int handle, dos_file_mode mode,
                                 std::unique_ptr<dos_replacement> replacement)
    : dos_open_handle(handle), mode_(mode), replacement_(std::move(replacement)) {}

dos_output_file::~dos_output_file() { discard(); }

// In text mode each "\n" goes out as CR LF.
void dos_output_file::write_text(const char* text, size_t size) {
  if (mode_ == dos_file_mode::binary) {
    write(text, size);
    return;
  }
  append_dos_text(pending_, text, size);
  if (pending_.size() >= write_size) flush();
}

void dos_output_file::write(const void* data, size_t size) {
  pending_.append(static_cast<const char*>(data), size);
  if (pending_.size() >= write_size) flush();
}

// After the first failure the rest is dropped: the file is lost anyway, and
// close() reports that first reason. A dry run's file has no handle and
// keeps nothing.
void dos_output_file::flush() {
  if (handle_ >= 0 && error_reason_.empty()) {
    int error = write_all(handle_, pending_.data(), pending_.size());
    if (error == ETIMEDOUT)
      error_reason_ = "it took no byte for " + std::to_string(straight_write_wait_ms / 1000) +
                      " seconds";
    else if (error != 0)
      error_reason_ = host_error_text(error);
  }
  pending_.clear();
}

// The new file gets the old one's permission bits and is on disk before it
// takes the old one's name, so that a crash leaves one or the other whole.
// Held, it waits for the other outputs; else it takes the name at once.
void dos_output_file::replace_target() {
  auto fail = [this](int error) {
    if (error_reason_.empty()) error_reason_ = host_error_text(error);
  };
  dos_replacement& how = *replacement_;
  if (error_reason_.empty() && host_calls.fchmod(handle_, how.permissions) != 0 &&
      !stores_no_modes(errno))
    fail(errno);
  if (error_reason_.empty() && host_calls.fsync(handle_) != 0) fail(errno);
  if (int error = close_handle()) fail(error);
  if (!error_reason_.empty()) {
    discard();
    return;
  }
  dos_replacement done = std::move(how);
  replacement_.reset();
  if (done.held != nullptr) {
    done.held->push_back(std::move(done));
    return;
  }
  std::vector<dos_replacement> alone;
  alone.push_back(std::move(done));
  const std::vector<replace_problem> problems = rename_outputs(alone);
  if (!problems.empty())
    error_reason_ = problems[0].replaced ? unsynced_folder_text("it", problems[0].reason)
                                         : problems[0].reason;
}

void dos_output_file::discard() {
  close_handle();
  if (!replacement_) return;
  std::vector<dos_replacement> outputs;
  outputs.push_back(std::move(*replacement_));
  replacement_.reset();
  discard_outputs(outputs);
}

dos_status dos_output_file::close() {
  if (handle_ >= 0) {
    flush();
    if (replacement_) {
      replace_target();
    } else {
      const int error = close_handle();
      if (error != 0 && error_reason_.empty())
        error_reason_ = host_error_text(error);
    }
  }
  return error_reason_.empty() ? dos_status() : dos_status::io_error(error_reason_);
}

// A stop signal waits from the first rename to the last folder sync, so
// that the outputs are all old or all new; after a rename that fails, none
// is renamed, and the hidden files go.
std::vector<replace_problem> rename_outputs(std::vector<dos_replacement>& outputs) {
  stop_signals_held held;
  std::vector<replace_problem> problems;
  std::vector<bool> renamed(outputs.size(), false);
  bool failed = false;
  for (size_t i = 0; i < outputs.size(); ++i) {
    dos_replacement& how = outputs[i];
    const int folder = how.place->folder;
    if (failed) {
      problems.push_back({how.shown_name, "", false});
    } else if (host_calls.renameat(folder, how.temp_name.c_str(), folder,
                                   how.target_name.c_str()) != 0) {
      failed = true;
      problems.push_back({how.shown_name, host_error_text(errno), false});
    } else {
      renamed[i] = true;
    }
    if (!renamed[i]) unlinkat(folder, how.temp_name.c_str(), 0);
    release_temp_name(how.temp_slot);
    forget_target(how);
  }
  // Each folder once, after the last rename into it.
  std::vector<std::string> synced;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& folder_path = outputs[i].place->folder_path;
    if (!renamed[i] || std::find(synced.begin(), synced.end(), folder_path) != synced.end())
      continue;
    synced.push_back(folder_path);
    if (const int error = sync_folder(outputs[i].place->folder)) {
      for (size_t j = i; j < outputs.size(); ++j) {
        if (renamed[j] && outputs[j].place->folder_path == folder_path)
          problems.push_back({outputs[j].shown_name, host_error_text(error), true});
      }
    }
  }
  outputs.clear();
  return problems;
}

void forget_target(dos_replacement& how) {
  how.directories->forget_parent_of(host_child(how.place->folder_path, how.target_name));
}

std::string unsynced_folder_text(const std::string& shown_name, const std::string& reason) {
  return shown_name + " was replaced, but its folder could not be synced: " + reason;
}

void discard_outputs(std::vector<dos_replacement>& outputs) {
  for (dos_replacement& how : outputs) {
    unlinkat(how.place->folder, how.temp_name.c_str(), 0);
    release_temp_name(how.temp_slot);
    forget_target(how);
  }
  outputs.clear();
}

