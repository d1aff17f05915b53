// The inputs of a run: every file opened for reading or update, by its
// identity on the host, so that no output replaces one; and how an input
// is opened, a step at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/inputs.h"

#include "platform/dos_names.h"
#include "platform/drives.h"
#include "platform/host_calls.h"

dos_inputs::dos_inputs(dos_drives& drives, const dos_code_page& page)
    : drives_(drives), page_(page) {}

// An input as it was opened: its handle, what it is, and the folder it
// was found in, still open.
struct dos_inputs::opened_input {
  int handle = -1;
  struct stat status = {};
  walked_path walked;
};

// The path walked a step at a time, its last step opened from its folder
// without following a link: what was judged on the way is what is opened.
// A device is refused before it is opened when asked (opening one may wait,
// and reading one may never end); a pipe is never waited for. The walked
// folder stays open in `input`, for a file to be found there again.
dos_status dos_inputs::open_input(const char* path, int access, bool devices_refused,
                                  opened_input& input) {
  std::string host;
  walked_path& walked = input.walked;
  if (dos_status status = drives_.resolve_walked(path, host, walked); !status.ok()) return status;
  if (!walked.found) return host_failure(ENOENT);
  const struct stat& status = walked.status;
  if (devices_refused && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)))
    return dos_status::refused("it is a device, not a file");
  int handle = openat(walked.folder, walked.name.c_str(),
                      access | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (handle < 0) return host_failure(errno);
  struct stat& opened = input.status;
  int error = fstat(handle, &opened) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(opened.st_mode)) error = EISDIR;
  if (error == 0 && devices_refused && (S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode)))
    error = ENODEV;
  // Root may write any file; DOS refuses one without a write bit.
  if (error == 0 && (access & O_ACCMODE) != O_RDONLY && (opened.st_mode & 0222) == 0)
    error = EACCES;
  if (error != 0) {
    ::close(handle);
    return host_failure(error);
  }
  input.handle = handle;
  keep(path, opened);
  return {};
}

dos_status dos_inputs::open_text_read(const char* path, std::unique_ptr<dos_text_reader>& file) {
  opened_input input;
  dos_status status = open_input(path, O_RDONLY, true, input);
  if (status.ok())
    file = std::make_unique<dos_text_reader>(input.handle, &page_, S_ISFIFO(input.status.st_mode));
  return status;
}

dos_status dos_inputs::open_binary(const char* path, bool update,
                                   std::unique_ptr<dos_binary_file>& file) {
  opened_input input;
  dos_status status = open_input(path, update ? O_RDWR : O_RDONLY, false, input);
  if (status.ok())
    file = std::make_unique<dos_binary_file>(input.handle, std::exchange(input.walked.folder, -1),
                                             input.walked.owns_folder, input.walked.name,
                                             input.status, writes_nothing_);
  return status;
}

dos_status dos_inputs::open_binary_update(const char* path,
                                          std::unique_ptr<dos_binary_file>& file) {
  return open_binary(path, true, file);
}

dos_status dos_inputs::open_binary_read(const char* path,
                                        std::unique_ptr<dos_binary_file>& file) {
  return open_binary(path, false, file);
}

bool dos_inputs::exists(const char* path) {
  std::string host;
  struct stat status;
  return drives_.resolve(path, host).ok() && lstat(host.c_str(), &status) == 0;
}

// A name not there yet is a DOS name: one that differs but for case is
// the same name to every DOS program.
bool dos_place::same_as(const dos_place& other) const {
  if (what != kind::absent && other.what != kind::absent)
    return device == other.device && inode == other.inode;
  return folder_device == other.folder_device && folder_inode == other.folder_inode &&
         equal_but_for_ascii_case(name, other.name);
}

namespace {

dos_place::kind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return dos_place::kind::file;
  if (S_ISFIFO(status.st_mode)) return dos_place::kind::pipe;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return dos_place::kind::device;
  return S_ISDIR(status.st_mode) ? dos_place::kind::folder : dos_place::kind::other;
}

}  // namespace

dos_status dos_inputs::look_at(const char* path, size_t head_size, dos_place& place) {
  place = {};
  std::string host;
  walked_path walked;
  if (dos_status status = drives_.resolve_walked(path, host, walked); !status.ok()) return status;
  struct stat folder;
  if (fstat(walked.folder, &folder) != 0) return host_failure(errno);
  place.folder_device = static_cast<uint64_t>(folder.st_dev);
  place.folder_inode = static_cast<uint64_t>(folder.st_ino);
  place.name = walked.name;
  if (!walked.found) return {};
  place.what = kind_of(walked.status);
  place.device = static_cast<uint64_t>(walked.status.st_dev);
  place.inode = static_cast<uint64_t>(walked.status.st_ino);
  if (place.what != dos_place::kind::file) return {};
  const int handle = openat(walked.folder, walked.name.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (handle < 0) return host_failure(errno);
  place.head.resize(head_size);
  const ssize_t got = pread(handle, place.head.data(), head_size, 0);
  const int error = got < 0 ? errno : 0;
  ::close(handle);
  if (error != 0) return host_failure(error);
  place.head.resize(static_cast<size_t>(got));
  return {};
}

dos_status dos_inputs::file_size(const char* path, int64_t& size) {
  std::string host;
  struct stat status;
  if (dos_status resolved = drives_.resolve(path, host); !resolved.ok()) return resolved;
  if (stat(host.c_str(), &status) != 0) return host_failure(errno);
  size = status.st_size;
  return {};
}

void dos_inputs::protect(const char* path) {
  std::string host;
  struct stat status;
  if (drives_.resolve(path, host).ok() && stat(host.c_str(), &status) == 0) keep(path, status);
}

void dos_inputs::keep(const char* path, const struct stat& status) {
  inputs_.push_back({static_cast<uint64_t>(status.st_dev),
                     static_cast<uint64_t>(status.st_ino), path});
}

const std::string* dos_inputs::input_at(uint64_t device, uint64_t inode) const {
  for (const input_file& input : inputs_) {
    if (input.device == device && input.inode == inode) return &input.name;
  }
  return nullptr;
}
