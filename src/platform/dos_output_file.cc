#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/dos_text.h"
#include "platform/host_calls.h"
#include "platform/stop_signals.h"

namespace {

constexpr size_t write_size = 64 * 1024;
// Leaves room for the "." and ".XXXXXX" of a hidden file's name.
constexpr size_t temp_base_max = 200;

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool names_wildcard(const std::string& host) {
  return host.find_first_of("?*", host.rfind('/') + 1) != std::string::npos;
}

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

// A pipe or a device is written straight. A pipe is opened without
// waiting, so that one nobody reads fails at once instead of hanging.
int open_straight(int folder, const std::string& name, int& handle) {
  handle = openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (handle < 0) return errno;
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(handle);
    return error;
  }
  return 0;
}

// A hidden file beside the target, made anew (never one that is there),
// named ".NAME.XXXXXX".
int create_hidden_file(int folder, const std::string& target, std::string& name) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return -1;
    name = "." + target.substr(0, temp_base_max) + ".";
    for (unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
    const int handle = openat(folder, name.c_str(),
                              O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  errno = EEXIST;
  return -1;
}

void forget_target(dos_replacement& how) {
  how.directories->forget_parent_of(host_child(how.place->folder_path, how.target_name));
}

}  // namespace

// The folder of an output for the user: its DOS folder, unless a link led
// elsewhere.
std::string dos_system::shown_folder(const char* path, const std::string& host,
                                     const std::string& host_folder) {
  std::string full;
  if (host_folder != parent_of(host) || !full_path(path, full)) return host_folder;
  return full.substr(0, std::max<size_t>(full.rfind('\\'), 3));
}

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
    if (error != 0) error_reason_ = host_error_text(error);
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
    error_reason_ = problems[0].replaced
                        ? "it was replaced, but its folder could not be synced: " +
                              problems[0].reason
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

