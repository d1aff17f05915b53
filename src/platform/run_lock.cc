// Each place a run writes is held with flock, which locks the open file
// as a whole and is apart from the fcntl record locks other programs take
// on the FMS file.

#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/names.h"

namespace {

constexpr int poll_ms = 50;

// A place to hold, open to lock: an output's folder, or the FMS file.
struct place {
  int handle = -1;
  std::string shown;
  dev_t device = 0;
  ino_t inode = 0;
};

// False when the path cannot be walked or opened: nothing to hold.
bool open_place(dos_drives& drives, walked_folders& folders, const std::string& path,
                bool its_folder, place& opened) {
  std::string full;
  std::string host;
  if (!drives.full_path(path.c_str(), full).ok() || !drives.resolve(full.c_str(), host).ok())
    return false;
  walked_path walked;
  if (!folders.walk(its_folder ? parent_of(host) : host, walked).ok() || !walked.found)
    return false;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  opened.handle =
      openat(walked.folder, walked.name.c_str(), its_folder ? flags | O_DIRECTORY : flags);
  struct stat status;
  if (opened.handle < 0 || fstat(opened.handle, &status) != 0) {
    if (opened.handle >= 0) ::close(opened.handle);
    return false;
  }
  opened.shown = its_folder ? folder_of(full) : full;
  opened.device = status.st_dev;
  opened.inode = status.st_ino;
  return true;
}

std::string seconds_text(int ms) { return std::to_string((ms + 999) / 1000); }

}  // namespace

dos_run_lock::~dos_run_lock() {
  for (const held_place& held : held_) ::close(held.handle);
}

dos_status dos_run_lock::hold(const std::vector<std::string>& outputs,
                              const std::string& fms_path, dos_console& console) {
  std::vector<place> places;
  for (const std::string& output : outputs) {
    place opened;
    if (open_place(drives_, folders_, output, true, opened)) places.push_back(opened);
  }
  place fms;
  if (!fms_path.empty() && open_place(drives_, folders_, fms_path, false, fms)) places.push_back(fms);
  // In one order for every run, so that two runs never wait for each other.
  std::sort(places.begin(), places.end(), [](const place& a, const place& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool said = false;
  dos_status status;
  for (size_t i = 0; i < places.size(); ++i) {
    const place& next = places[i];
    const bool again = i > 0 && next.device == places[i - 1].device &&
                       next.inode == places[i - 1].inode;
    if (again) {
      ::close(next.handle);
      continue;
    }
    while (status.ok() && flock(next.handle, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // a host without locks
      if (std::chrono::steady_clock::now() >= deadline) {
        status = dos_status::busy("Another run of TARVOLIN held " + next.shown + " for " +
                                  seconds_text(wait_ms) + " seconds; nothing was written");
        break;
      }
      if (!said) {
        console.print("Waiting at most %s seconds for another run of TARVOLIN, which holds %s\n",
                      seconds_text(wait_ms).c_str(), next.shown.c_str());
        said = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    held_.push_back({next.handle, next.shown});
  }
  return status;
}
