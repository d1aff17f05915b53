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

#include "platform/process.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host_calls.h"
#include "platform/stop_signals.h"

namespace {

// Every signal that ends a process by default, but SIGKILL and SIGSTOP,
// which cannot be caught, SIGPIPE, which is ignored, and those of a fault
// in the program itself; and the real-time ones, from SIGRTMIN on.
struct named_signal {
  int number;
  const char* name;
};
constexpr named_signal stop_signals[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},
    {SIGTERM, "SIGTERM"},     {SIGALRM, "SIGALRM"},     {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGXCPU, "SIGXCPU"},     {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"},
};

// A stop waits this long in all for standard output to take the held
// transcript and the stop line, keeping the last part for the stop line.
constexpr int64_t stop_wait_ms = 2000;
constexpr int64_t stop_line_reserve_ms = 500;

// Outputs are written one at a time; a few slots are room enough.
constexpr int temp_slot_count = 4;
int temp_folders[temp_slot_count];
char temp_names[temp_slot_count][NAME_MAX + 1];
std::atomic<bool> temp_in_use[temp_slot_count];

// The console a stop writes out.
std::atomic<const dos_console*> stopping_console = nullptr;

template <typename Visit>
void for_each_stop_signal(Visit visit) {
  for (const named_signal& stop : stop_signals) visit(stop.number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) visit(number);
}

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_stop_signal([&set](int number) { sigaddset(&set, number); });
  return set;
}

// Writes what the handle takes before `deadline`, in pieces a pipe takes
// whole; how many bytes went.
size_t write_until(int handle, const char* data, size_t size, int64_t deadline) {
  size_t done = 0;
  while (done < size) {
    const int64_t left = deadline - dos_clock_ms();
    pollfd ready = {handle, POLLOUT, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1 ||
        (ready.revents & POLLOUT) == 0)
      break;
    const ssize_t written = write(handle, data + done, std::min<size_t>(size - done, PIPE_BUF));
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  return done;
}

// "TARVOLIN stopped by SIGTERM", CR LF, after a CR LF unless the line is
// new; `text` has room for it.
size_t stop_line(int signal_number, bool at_line_start, char* text) {
  char* end = text;
  auto add = [&end](const char* part) {
    while (*part != '\0') *end++ = *part++;
  };
  if (!at_line_start) add("\r\n");
  add("TARVOLIN stopped by ");
  const char* name = nullptr;
  for (const named_signal& stop : stop_signals) {
    if (stop.number == signal_number) name = stop.name;
  }
  if (name != nullptr) {
    add(name);
  } else {
    add("SIGRTMIN+");
    const int offset = signal_number - SIGRTMIN;
    if (offset >= 10) *end++ = static_cast<char>('0' + offset / 10);
    *end++ = static_cast<char>('0' + offset % 10);
  }
  add("\r\n");
  return static_cast<size_t>(end - text);
}

// Only async-signal-safe calls. Old outputs and the FMS file need nothing:
// a rename and a one-byte write are whole or not done.
void on_stop_signal(int signal_number) {
  for (int slot = 0; slot < temp_slot_count; ++slot) {
    if (temp_in_use[slot]) unlinkat(temp_folders[slot], temp_names[slot], 0);
  }
  if (const dos_console* console = stopping_console) {
    const int64_t started = dos_clock_ms();
    size_t size;
    const char* held = console->held_text(size);
    bool at_line_start = console->out_at_line_start();
    if (size > 0) {
      const size_t went = write_until(console->handle(), held, size,
                                      started + stop_wait_ms - stop_line_reserve_ms);
      if (went > 0) at_line_start = held[went - 1] == '\n';
    }
    char line[64];
    const size_t length = stop_line(signal_number, at_line_start, line);
    write_until(console->handle(), line, length, started + stop_wait_ms);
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

}  // namespace

void open_standard_handles() {
  // A reader that has gone makes a write fail, never the run end midway; a
  // file-size limit is a write error, reported as a full disk is.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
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

void write_plain_error(const std::string& text) { write_all(2, text.data(), text.size()); }

dos_process::~dos_process() {
  const dos_console* console = &console_;
  stopping_console.compare_exchange_strong(console, nullptr);
}

void dos_process::stop_cleanly_on_signals() {
  stopping_console = &console_;
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  // Every stop signal waits while the handler runs, so that a second one,
  // of the same kind or another, cannot cut its work short.
  action.sa_mask = stop_signal_set();
  for_each_stop_signal([&action](int number) { sigaction(number, &action, nullptr); });
}
