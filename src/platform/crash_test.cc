// A crash at any host call of replacing the outputs, on two disks: one
// that forgets whatever was not synced, as after a power cut, and one that
// keeps each rename as it was made, as a journaled folder does. On both,
// each output is its old or its new self, whole; only on the first are
// the three old or new together, since on the second a crash between two
// renames leaves some new and the rest old.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

// What a disk keeps of one folder through a crash: each file's bytes as of
// that file's last sync, a file never synced coming back empty; and its
// names as of its last sync, a name made or renamed since gone and the name
// it took back as it was, or, on a disk that `keeps_renames`, its names as
// they were made.
class forgetful_disk {
 public:
  // What is there now counts as synced.
  forgetful_disk(std::string folder, bool keeps_renames)
      : folder_(std::move(folder)), keeps_renames_(keeps_renames) {
    names_ = listing();
    for (const auto& [name, inode] : names_) bytes_[inode] = read_host_file(path(name));
  }

  // The host synced `handle`: a file's bytes, or the folder's names.
  void synced(int handle) {
    struct stat status;
    if (fstat(handle, &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
      if (status.st_ino == folder_inode()) names_ = listing();
      return;
    }
    for (const auto& [name, inode] : listing()) {
      if (inode == status.st_ino) bytes_[inode] = read_host_file(path(name));
    }
  }

  // The folder as the disk gives it back after the crash.
  void forget_unsynced() const {
    const std::map<std::string, ino_t> names = keeps_renames_ ? listing() : names_;
    for (const auto& entry : listing()) unlink(path(entry.first).c_str());
    for (const auto& [name, inode] : names) {
      const auto kept = bytes_.find(inode);
      const std::string bytes = kept == bytes_.end() ? "" : kept->second;
      const int handle = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (handle < 0) _exit(3);
      if (write_all(handle, bytes.data(), bytes.size()) != 0) _exit(3);
      ::close(handle);
    }
  }

 private:
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ino_t folder_inode() const {
    struct stat status;
    return stat(folder_.c_str(), &status) == 0 ? status.st_ino : 0;
  }

  // The folder's regular files, by name.
  std::map<std::string, ino_t> listing() const {
    std::map<std::string, ino_t> files;
    DIR* folder = opendir(folder_.c_str());
    if (folder == nullptr) return files;
    while (const dirent* entry = readdir(folder)) {
      struct stat status;
      if (lstat(path(entry->d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
        files[entry->d_name] = status.st_ino;
    }
    closedir(folder);
    return files;
  }

  std::string folder_;
  bool keeps_renames_;
  std::map<std::string, ino_t> names_;
  std::map<ino_t, std::string> bytes_;
};

// The seam's calls counted, the crash coming at call `crash_at` (0:
// never), before the call takes effect. The seam takes plain functions, so
// the layer's state is the test's own.
forgetful_disk* disk = nullptr;
int crash_at = 0;
int calls_made = 0;
constexpr int crashed = 99;

void count_call() {
  if (++calls_made != crash_at) return;
  disk->forget_unsynced();
  _exit(crashed);
}

const host_call_table counting_calls = {
    [](int handle, mode_t mode) {
      count_call();
      return ::fchmod(handle, mode);
    },
    [](int handle) {
      count_call();
      const int result = ::fsync(handle);
      if (result == 0) disk->synced(handle);
      return result;
    },
    [](int from_folder, const char* from, int to_folder, const char* to) {
      count_call();
      return ::renameat(from_folder, from, to_folder, to);
    },
    [](int handle, int command, struct flock* region) {
      count_call();
      return ::fcntl(handle, command, region);
    },
    [](int handle) {
      count_call();
      return ::close(handle);
    },
    [](void* at, size_t size, int protection, int flags, int handle, off_t offset) {
      count_call();
      return ::mmap(at, size, protection, flags, handle, offset);
    },
};

void make_area(temp_drive& drive) {
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\n");
  drive.write_file("LIST.LST", "TITLE\nA.ZIP\nB.ZIP\n");
  write_old_outputs(drive);
}

struct outputs {
  std::string index, dirlist, tabs;
  bool operator==(const outputs&) const = default;
};

outputs outputs_of(const temp_drive& drive) {
  return {drive.read_file("OUT.IDX"), drive.read_file("OUT.DIR"), drive.read_file("OUTT.IDX")};
}

// A run of its own, in a process of its own, crashed at call `at` on a
// disk that `keeps_renames` or not; its exit status.
int run_crashed_at(temp_drive& drive, int at, bool keeps_renames) {
  const pid_t child = fork();
  if (child == 0) {
    forgetful_disk folder(drive.root(), keeps_renames);
    disk = &folder;
    crash_at = at;
    calls_made = 0;
    host_calls = counting_calls;
    _exit(run_on_drive(drive, {"FILES.CFG"}));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How many calls through the seam a whole run makes.
int calls_of_a_run() {
  temp_drive counted;
  make_area(counted);
  forgetful_disk folder(counted.root(), false);
  disk = &folder;
  const host_call_table real = host_calls;
  host_calls = counting_calls;
  calls_made = 0;
  crash_at = 0;
  const int status = run_on_drive(counted, {"FILES.CFG"});
  host_calls = real;
  disk = nullptr;
  return status == 0 ? calls_made : -1;
}

TEST(Crash, AtEveryCallEachOutputIsOldOrNewAndWhole) {
  const outputs old_ones = {old_index, old_dirlist, old_tabs};
  outputs new_ones;
  {
    temp_drive drive;
    make_area(drive);
    ASSERT_EQ(run_crashed_at(drive, 0, false), 0);
    new_ones = outputs_of(drive);
    ASSERT_NE(new_ones.index, old_index);
  }
  const int calls = calls_of_a_run();
  ASSERT_GT(calls, 10);  // each output's mode, sync and close, three renames, a folder sync
  for (bool keeps_renames : {false, true}) {
    SCOPED_TRACE(keeps_renames ? "a disk that keeps each rename" : "a disk that forgets");
    int old_seen = 0;
    int new_seen = 0;
    int mixed_seen = 0;
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE("crashed at call " + std::to_string(at) + " of " + std::to_string(calls));
      temp_drive drive;
      make_area(drive);
      ASSERT_EQ(run_crashed_at(drive, at, keeps_renames), crashed);
      const outputs after = outputs_of(drive);
      EXPECT_TRUE(after.index == old_ones.index || after.index == new_ones.index) << after.index;
      EXPECT_TRUE(after.dirlist == old_ones.dirlist || after.dirlist == new_ones.dirlist)
          << after.dirlist;
      EXPECT_TRUE(after.tabs == old_ones.tabs || after.tabs == new_ones.tabs)
          << "OUTT.IDX size: " << after.tabs.size();
      // Together only where no rename outlives the crash unsynced.
      if (!keeps_renames) {
        EXPECT_TRUE(after == old_ones || after == new_ones);
      }
      old_seen += after == old_ones;
      new_seen += after == new_ones;
      mixed_seen += after != old_ones && after != new_ones;
    }
    // The crashes fell before the outputs were replaced and after.
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
    // A crash between two renames that the disk keeps: of two runs.
    EXPECT_EQ(mixed_seen > 0, keeps_renames);
  }
}

}  // namespace
