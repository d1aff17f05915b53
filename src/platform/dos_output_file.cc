#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/host_support.h"

namespace {

constexpr size_t write_size = 64 * 1024;
constexpr int link_hops_max = 40;
// Leaves room for the "." and ".XXXXXX" of a hidden file's name.
constexpr size_t temp_base_max = 200;

std::string base_of(const std::string& host_path) {
  return host_path.substr(host_path.rfind('/') + 1);
}

// The file a write replaces is the last of a chain of symbolic links, so
// that the links stay links; also when the last one dangles, and then the
// write creates what it points to. 0 or the errno.
int follow_links(std::string& path) {
  for (int hop = 0; hop <= link_hops_max; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    std::string target;
    if (!read_link(path, target)) return errno != 0 ? errno : EINVAL;
    path = target[0] == '/' ? target : host_child(parent_of(path), target);
  }
  return ELOOP;
}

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
int sync_directory(const std::string& directory) {
  int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return errno;
  const int error = fsync(handle) != 0 ? errno : 0;
  ::close(handle);
  return error;
}

// A pipe or a device is written straight. A pipe is opened without
// waiting, so that one nobody reads fails at once instead of hanging.
int open_straight(const std::string& target, int& handle) {
  handle = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return errno;
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(handle);
    return error;
  }
  return 0;
}

}  // namespace

// The folder of an output for the user: its DOS folder, unless a link led
// elsewhere.
std::string dos_system::shown_folder(const char* path, const std::string& host,
                                     const char* host_folder) {
  char linked[PATH_MAX];
  std::string full;
  if (realpath(parent_of(host).c_str(), linked) == nullptr ||
      std::strcmp(linked, host_folder) != 0 || !full_path(path, full))
    return host_folder;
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
  if (error_reason_.empty() && fchmod(handle_, how.permissions) != 0 &&
      !stores_no_modes(errno))
    fail(errno);
  if (error_reason_.empty() && fsync(handle_) != 0) fail(errno);
  if (int error = close_handle()) fail(error);
  if (error_reason_.empty() && how.held != nullptr) {
    how.held->push_back(std::move(how));
    replacement_.reset();
    return;
  }
  if (error_reason_.empty()) {
    std::vector<dos_replacement> alone;
    alone.push_back(std::move(how));
    replacement_.reset();
    const std::vector<std::string> problems = rename_outputs(alone);
    if (!problems.empty()) error_reason_ = problems[0];
    return;
  }
  discard();
}

void dos_output_file::discard() {
  close_handle();
  if (!replacement_) return;
  if (!replacement_->temp_path.empty()) unlink(replacement_->temp_path.c_str());
  release_temp_name(replacement_->temp_slot);
  replacement_->directories->forget_parent_of(replacement_->target);
  replacement_.reset();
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

std::vector<std::string> rename_outputs(std::vector<dos_replacement>& outputs) {
  std::vector<std::string> problems;
  std::vector<std::string> folders;
  for (dos_replacement& how : outputs) {
    if (std::rename(how.temp_path.c_str(), how.target.c_str()) != 0) {
      problems.push_back("Cannot write " + how.shown_name + ": " + host_error_text(errno));
      unlink(how.temp_path.c_str());
    } else if (std::find(folders.begin(), folders.end(), parent_of(how.target)) ==
               folders.end()) {
      folders.push_back(parent_of(how.target));
    }
    release_temp_name(how.temp_slot);
    how.directories->forget_parent_of(how.target);
  }
  // One sync per folder, after its last rename.
  for (const std::string& folder : folders) {
    if (int error = sync_directory(folder)) {
      for (const dos_replacement& how : outputs) {
        if (parent_of(how.target) == folder)
          problems.push_back(how.shown_name + " was replaced, but its folder could not "
                             "be synced: " + host_error_text(error));
      }
    }
  }
  outputs.clear();
  return problems;
}

void discard_outputs(std::vector<dos_replacement>& outputs) {
  for (dos_replacement& how : outputs) {
    unlink(how.temp_path.c_str());
    release_temp_name(how.temp_slot);
    how.directories->forget_parent_of(how.target);
  }
  outputs.clear();
}

void dos_system::hold_outputs() { holding_outputs_ = true; }

std::vector<std::string> dos_system::replace_held_outputs() {
  holding_outputs_ = false;
  return rename_outputs(held_outputs_);
}

void dos_system::discard_held_outputs() {
  holding_outputs_ = false;
  discard_outputs(held_outputs_);
}

// A refused file is neither created nor changed. The write bits are tested
// by hand because root passes every permission check, and DOS refuses a
// read-only file to everyone.
std::unique_ptr<dos_output_file> dos_system::create_output(
    const char* path, dos_file_mode mode, std::string& reason) {
  auto refuse = [&reason](int error) {
    reason = host_error_text(error);
    return nullptr;
  };
  std::string host;
  if (!resolve(path, host, reason)) return nullptr;
  // DOS cannot create a name that holds a wildcard.
  if (names_wildcard(host)) return refuse(EINVAL);
  directories_->forget_parent_of(host);
  reason = shared_link_problem(host);
  if (!reason.empty()) return nullptr;

  std::string target = host;
  if (int error = follow_links(target)) return refuse(error);
  char directory[PATH_MAX];
  if (realpath(parent_of(target).c_str(), directory) == nullptr)
    return refuse(errno);
  target = host_child(directory, base_of(target));

  struct stat status;
  const bool exists = stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return refuse(errno);
  if (const input_file* input = input_at(target)) {
    reason = "it is the input file " + input->name;
    return nullptr;
  }
  if (exists) {
    if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
    if ((status.st_mode & 0222) == 0) return refuse(EACCES);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return refuse(errno);
  }

  // A device or a pipe cannot be replaced, only written.
  const bool straight = exists && !S_ISREG(status.st_mode);
  // A new name needs the folder's write right, for the hidden file and the
  // rename; the host's "Permission denied" alone would seem to be about
  // the file.
  if (!straight && faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) {
    reason = "its folder " + shown_folder(path, host, directory) +
             " cannot be written: " + host_error_text(errno);
    return nullptr;
  }
  // Checked as a run checks it, but neither made nor opened: even opening
  // a pipe would end its reader's input.
  if (writes_nothing_) return std::make_unique<dos_output_file>(-1, mode);
  if (straight) {
    int handle;
    if (int error = open_straight(target, handle)) {
      if (error == ENXIO && S_ISFIFO(status.st_mode)) {
        reason = "it is a pipe that no program reads";
        return nullptr;
      }
      return refuse(error);
    }
    return std::make_unique<dos_output_file>(handle, mode);
  }

  // Hidden, so that no directory search sees it; named at once for a stop
  // signal to remove.
  std::string temp = host_child(
      directory, "." + base_of(target).substr(0, temp_base_max) + ".XXXXXX");
  int handle;
  int slot;
  {
    stop_signals_held held;
    handle = mkostemp(temp.data(), O_CLOEXEC);
    if (handle < 0) return refuse(errno);
    slot = hold_temp_name(temp);
  }
  auto how = std::make_unique<dos_replacement>();
  how->temp_path = temp;
  how->temp_slot = slot;
  how->target = target;
  how->shown_name = path;
  how->permissions = exists ? status.st_mode & 0777 : 0666 & ~current_umask();
  how->directories = directories_.get();
  if (holding_outputs_) how->held = &held_outputs_;
  directories_->forget_parent_of(target);
  return std::make_unique<dos_output_file>(handle, mode, std::move(how));
}
