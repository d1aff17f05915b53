#pragma once

// The platform room's own; nothing outside src/platform includes this, and
// the build keeps it so.
#ifndef TARVOLIN_PLATFORM_ROOM
#error "platform/host_calls.h is private to the platform room: include platform/dos.h"
#endif

// The host's own calls and paths, and the walk that opens every file of a
// run from an open folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

// The host calls that replacing an output and locking and marking a
// record make, in one table, so that a test can point one at a failing
// stand-in for the faults no real source gives (a failing fsync, rename,
// lock or mapping). Nothing else goes through it.
struct host_call_table {
  int (*fchmod)(int handle, mode_t mode);
  int (*fsync)(int handle);
  int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
  int (*lock)(int handle, int command, struct flock* region);  // fcntl locks
  int (*close)(int handle);
  void* (*map)(void* at, size_t size, int protection, int flags, int handle, off_t offset);
};
extern host_call_table host_calls;

// Writes every byte, retrying short and interrupted writes; 0 or the errno.
// A handle that takes no byte for straight_write_wait_ms (a pipe nobody
// reads, opened without blocking) fails with ETIMEDOUT.
constexpr int straight_write_wait_ms = 10000;
int write_all(int handle, const char* data, size_t size);

// The host's reason text for an errno value.
std::string host_error_text(int error);
// A failed host call as a status: not found for ENOENT and ENOTDIR,
// refused for EACCES, EPERM and ELOOP, else an I/O error; the host's text
// unless `why` is given.
dos_status host_failure(int error, std::string why = "");

// The folder that holds a host path: "/" for a name in the root, "." for
// a bare name.
std::string parent_of(const std::string& host_path);

// `directory` + "/" + `name`, without doubling the separator after "/".
std::string host_child(const std::string& directory, const std::string& name);

// A host path walked a step at a time from an open folder, every link on
// the way judged and followed: `folder` (an O_PATH handle, closed with
// this value when it owns it) holds the last step, `name`, which may not
// exist yet.
struct walked_path {
  walked_path() = default;
  walked_path(const walked_path&) = delete;
  walked_path& operator=(const walked_path&) = delete;
  ~walked_path();
  // `handle` is the folder now, owned, at the host path `path`; `readable`
  // when it was opened to be read, not only walked through.
  void enter(int handle, std::string path, bool readable);
  // Not walked at all, as new.
  void clear();

  int folder = -1;
  // False when the folder is one the run's walked folders keep.
  bool owns_folder = true;
  bool folder_readable = false;
  std::string name;
  std::string folder_path;  // the folder's host path, for messages and listings
  // What `name` is in `folder`, a link not followed; false when it is not
  // there yet.
  bool found = false;
  struct stat status = {};
};

// Walks `steps` on from the folder `walked` holds open. A symbolic link
// is followed only when it belongs to root or to the user running
// TARVOLIN; another is refused.
dos_status walk_on(const std::string& steps, walked_path& walked);
dos_status walk_on(const std::string& steps, walked_path& walked, bool into_last,
                   const std::function<void(size_t steps_left)>& on_entered);

// The host folders a run has walked, each kept open to the run's end: a
// path is walked on from the deepest folder of it walked already, so that
// no step is taken, or judged, twice.
class walked_folders {
 public:
  walked_folders() = default;
  walked_folders(const walked_folders&) = delete;
  walked_folders& operator=(const walked_folders&) = delete;
  ~walked_folders();

  // Walks `host_path` a step at a time, as walk_on does; `walked.folder` is
  // then these folders' own when it does not own it.
  dos_status walk(const std::string& host_path, walked_path& walked);
  // A handle to list the folder `host_path` names from its first entry,
  // walked as above; these folders keep it, unless `caller_closes`.
  dos_status open_to_list(const std::string& host_path, int& handle, bool& caller_closes);
  // The folder that `host_path` names, walked as above, as a host path with
  // no link left in it. Not found, with no message, when it is no
  // existing folder.
  dos_status walk_to_folder(const std::string& host_path, std::string& folder);

 private:
  struct kept {
    int handle = -1;
    std::string folder_path;  // with no link left in it
    // Opened to be read, or -1 while it was only walked through; the walk's
    // own where it could be read.
    int listing = -1;
    bool listed = false;  // read through once already
  };
  static std::string prefix(const std::string& start, const std::vector<std::string>& steps,
                            size_t count);
  dos_status walk_into(const std::string& start, const std::vector<std::string>& steps,
                       size_t count, walked_path& walked);
  // By the host path's own text up to the folder. At most kept_max, each
  // with at most two handles, well within the host's usual 1024 a
  // process: a run over more folders walks the others from the nearest
  // kept one for each path.
  static constexpr size_t kept_max = 256;
  std::map<std::string, kept> folders_;
};