bool dos_output_file::close(std::string& reason) {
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
  reason = error_reason_;
  return error_reason_.empty();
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

void discard_outputs(std::vector<dos_replacement>& outputs) {
  for (dos_replacement& how : outputs) {
    unlinkat(how.place->folder, how.temp_name.c_str(), 0);
    release_temp_name(how.temp_slot);
    forget_target(how);
  }
  outputs.clear();
}

void dos_system::hold_outputs() { holding_outputs_ = true; }

// A rename that failed is said with what the outputs are now: those
// renamed before it are new, it and those after it old.
std::vector<std::string> dos_system::replace_held_outputs() {
  holding_outputs_ = false;
  std::vector<std::string> names;
  for (const dos_replacement& how : held_outputs_) names.push_back(how.shown_name);
  std::vector<std::string> messages;
  std::string kept;
  for (const replace_problem& problem : rename_outputs(held_outputs_)) {
    if (problem.replaced) {
      messages.push_back(problem.shown_name + " was replaced, but its folder could "
                                              "not be synced: " + problem.reason);
      continue;
    }
    if (!problem.reason.empty())
      messages.push_back("Cannot write " + problem.shown_name + ": " + problem.reason);
    kept += (kept.empty() ? "" : ", ") + problem.shown_name;
    std::erase(names, problem.shown_name);
  }
  if (!kept.empty()) {
    std::string replaced;
    for (const std::string& name : names) replaced += (replaced.empty() ? "" : ", ") + name;
    messages.push_back("Replaced: " + (replaced.empty() ? "none" : replaced) +
                       "; kept as they were: " + kept);
  }
  return messages;
}

void dos_system::discard_held_outputs() {
  holding_outputs_ = false;
  discard_outputs(held_outputs_);
}

// Why an output may not be written at the walked place, or empty: a name
// with a wildcard, an input of the run, a link that appeared since the
// walk, a folder, a file without a write bit or one the user may not write,
// a folder that cannot be written. The write bits are tested by hand
// because root passes every permission check, and DOS refuses a read-only
// file to everyone.
std::string dos_system::output_refusal(const char* path, const std::string& host,
                                       const walked_path& place,
                                       const struct stat* existing) {
  // DOS cannot create a name that holds a wildcard.
  if (names_wildcard(host)) return host_error_text(EINVAL);
  if (existing != nullptr) {
    if (const input_file* input = input_like(*existing))
      return "it is the input file " + input->name;
    if (S_ISLNK(existing->st_mode)) return host_error_text(ELOOP);
    if (S_ISDIR(existing->st_mode)) return host_error_text(EISDIR);
    if ((existing->st_mode & 0222) == 0) return host_error_text(EACCES);
    if (faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0)
      return host_error_text(errno);
    // A device or a pipe is written straight, in place.
    if (!S_ISREG(existing->st_mode)) return "";
  }
  // A new name needs the folder's write right, for the hidden file and the
  // rename; the host's "Permission denied" alone would seem to be about
  // the file.
  if (faccessat(place.folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return "its folder " + shown_folder(path, host, place.folder_path) +
           " cannot be written: " + host_error_text(errno);
  return "";
}

namespace {

// A device or a pipe cannot be replaced, only written.
std::unique_ptr<dos_output_file> open_straight_output(const walked_path& place,
                                                      const struct stat& existing,
                                                      dos_file_mode mode,
                                                      std::string& reason) {
  int handle;
  if (int error = open_straight(place.folder, place.name, handle)) {
    reason = error == ENXIO && S_ISFIFO(existing.st_mode) ? "it is a pipe that no program reads"
                                                           : host_error_text(error);
    return nullptr;
  }
  return std::make_unique<dos_output_file>(handle, mode);
}

}  // namespace

// A regular file is written to a hidden file beside its target, which is
// renamed over it once whole.
std::unique_ptr<dos_output_file> dos_system::open_replacing_output(
    const char* path, std::unique_ptr<walked_path> place, const struct stat* existing,
    dos_file_mode mode, std::string& reason) {
  auto how = std::make_unique<dos_replacement>();
  int handle;
  {
    // Named at once for a stop signal to remove.
    stop_signals_held held;
    handle = create_hidden_file(place->folder, place->name, how->temp_name);
    if (handle < 0) {
      reason = host_error_text(errno);
      return nullptr;
    }
    how->temp_slot = hold_temp_name(place->folder, how->temp_name);
  }
  how->target_name = place->name;
  how->shown_name = path;
  how->permissions = existing != nullptr ? existing->st_mode & 0777 : 0666 & ~current_umask();
  how->directories = directories_.get();
  if (holding_outputs_) how->held = &held_outputs_;
  how->place = std::move(place);
  forget_target(*how);
  return std::make_unique<dos_output_file>(handle, mode, std::move(how));
}

// A refused file is neither created nor changed. The path is walked a step
// at a time and the file made from its open folder, so that the links
// judged on the way are the links followed.
std::unique_ptr<dos_output_file> dos_system::create_output(
    const char* path, dos_file_mode mode, std::string& reason) {
  std::string host;
  if (!resolve(path, host, reason)) return nullptr;
  directories_->forget_parent_of(host);
  auto place = std::make_unique<walked_path>();
  if (!walk_host_path(host, *place, reason)) return nullptr;
  const bool exists = place->found;
  const struct stat status = place->status;
  const struct stat* existing = exists ? &status : nullptr;
  reason = output_refusal(path, host, *place, existing);
  if (!reason.empty()) return nullptr;
  // Checked as a run checks it, but neither made nor opened: even opening
  // a pipe would end its reader's input.
  if (writes_nothing_) return std::make_unique<dos_output_file>(-1, mode);
  if (exists && !S_ISREG(status.st_mode))
    return open_straight_output(*place, status, mode, reason);
  return open_replacing_output(path, std::move(place), existing, mode, reason);
}
