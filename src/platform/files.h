#pragma once

// Open files as DOS programs have them: text read a line at a time, an
// output that replaces its file whole, and a binary file updated in place.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/status.h"

// An open file's host handle, which its owner alone closes: the common
// part of the files below. Not to be copied.
class dos_open_handle {
 public:
  dos_open_handle(const dos_open_handle&) = delete;
  dos_open_handle& operator=(const dos_open_handle&) = delete;

 protected:
  explicit dos_open_handle(int handle) : handle_(handle) {}
  ~dos_open_handle();  // closes the handle unless closed already
  // Closes the handle now: 0, or the host's errno.
  int close_handle();

  int handle_;
};

// A text file opened for reading ("rt"): CR LF reads as LF, a lone CR
// stays, and byte 0x1A ends the file.
class dos_text_reader : private dos_open_handle {
 public:
  // With a code page, a line in UTF-8 that holds a character above 127 is
  // read as the page's bytes (each character its simple upper case, "_"
  // where the page has none), its characters counted rather than its
  // bytes; any other line is page bytes as it stands. A pipe is read for at
  // most `pipe_read_ms` in all; then its reading ends as a read error.
  explicit dos_text_reader(int handle, const dos_code_page* page = nullptr,
                           bool is_pipe = false, int pipe_read_ms = 60000);

  // Takes characters up to and including a newline, at most `limit`, into
  // `buffer` (room for limit + 1) with a NUL after them; returns how many.
  int read_line(char* buffer, int limit);
  // Set by the read that ran out of characters, and stays set.
  bool at_end() const { return at_end_; }
  // The lines, counted from 1, whose UTF-8 held a character the page lacks.
  const std::vector<int>& lossy_lines() const { return lossy_lines_; }
  // An I/O error when a host read error ended the file early.
  const dos_status& status() const { return status_; }

 private:
  bool fill();
  bool take_next_line();
  void take_as_utf8();
  bool wait_for_pipe();
  int pipe_time_left_ms() const;
  std::string pipe_too_long_text() const;
  int peek_byte();  // -1 at the end of the text
  int next_byte();

  std::unique_ptr<unsigned char[]> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
  bool host_exhausted_ = false;
  bool at_end_ = false;
  dos_status status_;
  const dos_code_page* page_;
  // The rest of the line being read, in page bytes, from `taken_` on.
  std::string pending_;
  size_t taken_ = 0;
  bool line_ends_file_ = false;  // no line end follows it
  int line_number_ = 0;
  std::vector<int> lossy_lines_;
  bool is_pipe_;
  int pipe_read_ms_;
  std::chrono::steady_clock::time_point opened_at_;
};

enum class dos_file_mode { text, binary };

struct dos_replacement;

// A file created or truncated for writing ("wt" or "wb"). A regular file
// is written to a hidden file beside it that replaces it only when close()
// succeeds; until then, and whenever anything fails, the old file stays as
// it was. Devices and pipes are written straight.
class dos_output_file : private dos_open_handle {
 public:
  // Without a replacement the handle is written straight; without a
  // handle (-1) the text is taken and kept nowhere.
  dos_output_file(int handle, dos_file_mode mode,
                  std::unique_ptr<dos_replacement> replacement = nullptr);
  // Without a successful close() the new file is thrown away.
  ~dos_output_file();

  // Text; in text mode each "\n" goes out as CR LF.
  void write_text(const char* text, size_t size);
  // Bytes as they are, in either mode.
  void write(const void* data, size_t size);
  // Completes the file: an I/O error, with the host's reason, when
  // creating, writing or closing failed at any point.
  dos_status close();

 private:
  void flush();
  void replace_target();
  void discard();

  dos_file_mode mode_;
  std::string pending_;
  std::string error_reason_;  // the first failure's
  std::unique_ptr<dos_replacement> replacement_;
};

struct stat;  // the host's, seen only inside the room

// An existing file opened for reading and writing in binary mode.
class dos_binary_file : private dos_open_handle {
 public:
  // The file `name` of the host folder open as `folder` (which it closes
  // when it `owns_folder`), open as `handle`, whose identity on the host
  // is `opened`.
  // With `writes_nothing`, for a dry run, writes succeed and change
  // nothing.
  dos_binary_file(int handle, int folder, bool owns_folder, std::string name,
                  const struct stat& opened, bool writes_nothing);

  dos_status length(int64_t& length);
  // Reads at most `size` bytes at `offset`; `got` says how many came.
  dos_status read_at(int64_t offset, void* data, size_t size, size_t& got);
  // Writes only bytes the file has now, and never makes it longer: an I/O
  // error when it no longer reaches them.
  dos_status write_inside(int64_t offset, const void* data, size_t size);
  // Locks `size` bytes at `offset` against other programs, waiting at most
  // `wait_ms` for one that holds them (busy when it held them longer);
  // unlock_region gives them back.
  dos_status lock_region(int64_t offset, size_t size, int wait_ms);
  void unlock_region(int64_t offset, size_t size);
  // Not found when the file at its name in its folder is another now:
  // another program replaced or removed it. Asked of the folder already
  // walked, so a host path of any length works.
  dos_status still_at_its_path();
  dos_status close();
  ~dos_binary_file();
  dos_binary_file(const dos_binary_file&) = delete;
  dos_binary_file& operator=(const dos_binary_file&) = delete;

 private:
  void catch_page_faults();
  void stop_catching_page_faults();
  dos_status map_whole(int64_t end);
  void unmap();
  void release_pages_left(int64_t offset);
  int folder_;
  bool owns_folder_;
  std::string name_;
  uint64_t device_;
  uint64_t inode_;
  bool writes_nothing_;
  // The mapping the stores go through, from the first store to the close.
  char* mapped_ = nullptr;
  int64_t mapped_size_ = 0;
  // The stretch of release_stretch bytes the last store went into, or -1.
  static constexpr int64_t release_stretch = 256 * 1024;
  int64_t stored_stretch_ = -1;
  // While set, the handler that was there before the first store.
  std::unique_ptr<struct sigaction> saved_page_fault_action_;
};
