#pragma once

// The DOS services the rest of TARVOLIN runs on: drive-letter paths, 8.3
// names, directory search, text and binary files and the console. Callers
// speak DOS only; how each service is done on the host stays in this room.
//
// Service                                   Where it is done
// drives, TARVOLIN_*, working directory     drive_map.cc, dos_system.cc
// the code page                             code_page.cc
// DOS names of host names                   dos_names.cc (dos_names.h)
// full paths; split and join                full_path.cc, split_join.cc
// DOS path to host path                     host_path.cc
// every open, a step at a time              host_walk.cc (host_calls.h)
// folder listings, directory search         listing.cc, find.cc, wildcard.cc
// tarvolin-dir's listing                    folder_listing.cc
// the command line                          command_line.cc
// the clock                                 clock.cc
// inputs: opening, the registry             input_registry.cc
// text files read, binary files             text_reader.cc, binary_file.cc
// output files, replaced together           dos_output_file.cc
// the open handle                           open_handle.cc
// the console                               console.cc
// standard handles, stop signals            process.cc (stop_signals.h)
// host calls, DOS text rules                host_calls.cc, dos_text.cc

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int dos_max_path = 259;             // characters of a full path
constexpr unsigned dos_attribute_ordinary = 0x20;  // ordinary files only

// The DOS code page whose bytes DOS names are: 437, 850, 852 or 866.
// Bytes below 0x80 are ASCII in each.
class dos_code_page {
 public:
  dos_code_page();  // ASCII characters and no case, until a page is loaded
  // False, with the reason, for another number or when the host cannot
  // convert the page.
  bool load(int number, std::string& reason);
  int number() const { return number_; }

  // The character a byte shows; 0 for a byte without one.
  char32_t character_of(unsigned char byte) const { return characters_[byte]; }
  // The byte that shows `character`; false when the page has none.
  bool byte_of(char32_t character, unsigned char& byte) const;
  // A byte's simple upper case, when the page holds it; else the byte.
  char upper(char byte) const { return upper_[static_cast<unsigned char>(byte)]; }

  // Bytes of the page as UTF-8 text, and back: false, with the reason,
  // when the text is not UTF-8 or holds a character the page lacks.
  std::string to_utf8(std::string_view text) const;
  bool from_utf8(std::string_view utf8, std::string& text,
                 std::string& reason) const;

 private:
  int number_ = 0;
  char32_t characters_[256] = {};
  char upper_[256];
  // The characters of bytes 0x80 up, in character order.
  std::vector<std::pair<char32_t, unsigned char>> bytes_;
};

// The layer through which DOS programs see a drive's host folders, whose
// short names the drive's files show: Samba's smbd (hash2 mangling, with
// its mangle prefix), dosemu2's file redirector, DOSBox's mount, or
// TARVOLIN's own scheme.
enum class dos_layer { tarvolin, samba, dosemu2, dosbox };
struct dos_naming {
  dos_layer layer = dos_layer::tarvolin;
  int prefix = 1;       // samba's mangle prefix, 1 to 6
  bool chosen = false;  // set by a variable, not the default
};
// "samba", "samba:prefix=N", "dosemu2", "dosbox" or "tarvolin"; false for
// any other text.
bool read_naming(const std::string& text, dos_naming& naming);

// Where each drive's root lies on the host; an empty root means no drive.
struct dos_drive_map {
  std::string host_root[26];
  // A drive without a root was set to the empty text rather than left out;
  // only the message that names the missing drive differs.
  bool set_empty[26] = {};
  std::string host_working_dir;  // empty: the process's own, as it is now
  // Of DOS names, from TARVOLIN_CODEPAGE; one not loaded is 437.
  dos_code_page code_page;
  // From TARVOLIN_NAMES_L, else TARVOLIN_NAMES; TARVOLIN's own unless set.
  dos_naming naming[26];
};

// Fills `map` from TARVOLIN_DRIVE_A .. TARVOLIN_DRIVE_Z (C: is "/" unless
// set), TARVOLIN_CODEPAGE (437 unless set), TARVOLIN_NAMES_A ..
// TARVOLIN_NAMES_Z and TARVOLIN_NAMES (the naming of each drive; false,
// with a message naming the variable, for a layer not known) and the
// working directory.
// False, with a message naming the variable and its value, when a drive
// variable names no existing directory or the code page is not one of 437,
// 850, 852, 866; or with a message when the host cannot name the working
// directory (too long, removed).
bool read_drive_map(dos_drive_map& map, std::string& message);

