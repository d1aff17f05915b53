/*
 * Forks a child that locks a range of the file, reports over a pipe, waits, runs the change and
 * exits. The constructor returns once the report arrives; the destructor collects the child.
 */
#include "other_writer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

other_writer::other_writer(const std::string& host_path, off_t offset,
                           off_t length, int hold_ms,
                           const std::function<void(int)>& change) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ == 0) {
    int handle = open(host_path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    if (handle < 0 || fcntl(handle, F_SETLKW, &lock) != 0) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    usleep(static_cast<useconds_t>(hold_ms) * 1000);
    change(handle);
    // Exiting drops the lock. _exit skips the exit handlers and stdio buffers inherited from the
    // test process.
    _exit(0);
  }
  // While this copy of the write end stayed open, the read below would hang if the child exited
  // without reporting.
  close(ready[1]);
  char byte;
  const bool locked = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!locked) throw std::runtime_error("the other writer took no lock");
}

other_writer::~other_writer() { waitpid(child_, nullptr, 0); }
