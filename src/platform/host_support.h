#pragma once

// Helpers shared by the files of the platform room only; nothing outside
// src/platform includes this.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A run's transcript is mostly spinner steps of two bytes each: held, they
// cost a host write per 64 KiB instead of one each.
constexpr size_t console_buffer_size = 64 * 1024;

// The printf-style text, however long it gets; on the stack when it is
// short, which nearly every message and line is.
class formatted_text {
 public:
  formatted_text(const char* format, va_list arguments);
  formatted_text(const formatted_text&) = delete;
  formatted_text& operator=(const formatted_text&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char local_[256];
  std::unique_ptr<char[]> long_;
  const char* data_ = local_;
  size_t size_ = 0;
};

// The host calls that replacing an output and locking a record make, in
// one table, so that a test can point one at a failing stand-in for the
// faults no real source gives (a failing fsync, rename or lock). Nothing
// else goes through it.
struct host_call_table {
  int (*fchmod)(int handle, mode_t mode);
  int (*fsync)(int handle);
  int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
  int (*lock)(int handle, int command, struct flock* region);  // fcntl locks
  int (*close)(int handle);
};
extern host_call_table host_calls;

// Writes every byte, retrying short and interrupted writes; 0 or the errno.
int write_all(int handle, const char* data, size_t size);

// The host's reason text for an errno value.
std::string host_error_text(int error);

// Why a search may have missed files in the DOS folder `dos_folder`.
std::string unreadable_folder_text(const std::string& dos_folder, int error);

// "\n" as CR LF, the DOS text form: `size` bytes of text into `out`, which
// has room for 2 * size; returns the end of what was written.
char* copy_dos_text(const char* data, size_t size, char* out);
void append_dos_text(std::string& out, const char* data, size_t size);

class dos_code_page;

// A name pattern in its 8 + 3 form, made once for a whole search; letters
// match through the code page's upper case.
class dos_wildcard {
 public:
  dos_wildcard(const char* pattern, const dos_code_page& page);
  bool matches(const char* dos_name) const;

 private:
  const dos_code_page& page_;
  char fields_[11];
  bool matches_every_name_;  // "*.*" and the like: no name need be looked at
};

// The folder that holds a host path: "/" for a name in the root, "." for
// a bare name.
std::string parent_of(const std::string& host_path);

// The text of the symbolic link at `path`; false when it cannot be read or
// is empty.
bool read_link(const std::string& path, std::string& target);

// `directory` + "/" + `name`, without doubling the separator after "/".
std::string host_child(const std::string& directory, const std::string& name);

// Hidden files being written, which a stop signal removes. Hold a name (in
// its open folder, which must stay open while held) right after creating
// its file, with stop signals held off in between; release it once the
// file is renamed or removed. -1 when no slot is free.
int hold_temp_name(int folder, const std::string& name);
void release_temp_name(int slot);

struct dos_replacement;
// What went wrong in replacing an output: not renamed, or renamed but its
// folder not synced.
struct replace_problem {
  std::string shown_name;
  std::string reason;
  bool replaced;
};
// Renames complete hidden files over their targets, one after the other,
// then syncs each folder once.
std::vector<replace_problem> rename_outputs(std::vector<dos_replacement>& outputs);
// Removes hidden files that are not to replace anything.
void discard_outputs(std::vector<dos_replacement>& outputs);

// Holds SIGINT, SIGTERM and SIGHUP off while it lives.
class stop_signals_held {
 public:
  stop_signals_held();
  ~stop_signals_held();
  stop_signals_held(const stop_signals_held&) = delete;
  stop_signals_held& operator=(const stop_signals_held&) = delete;

 private:
  sigset_t saved_;
};

// A host path walked a step at a time from an open folder, every link on
// the way judged and followed: `folder` (an O_PATH handle, closed with
// this value) holds the last step, `name`, which may not exist yet.
struct walked_path {
  walked_path() = default;
  walked_path(const walked_path&) = delete;
  walked_path& operator=(const walked_path&) = delete;
  ~walked_path();

  int folder = -1;
  std::string name;
  std::string folder_path;  // the folder's host path, for messages and listings
};

// Walks `host_path`. In a folder that anyone may write and that has the
// sticky bit, a symbolic link is followed only when it belongs to this
// user or to the folder's owner (the rule of Linux's protected_symlinks).
// False, with the reason, when the way cannot be taken.
bool walk_host_path(const std::string& host_path, walked_path& walked, std::string& reason);