// An option a program takes: its long name (or null), its letter (or 0),
// the id it is given back with, and whether it takes a value.
struct dos_option {
  const char* name;
  char letter;
  int id;
  bool takes_value;
};
struct dos_command_line {
  struct given_option {
    int id;
    std::string value;
  };
  std::vector<given_option> options;  // in the order given
  std::vector<std::string> arguments;
};
// Options before, between or after the arguments, as GNU getopt_long takes
// them: bundled letters, unique prefixes of long names, "--" ending them.
// An argument of "-" and digits only (a negative width) is an argument.
// False, with the error ("unknown option -x"), for an option not known or a
// value missing.
bool read_command_line(int argc, const char* const* argv,
                       const std::vector<dos_option>& options, dos_command_line& line,
                       std::string& error);

// A clock for durations, in milliseconds, and the time of day in UTC as
// ISO 8601 text ("2026-12-25T17:30:00Z").
int64_t dos_clock_ms();
std::string dos_utc_time_text();

struct dos_path_parts {
  std::string drive;      // "C:" or empty
  std::string directory;  // through the last separator, or empty
  std::string base_name;
  std::string extension;  // from the last dot, dot included, or empty
};

void split_path(const char* path, dos_path_parts& parts);
std::string join_path(const dos_path_parts& parts);

// DOS names, pure text: no host involved.
// A base of 1 to 8 bytes, and an extension of 1 to 3 after one dot; no
// space, control byte or " * + , / : ; < = > ? [ \ ] |.
bool is_valid_dos_name(const std::string& dos_name);
// The DOS name of every host name of one directory, in the same order:
// each name in the code page, upper-cased, where that is a valid name that
// is not a device and the first of its kind; else an alias made from the
// name alone ("LONG~K5H.HTM"), stepped on only past a name already taken.
// A hidden name (a leading ".") gets none.
std::vector<std::string> assign_dos_names(
    const std::vector<std::string>& host_names, const dos_code_page& page);
// Field-wise DOS wildcard match of a name pattern ("*.*", "NEW?.ZIP").
bool dos_wildcard_match(const char* pattern, const char* dos_name,
                        const dos_code_page& page);

// State of one directory search, the find data area.
struct dos_find {
  char name[13] = {};  // the match's DOS name
  std::vector<std::string> matches;
  size_t next = 0;
  // Why the search may have missed files: a missing drive, a folder on the
  // way that cannot be read, files left without a DOS name. Empty when it
  // saw everything, also when the folder does not exist, which is how files
  // go offline.
  std::string failure;
  bool folder_missing = false;  // the folder searched does not exist
};

// An open file's host handle, which its owner alone closes: the common
// part of the file services below. Not to be copied.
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
  // A host read error ended the file early; the reason says why.
  bool failed() const { return !error_reason_.empty(); }
  const std::string& error_reason() const { return error_reason_; }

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
  std::string error_reason_;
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
struct walked_path;
class directory_cache;
struct stat;  // the host's, seen only inside the room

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
  // Completes the file. False, with the host's reason, when creating,
  // writing or closing failed at any point.
  bool close(std::string& reason);

 private:
  void flush();
  void replace_target();
  void discard();

  dos_file_mode mode_;
  std::string pending_;
  std::string error_reason_;
  std::unique_ptr<dos_replacement> replacement_;
};

enum class dos_lock_result { locked, held_by_another, failed };

// An existing file opened for reading and writing in binary mode.
class dos_binary_file : private dos_open_handle {
 public:
  // The file at `host_path`, open as `handle`, whose identity on the host
  // is `opened`. With `writes_nothing`, for a dry run, writes succeed and
  // change nothing.
  dos_binary_file(int handle, std::string host_path, const struct stat& opened,
                  bool writes_nothing);

  int64_t length();  // -1 on failure
  // Reads at most `size` bytes at `offset`; the count read, -1 on failure.
  long read_at(int64_t offset, void* data, size_t size);
  // Writes only bytes the file has now, and never makes it longer: false,
  // with the reason, when it no longer reaches them.
  bool write_inside(int64_t offset, const void* data, size_t size);
  // Locks `size` bytes at `offset` against other programs, waiting at most
  // `wait_ms` for one that holds them; unlock_region gives them back.
  dos_lock_result lock_region(int64_t offset, size_t size, int wait_ms);
  void unlock_region(int64_t offset, size_t size);
  // False, with the reason, when the file at its path is another now:
  // another program replaced or removed it.
  bool still_at_its_path();
  bool close();
  const std::string& error_reason() const { return error_reason_; }

 private:
  std::string host_path_;
  uint64_t device_;
  uint64_t inode_;
  bool writes_nothing_;
  std::string error_reason_;
};

