// The faults no real source can give: a failing fchmod, fsync, rename,
// lock, mapping or close, each in whole runs. The old outputs are kept (or, for a
// folder sync after the renames, the new ones are in place), the message
// says what, and the run ends with status 2.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "run_helpers.h"
#include "temp_drive.h"

namespace {

int fails(int) {
  errno = EIO;
  return -1;
}

int fails_after_closing(int handle) {
  ::close(handle);
  errno = EIO;
  return -1;
}

int fails_to_rename(int, const char*, int, const char*) {
  errno = EIO;
  return -1;
}

int fails_to_lock(int, int, struct flock*) {
  errno = EIO;
  return -1;
}

void* fails_to_map(void*, size_t, int, int, int, off_t) {
  errno = EIO;
  return MAP_FAILED;
}

int fails_to_sync_a_folder(int handle) {
  struct stat status;
  if (fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) return fails(handle);
  return ::fsync(handle);
}

// A configuration of one list file, with outputs of a run before.
void make_area(temp_drive& drive) {
  drive.write_file("FILES.CFG", "t:\\out.idx\nt:\\out.dir\n\nt:\\list.lst\n");
  drive.write_file("LIST.LST", "TITLE\nA.ZIP\n");
  write_old_outputs(drive);
}

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Puts the real calls back, whatever the test did.
class HostCalls : public ::testing::Test {
 protected:
  void TearDown() override { host_calls = saved_; }

 private:
  host_call_table saved_ = host_calls;
};

TEST_F(HostCalls, AFailingCallInReplacingAnOutputKeepsTheOldOnes) {
  struct row {
    const char* title;
    std::function<void()> break_call;
    int failures;  // outputs said to fail
  };
  const row rows[] = {
      {"fchmod", [] { host_calls.fchmod = [](int, mode_t) { return fails(0); }; }, 3},
      {"fsync", [] { host_calls.fsync = fails; }, 3},
      // No rename is tried after the first that fails.
      {"rename", [] { host_calls.renameat = fails_to_rename; }, 1},
      {"close", [] { host_calls.close = fails_after_closing; }, 3},
  };
  const host_call_table real = host_calls;
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    make_area(drive);
    drive.dos();
    r.break_call();
    const int status = run_on_drive(drive, {"FILES.CFG"});
    host_calls = real;
    EXPECT_EQ(status, 2);
    const std::string console = drive.console_output();
    EXPECT_NE(console.find("Cannot write T:\\OUT.IDX: Input/output error\r\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(count_of(console, "Cannot write"), r.failures) << console;
    EXPECT_EQ(drive.read_file("OUT.IDX"), old_index);
    EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
    EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
    EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  }
}

// The second rename fails (its folder turned read-only, say): the third is
// not tried, the message says which outputs are new and which old, and no
// hidden file stays.
TEST_F(HostCalls, ARenameThatFailsMidwaySaysWhatWasReplaced) {
  temp_drive drive;
  make_area(drive);
  drive.dos();
  static int renames;
  renames = 0;
  host_calls.renameat = [](int from_folder, const char* from, int to_folder, const char* to) {
    if (++renames == 2) return fails_to_rename(from_folder, from, to_folder, to);
    return ::renameat(from_folder, from, to_folder, to);
  };
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
  EXPECT_EQ(renames, 2);
  const std::string console = drive.console_output();
  EXPECT_NE(console.find("Cannot write T:\\OUT.DIR: Input/output error\r\n"
                         "Replaced: T:\\OUT.IDX; kept as they were: T:\\OUT.DIR, "
                         "T:\\OUTT.IDX\r\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
  EXPECT_EQ(drive.read_file("OUT.DIR"), old_dirlist);
  EXPECT_EQ(drive.read_file("OUTT.IDX"), old_tabs);
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

// A stop signal that comes between the renames waits for the last of
// them: the outputs are all new, and the run still ends by the signal.
TEST_F(HostCalls, AStopBetweenTheRenamesWaitsForTheLast) {
  temp_drive drive;
  make_area(drive);
  const pid_t child = fork();
  if (child == 0) {
    drive.dos().process.stop_cleanly_on_signals();
    host_calls.renameat = [](int from_folder, const char* from, int to_folder, const char* to) {
      const int result = ::renameat(from_folder, from, to_folder, to);
      raise(SIGTERM);
      return result;
    };
    run_on_drive(drive, {"FILES.CFG"});
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
  EXPECT_NE(drive.read_file("OUT.DIR"), old_dirlist);
  EXPECT_NE(drive.read_file("OUTT.IDX"), old_tabs);
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
  EXPECT_TRUE(drive.console_output().ends_with("TARVOLIN stopped by SIGTERM\r\n"))
      << drive.console_output();
}

TEST_F(HostCalls, AFailedFolderSyncSaysTheFileWasReplaced) {
  temp_drive drive;
  make_area(drive);
  drive.dos();
  host_calls.fsync = fails_to_sync_a_folder;
  EXPECT_EQ(run_on_drive(drive, {"FILES.CFG"}), 2);
  const std::string console = drive.console_output();
  for (const char* name : {"T:\\OUT.IDX", "T:\\OUT.DIR", "T:\\OUTT.IDX"}) {
    EXPECT_NE(console.find(std::string(name) +
                           " was replaced, but its folder could not be synced: "
                           "Input/output error\r\n"),
              std::string::npos)
        << console;
  }
  EXPECT_EQ(drive.read_file("OUT.IDX"), "A.ZIP          1\r\n");
  EXPECT_EQ(drive.hidden_files(), std::vector<std::string>{});
}

// The pass stops at the record it could not lock or mark, with what it
// did before that record kept.
TEST_F(HostCalls, AFailingLockOrMarkStopsThePassWithTheFmsFileAsItWas) {
  struct row {
    const char* title;
    std::function<void()> break_call;
    std::string message;
  };
  const row rows[] = {
      {"lock", [] { host_calls.lock = fails_to_lock; },
       "Cannot lock T:\\FILES.FMS at byte 48: Input/output error; the offline pass "
       "stopped there\r\n"},
      {"mark", [] { host_calls.map = fails_to_map; },
       "Cannot write T:\\FILES.FMS at byte 48: Input/output error; the offline pass "
       "stopped there\r\n"},
  };
  const host_call_table real = host_calls;
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_drive drive;
    make_area(drive);
    const std::string fms = fms_record("A.ZIP", '*') + fms_record("GONE.ZIP", ' ');
    drive.write_file("FILES.FMS", fms);
    drive.dos();
    r.break_call();
    const int status = run_on_drive(drive, {"FILES.CFG", "FILES.FMS", "10", "OFF.MAC"});
    host_calls = real;
    EXPECT_EQ(status, 2);
    EXPECT_NE(drive.console_output().find(r.message), std::string::npos)
        << drive.console_output();
    EXPECT_EQ(drive.read_file("FILES.FMS"), fms);
  }
}

}  // namespace
