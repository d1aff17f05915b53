// The host handle every open file holds, closed by its owner alone.

#include <cerrno>

#include "platform/files.h"
#include "platform/host_calls.h"

dos_open_handle::~dos_open_handle() { close_handle(); }

int dos_open_handle::close_handle() {
  if (handle_ < 0) return 0;
  const int result = host_calls.close(handle_);
  handle_ = -1;
  return result == 0 ? 0 : errno;
}