// One entry of a DOS folder listing, for the user to see.
struct dos_folder_entry {
  std::string dos_name;
  bool folder = false;  // else an ordinary file
  std::string host_name;
  std::string host_path;
};

class dos_system {
 public:
  dos_system(const dos_drive_map& map, int console_handle);
  // The code page whose bytes DOS names and paths are.
  const dos_code_page& code_page() const { return code_page_; }
  ~dos_system();  // flushes the console
  dos_system(const dos_system&) = delete;
  dos_system& operator=(const dos_system&) = delete;

  // The absolute DOS path of `path`, at most dos_max_path characters;
  // false when it cannot be formed, with the reason when one is asked for.
  bool full_path(const char* path, std::string& full,
                 std::string* reason = nullptr);

  // The DOS path that an absolute host path names ("/srv/area/a.cfg" as
  // "F:\a.cfg"): cleaned of "." and ".." as text, no link followed, on the
  // drive whose root, taken the same way, is its longest leading part.
  // False, with the reason, when it lies under no drive's root.
  bool dos_path_of_host(const char* host_path, std::string& dos_path,
                        std::string& reason);

  // Directory search; false when there is no (further) match. Finds
  // ordinary files only: the one mask the program uses,
  // dos_attribute_ordinary, whatever `attributes` holds.
  bool find_first(const char* spec, unsigned attributes, dos_find& find);
  bool find_next(dos_find& find);

  // Null, with the reason, when the file cannot be opened. A folder or a
  // device cannot be opened as a file. Every file opened is an input of the
  // run, which no output may replace.
  std::unique_ptr<dos_text_reader> open_text_read(const char* path,
                                                  std::string& reason);
  std::unique_ptr<dos_binary_file> open_binary_update(const char* path,
                                                      std::string& reason);
  std::unique_ptr<dos_binary_file> open_binary_read(const char* path,
                                                    std::string& reason);
  // True when the path names something on the host: a file, a folder, a
  // device.
  bool exists(const char* path);
  // The size of the file at the path, -1 when there is none.
  int64_t file_size(const char* path);
  // What the run met that a drive's layer cannot name: a line for each
  // file, naming the drive, the host name and why.
  const std::vector<std::string>& naming_warnings() const;
  // How many names directory searches returned that are aliases of
  // TARVOLIN's own scheme, on drives whose naming no variable chose.
  int64_t default_aliases_found() const { return default_aliases_found_; }
  // Every drive takes this naming (tarvolin-dir --names).
  void name_all_drives(const dos_naming& naming);

  // The host folder of a drive (0 for A:), empty for a drive that does not
  // exist.
  std::string drive_root(int drive_number) const {
    return drives_[drive_number].exists ? drives_[drive_number].host_root : "";
  }
  // Makes an existing file an input of the run without opening it.
  void protect_input(const char* path);
  // Null, with the reason, when the file cannot be created, also when it
  // is an input of the run.
  std::unique_ptr<dos_output_file> create_output(const char* path,
                                                 dos_file_mode mode,
                                                 std::string& reason);

  // From here on an output that is closed whole waits, written and synced,
  // as its hidden file: replace_held_outputs() then renames them all, one
  // after the other, and gives back what failed; discard_held_outputs()
  // throws them all away, so that the outputs stay as they were together.
  void hold_outputs();
  std::vector<std::string> replace_held_outputs();
  void discard_held_outputs();

  // A dry run: from here on no file is created, replaced or changed. An
  // output is checked as it would be and then takes its text and keeps
  // none; a write into a binary file succeeds and changes nothing.
  void write_nothing(bool nothing = true) { writes_nothing_ = nothing; }

  // From here on every signal that ends a process by default (SIGHUP,
  // SIGINT, SIGTERM, SIGQUIT, SIGALRM, SIGUSR1 and more) removes the hidden
  // files being written, writes out the console's text and one line saying
  // the run was stopped, waiting at most 2 seconds for standard output to
  // take them, and ends the process by the same signal.
  void stop_cleanly_on_signals();

  // Console: standard output, "\n" as CR LF, and each byte of the code page
  // above 127 as its character in UTF-8. On a terminal each print is shown
  // at once; redirected (a file, a pipe) the text is held until the buffer
  // fills, flush_console() is called or the services end, the bell is left
  // out and any other control byte but a line end is "?".
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Text as it stands, no formatting: the same as print("%s") of it.
  void write_console(const char* text, size_t size);
  // What a terminal shows for the moment and a log has no use for (the
  // spinner): written only when standard output is a terminal.
  void show_progress(const char* text, size_t size) {
    if (console_is_terminal_) write_console(text, size);
  }
  void flush_console();
  // Why some of the transcript could not be written, or empty.
  std::string console_failure() const;
  bool console_at_line_start() const { return console_at_line_start_; }
  // For shells and scripts rather than a DOS console: the text as it
  // stands, LF line ends, after whatever the console holds.
  void write_plain(const std::string& text);

