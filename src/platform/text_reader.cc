#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/dos_names.h"
#include "platform/host_calls.h"

namespace {

constexpr size_t read_size = 64 * 1024;
// A pipe that gives nothing for this long ends in a read error.
constexpr int pipe_silence_ms = 10000;
constexpr int end_of_text = -1;
constexpr int end_of_file_mark = 0x1A;
// Longer lines are taken in pieces of this many bytes, each as a line.
constexpr size_t line_size_max = 64 * 1024;

}  // namespace

dos_text_reader::dos_text_reader(int handle, const dos_code_page* page, bool is_pipe,
                                 int pipe_read_ms)
    : dos_open_handle(handle),
      // Not cleared first: a small file never touches most of it.
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(read_size)),
      page_(page),
      is_pipe_(is_pipe),
      pipe_read_ms_(pipe_read_ms),
      opened_at_(std::chrono::steady_clock::now()) {}

int dos_text_reader::pipe_time_left_ms() const {
  const auto read_for = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - opened_at_);
  return std::max(0, pipe_read_ms_ - static_cast<int>(read_for.count()));
}

// A pipe that gives nothing now: waits for its next byte, at most
// pipe_silence_ms and never past the pipe's time. False, with the reason,
// when none came.
bool dos_text_reader::wait_for_pipe() {
  const int left = pipe_time_left_ms();
  pollfd ready = {handle_, POLLIN, 0};
  if (left > 0 && poll(&ready, 1, std::min(pipe_silence_ms, left)) != 0) return true;
  status_ = dos_status::io_error(left < pipe_silence_ms
                                     ? pipe_too_long_text()
                                     : "the pipe gave no byte for " +
                                           std::to_string(pipe_silence_ms / 1000) + " seconds");
  return false;
}

// A writer that keeps giving bytes, however slowly, is not read for ever.
std::string dos_text_reader::pipe_too_long_text() const {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", pipe_read_ms_ / 1000.0);
  return std::string("the pipe was still being read after ") + seconds +
         " seconds, the most a pipe is read";
}

// A host read error ends the text as the end of the file would. The handle
// does not wait: a pipe is waited for here, for a bounded time.
bool dos_text_reader::fill() {
  if (host_exhausted_) return false;
  if (is_pipe_ && pipe_time_left_ms() == 0) {
    status_ = dos_status::io_error(pipe_too_long_text());
    host_exhausted_ = true;
    return false;
  }
  ssize_t count;
  for (;;) {
    count = ::read(handle_, buffer_.get(), read_size);
    if (count >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      status_ = dos_status::io_error(host_error_text(errno));
      break;
    }
    if (!wait_for_pipe()) break;
  }
  if (count <= 0) {
    host_exhausted_ = true;
    return false;
  }
  position_ = 0;
  filled_ = static_cast<size_t>(count);
  // A file gives less than asked for only at its end: no read is needed
  // to learn it. A pipe gives what its writer has written so far.
  if (!is_pipe_ && filled_ < read_size) host_exhausted_ = true;
  return true;
}

int dos_text_reader::peek_byte() {
  if (position_ == filled_ && !fill()) return end_of_text;
  int byte = buffer_[position_];
  if (byte == end_of_file_mark) {
    host_exhausted_ = true;
    position_ = filled_ = 0;
    return end_of_text;
  }
  return byte;
}

int dos_text_reader::next_byte() {
  int byte = peek_byte();
  if (byte != end_of_text) ++position_;
  return byte;
}

// The next line of the file as it stands, through its line end: CR LF
// read as LF. False at the end of the file.
bool dos_text_reader::take_next_line() {
  line_ends_file_ = false;
  std::string raw;
  for (;;) {
    int byte = next_byte();
    if (byte == end_of_text) {
      line_ends_file_ = true;
      break;
    }
    if (byte == '\r' && peek_byte() == '\n') byte = next_byte();
    raw += static_cast<char>(byte);
    // A line longer than any reader takes goes on as a line of its own.
    if (byte == '\n' || raw.size() >= line_size_max) break;
  }
  if (raw.empty() && line_ends_file_) return false;
  ++line_number_;
  pending_ = std::move(raw);
  taken_ = 0;
  if (page_ != nullptr) take_as_utf8();
  return true;
}

// A line in UTF-8 with a character above 127 becomes page bytes, as a host
// name's DOS form does; any other line is page bytes already.
void dos_text_reader::take_as_utf8() {
  const bool ends_line = !pending_.empty() && pending_.back() == '\n';
  const std::string_view text(pending_.data(), pending_.size() - (ends_line ? 1 : 0));
  if (!is_utf8_beyond_ascii(text)) return;
  dos_form form = dos_form_of(text, *page_);
  if (form.lossy) lossy_lines_.push_back(line_number_);
  pending_ = std::move(form.text) + (ends_line ? "\n" : "");
}

// Characters up to and including a line end, at most `limit`; a line in
// UTF-8 counts its characters, not its bytes.
int dos_text_reader::read_line(char* buffer, int limit) {
  int count = 0;
  while (!at_end_ && count < limit) {
    if (taken_ == pending_.size() && !take_next_line()) {
      at_end_ = true;
      break;
    }
    const char c = pending_[taken_++];
    buffer[count++] = c;
    if (c == '\n') break;
    // Only a read that runs out of characters meets the end of the file.
    if (taken_ == pending_.size() && line_ends_file_ && count < limit) {
      at_end_ = true;
      break;
    }
  }
  buffer[count] = '\0';
  return count;
}
