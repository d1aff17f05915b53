// The host process around a run: its standard handles and its stop
// signals. A signal handler can reach nothing but what is here, so this is
// the one place with state outside the run.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/stop_signals.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Outputs are written one at a time; a few slots are room enough.
constexpr int temp_slot_count = 4;
int temp_folders[temp_slot_count];
char temp_names[temp_slot_count][NAME_MAX + 1];
std::atomic<bool> temp_in_use[temp_slot_count];

// The services whose console a stop writes out.
std::atomic<dos_system*> stopping_system = nullptr;

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : stop_signals) sigaddset(&set, signal_number);
  return set;
}

// What the handle takes at once, in pieces a pipe takes whole; the rest is
// dropped, since a stop must never wait for a reader.
void write_without_waiting(int handle, const char* data, size_t size) {
  while (size > 0) {
    pollfd ready = {handle, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return;
    const ssize_t written = write(handle, data, std::min<size_t>(size, PIPE_BUF));
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void write_text(int handle, const char* text) {
  write_without_waiting(handle, text, std::strlen(text));
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "SIGHUP";
  }
}

}  // namespace

void open_standard_handles() {
  // A reader that has gone makes a write fail, never the run end midway.
  signal(SIGPIPE, SIG_IGN);
  for (int handle = 0; handle <= 2; ++handle) {
    if (fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one.
    if (open("/dev/null", O_RDWR) < 0) _exit(1);
  }
}

int hold_temp_name(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int slot = 0; slot < temp_slot_count; ++slot) {
    if (temp_in_use[slot]) continue;
    temp_folders[slot] = folder;
    std::memcpy(temp_names[slot], name.c_str(), name.size() + 1);
    temp_in_use[slot] = true;
    return slot;
  }
  return -1;
}

void release_temp_name(int slot) {
  if (slot >= 0) temp_in_use[slot] = false;
}

stop_signals_held::stop_signals_held() {
  const sigset_t set = stop_signal_set();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

stop_signals_held::~stop_signals_held() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

dos_system::~dos_system() {
  // A stop signal from here on must not reach services that are gone.
  dos_system* self = this;
  stopping_system.compare_exchange_strong(self, nullptr);
  discard_outputs(held_outputs_);
  flush_console();
}

void dos_system::stop_cleanly_on_signals() {
  stopping_system = this;
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  // Every stop signal waits while the handler runs, so that a second one,
  // of the same kind or another, cannot cut its work short.
  action.sa_mask = stop_signal_set();
  for (int signal_number : stop_signals) sigaction(signal_number, &action, nullptr);
}

// Only async-signal-safe calls. Old outputs and the FMS file need nothing:
// a rename and a one-byte write are whole or not done.
void dos_system::on_stop_signal(int signal_number) {
  for (int slot = 0; slot < temp_slot_count; ++slot) {
    if (temp_in_use[slot]) unlinkat(temp_folders[slot], temp_names[slot], 0);
  }
  if (dos_system* dos = stopping_system) {
    const size_t used = dos->console_used_;
    const size_t written = dos->console_written_;
    if (written < used)
      write_without_waiting(dos->console_handle_, dos->console_buffer_.get() + written,
                            used - written);
    if (!dos->console_at_line_start_) write_text(dos->console_handle_, "\r\n");
    write_text(dos->console_handle_, "TARVOLIN stopped by ");
    write_text(dos->console_handle_, signal_name(signal_number));
    write_text(dos->console_handle_, "\r\n");
  }
  // Only now the default action: the signal, once let through, ends the
  // process the way its sender expects.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