  // The entries of a DOS folder that a run can see, its files and its
  // folders, sorted by DOS name: all of them for a folder, those that
  // match for a pattern ("C:\FILES\*.ZIP"). False, with the reason, when
  // the drive or the folder does not exist, the folder cannot be read, or
  // a pattern matches nothing.
  bool list_folder(const char* spec, std::vector<dos_folder_entry>& entries,
                   std::string& reason);

 private:
  struct drive {
    bool exists = false;
    bool set_empty = false;
    dos_naming naming;
    std::string host_root;
    std::string current_dir;  // DOS form below the root: "" or "\A\B"
    // The root as given, made absolute as text, step by step.
    std::vector<std::string> root_steps;
  };
  // A file opened as an input, by its identity on the host.
  struct input_file {
    uint64_t device;
    uint64_t inode;
    std::string name;  // as the run gave it
  };

  void set_current_directory(const std::string& host_working_dir);
  // Why the drive of index `drive_number` does not exist, for the user.
  std::string missing_drive_text(int drive_number) const;
  // The host path of a full DOS path; false only for a missing drive. With
  // `unreadable`, says which folder on the way could not be listed.
  bool host_path(const std::string& full, std::string& host,
                 std::string* unreadable = nullptr);
  // Opens an input by walking its host path and keeps it in the registry
  // (see input_registry.cc), with its host path and status; -1, with the
  // reason, when it cannot be opened.
  int open_input(const char* path, int access, bool devices_refused,
                 std::string& host, struct stat& opened, std::string& reason);
  // open_binary_update, or for reading only.
  std::unique_ptr<dos_binary_file> open_binary(const char* path, bool update,
                                               std::string& reason);
  // full_path, then host_path.
  bool resolve(const char* path, std::string& host, std::string& reason);
  // Why an output may not be written at the walked place (`existing` is
  // what is there, or null), or empty; and the opener of a regular one.
  std::string output_refusal(const char* path, const std::string& host,
                             const walked_path& place, const struct stat* existing);
  std::unique_ptr<dos_output_file> open_replacing_output(
      const char* path, std::unique_ptr<walked_path> place, const struct stat* existing,
      dos_file_mode mode, std::string& reason);
  // The folder of the output `path` (host path `host`, whose links lead
  // into `host_folder`) as the user should see it.
  std::string shown_folder(const char* path, const std::string& host,
                           const std::string& host_folder);
  // The input that a file of this status is, or null.
  const input_file* input_like(const struct stat& status) const;
  // DOS text as the console shows it on the host.
  std::string host_text(const char* text, size_t size) const;
  // The handler that stop_cleanly_on_signals installs.
  static void on_stop_signal(int signal_number);

  dos_code_page code_page_;
  drive drives_[26];
  int current_drive_ = -1;
  int console_handle_;
  bool console_is_terminal_;
  std::atomic<bool> console_at_line_start_ = true;
  // DOS text not yet written: bytes console_written_ .. console_used_ of
  // console_buffer_. Atomic, so that a stop signal can write them out.
  std::unique_ptr<char[]> console_buffer_;
  std::atomic<size_t> console_used_ = 0;
  std::atomic<size_t> console_written_ = 0;
  // Whether what standard output has taken so far ends a line.
  std::atomic<bool> console_out_at_line_start_ = true;
  int console_error_ = 0;  // the first failed write's errno
  std::unique_ptr<directory_cache> directories_;
  std::vector<input_file> inputs_;
  bool writes_nothing_ = false;
  int64_t default_aliases_found_ = 0;
  bool holding_outputs_ = false;
  std::vector<dos_replacement> held_outputs_;
};

// Before anything else is opened: each of the standard handles 0, 1 and 2
// that is closed is opened on the null device, so that no file of the run
// takes its number; and a pipe that nobody reads fails a write instead of
// ending the process.
void open_standard_handles();

// A message for shells and scripts on standard error, as it stands.
void write_plain_error(const std::string& text);

// Starts the DOS services; the console writes to standard output unless
// another host handle is given.
std::unique_ptr<dos_system> start_dos(const dos_drive_map& map,
                                      int console_handle = 1);
