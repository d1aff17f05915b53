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

// The folder or file at the full DOS path `full`; false when it cannot be
// walked or opened: nothing to hold.
bool open_place(dos_drives& drives, const std::string& full, bool is_folder, place& opened) {
  std::string host;
  walked_path walked;
  if (!drives.resolve_walked(full.c_str(), host, walked).ok() || !walked.found) return false;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  opened.handle =
      openat(walked.folder, walked.name.c_str(), is_folder ? flags | O_DIRECTORY : flags);
  if (opened.handle < 0) return false;
  // The identity orders the holds alone: one swapped in since the walk
  // is held all the same.
  opened.shown = full;
  opened.device = walked.status.st_dev;
  opened.inode = walked.status.st_ino;
  return true;
}

std::string seconds_text(int ms) { return std::to_string((ms + 999) / 1000); }

}  // namespace

dos_run_lock::~dos_run_lock() {
  for (const held_place& held : held_) ::close(held.handle);
}

dos_status dos_run_lock::hold(const std::vector<std::string>& outputs,
                              const std::string& fms_path, dos_console& console) {
  // Outputs side by side share their folder: it is opened once.
  std::vector<std::string> folders;
  for (const std::string& output : outputs) {
    std::string full;
    if (!drives_.full_path(output.c_str(), full).ok()) continue;
    const std::string folder = folder_of(full);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  std::vector<place> places;
  for (const std::string& folder : folders) {
    place opened;
    if (open_place(drives_, folder, true, opened)) places.push_back(opened);
  }
  std::string fms_full;
  place fms;
  if (!fms_path.empty() && drives_.full_path(fms_path.c_str(), fms_full).ok() &&
      open_place(drives_, fms_full, false, fms))
    places.push_back(fms);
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
