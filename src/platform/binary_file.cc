#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files.h"
#include "platform/host_calls.h"

dos_status dos_binary_file::length(int64_t& length) {
  struct stat status;
  if (fstat(handle_, &status) != 0) return dos_status::io_error(host_error_text(errno));
  length = status.st_size;
  return {};
}

namespace {

// pread until `size` bytes are read or the file ends; the count read, -1
// when the host fails.
long read_fully(int handle, int64_t offset, char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const off_t at = static_cast<off_t>(offset) + static_cast<off_t>(done);
    const ssize_t count = pread(handle, bytes + done, size - done, at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  return static_cast<long>(done);
}

}  // namespace

dos_status dos_binary_file::read_at(int64_t offset, void* data, size_t size, size_t& got) {
  const long done = read_fully(handle_, offset, static_cast<char*>(data), size);
  if (done < 0) return dos_status::io_error(host_error_text(errno));
  got = static_cast<size_t>(done);
  return {};
}

namespace {

// Where a store into a mapping goes on when its page is no longer in the
// file: another program shortened it.
// Volatile, so that it is set before the store it guards.
sigjmp_buf* volatile page_gone_return = nullptr;

// A fault outside a store is the program's own: it ends the run as it
// would have without the handler.
void on_page_gone(int /*signal_number*/) {
  if (page_gone_return == nullptr) {
    signal(SIGBUS, SIG_DFL);
    return;
  }
  siglongjmp(*page_gone_return, 1);
}

// Copies into a shared mapping of a file; false when a page of it was no
// longer in the file. The handler does not hold SIGBUS off, so the jump
// out of it needs no saved mask: no host call per store.
bool store_in_mapping(volatile char* to, const char* from, size_t size) {
  sigjmp_buf here;
  const bool page_gone = sigsetjmp(here, 0) != 0;
  if (!page_gone) {
    page_gone_return = &here;
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
  }
  page_gone_return = nullptr;
  return !page_gone;
}

std::string shortened_text(int64_t end) {
  return "another program shortened the file: it no longer reaches byte " +
         std::to_string(end);
}

}  // namespace

// Caught from the first store to the close, not around each store: a
// pass that changes hundreds of marks makes two host calls for it, not
// hundreds.
void dos_binary_file::catch_page_faults() {
  if (saved_page_fault_action_) return;
  struct sigaction action = {};
  action.sa_handler = on_page_gone;
  action.sa_flags = SA_NODEFER;
  saved_page_fault_action_ = std::make_unique<struct sigaction>();
  sigaction(SIGBUS, &action, saved_page_fault_action_.get());
}

void dos_binary_file::stop_catching_page_faults() {
  if (!saved_page_fault_action_) return;
  sigaction(SIGBUS, saved_page_fault_action_.get(), nullptr);
  saved_page_fault_action_.reset();
}

dos_binary_file::~dos_binary_file() {
  unmap();
  stop_catching_page_faults();
  if (owns_folder_ && folder_ >= 0) ::close(folder_);
}

// Through a shared mapping rather than pwrite: a store can only land in
// bytes the file has, so a file that another program shortens without a
// lock never grows back with a hole and a stray byte. One mapping serves
// the whole pass, made at the first store for the length the file has
// then; a page that has left the file since faults.
dos_status dos_binary_file::write_inside(int64_t offset, const void* data, size_t size) {
  if (writes_nothing_) return {};
  const int64_t end = offset + static_cast<int64_t>(size);
  if (end > mapped_size_) {
    if (dos_status status = map_whole(end); !status.ok()) return status;
  }
  release_pages_left(offset);
  catch_page_faults();
  if (!store_in_mapping(mapped_ + offset, static_cast<const char*>(data), size))
    return dos_status::io_error(shortened_text(end));
  return {};
}

// A store maps the whole folio of the page cache that holds it, so the
// pages of a pass over a large file would add up to the file's size: the
// stretch the stores have left is given back (its stores stay in the file)
// once they move on.
void dos_binary_file::release_pages_left(int64_t offset) {
  const int64_t stretch = offset / release_stretch;
  if (stretch == stored_stretch_) return;
  if (stored_stretch_ >= 0) {
    const int64_t first = stored_stretch_ * release_stretch;
    madvise(mapped_ + first, static_cast<size_t>(std::min(release_stretch, mapped_size_ - first)),
            MADV_DONTNEED);
  }
  stored_stretch_ = stretch;
}

// The file mapped whole as it is now, when it reaches `end`.
dos_status dos_binary_file::map_whole(int64_t end) {
  unmap();
  int64_t now;
  if (dos_status status = length(now); !status.ok()) return status;
  if (now < end) return dos_status::io_error(shortened_text(end));
  void* mapped = host_calls.map(nullptr, static_cast<size_t>(now), PROT_READ | PROT_WRITE,
                                MAP_SHARED, handle_, 0);
  if (mapped == MAP_FAILED) return dos_status::io_error(host_error_text(errno));
  mapped_ = static_cast<char*>(mapped);
  mapped_size_ = now;
  return {};
}

void dos_binary_file::unmap() {
  if (mapped_ != nullptr) munmap(mapped_, static_cast<size_t>(mapped_size_));
  mapped_ = nullptr;
  mapped_size_ = 0;
  stored_stretch_ = -1;
}

namespace {

struct flock region_lock(short type, int64_t offset, size_t size) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(size);
  return lock;
}

}  // namespace

// Polled rather than waited for in the host, so that the wait has a bound.
dos_status dos_binary_file::lock_region(int64_t offset, size_t size, int wait_ms) {
  constexpr int poll_ms = 10;
  struct flock lock = region_lock(F_WRLCK, offset, size);
  for (int waited = 0;; waited += poll_ms) {
    if (host_calls.lock(handle_, F_SETLK, &lock) == 0) return {};
    if (errno != EACCES && errno != EAGAIN && errno != EINTR)
      return dos_status::io_error(host_error_text(errno));
    if (waited >= wait_ms) return dos_status::busy("another program holds it");
    usleep(poll_ms * 1000);
  }
}

void dos_binary_file::unlock_region(int64_t offset, size_t size) {
  struct flock lock = region_lock(F_UNLCK, offset, size);
  host_calls.lock(handle_, F_SETLK, &lock);
}

dos_binary_file::dos_binary_file(int handle, int folder, bool owns_folder, std::string name,
                                 const struct stat& opened, bool writes_nothing)
    : dos_open_handle(handle),
      folder_(folder),
      owns_folder_(owns_folder),
      name_(std::move(name)),
      device_(static_cast<uint64_t>(opened.st_dev)),
      inode_(static_cast<uint64_t>(opened.st_ino)),
      writes_nothing_(writes_nothing) {}

// Asked before every mark: the identity alone, which the host gives at
// about half the cost of a whole stat of a file just written.
dos_status dos_binary_file::still_at_its_path() {
  struct statx at_path;
  if (statx(folder_, name_.c_str(), AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, STATX_INO,
            &at_path) == 0 &&
      makedev(at_path.stx_dev_major, at_path.stx_dev_minor) == device_ &&
      at_path.stx_ino == inode_)
    return {};
  return dos_status::not_found("another program replaced or removed the file");
}

// The close itself; earlier failures were reported by their calls.
dos_status dos_binary_file::close() {
  unmap();
  stop_catching_page_faults();
  const int error = close_handle();
  return error == 0 ? dos_status() : dos_status::io_error(host_error_text(error));
}
