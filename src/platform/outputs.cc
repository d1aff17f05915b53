// The outputs service: each output checked, created as a hidden file
// beside its target, held, and renamed over its target with the others.

#include "platform/outputs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/directory_cache.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/inputs.h"
#include "platform/names.h"
#include "platform/replacement.h"
#include "platform/stop_signals.h"

namespace {

// Leaves room for the "." and ".XXXXXX" of a hidden file's name.
constexpr size_t temp_base_max = 200;

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool names_wildcard(const std::string& host) {
  return host.find_first_of("?*", host.rfind('/') + 1) != std::string::npos;
}

// A pipe or a device is written straight, and never waited for: a pipe
// nobody reads fails at once, and one whose reader takes no byte for a
// while ends the write (write_all).
int open_straight(int folder, const std::string& name, int& handle) {
  handle = openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  return handle < 0 ? errno : 0;
}

// A hidden file beside the target, made anew (never one that is there),
// named ".NAME.XXXXXX".
int create_hidden_file(int folder, const std::string& target, std::string& name) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return -1;
    name = "." + target.substr(0, temp_base_max) + ".";
    for (unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
    const int handle = openat(folder, name.c_str(),
                              O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

dos_outputs::dos_outputs(dos_drives& drives, const dos_inputs& inputs,
                         directory_cache& listings)
    : drives_(drives), inputs_(inputs), listings_(listings) {}

dos_outputs::~dos_outputs() { discard_outputs(held_); }

// The folder of an output for the user: its DOS folder, unless a link led
// elsewhere.
std::string dos_outputs::shown_folder(const char* path, const std::string& host,
                                      const std::string& host_folder) const {
  std::string full;
  if (host_folder != parent_of(host) || !drives_.full_path(path, full).ok()) return host_folder;
  return folder_of(full);
}

void dos_outputs::hold() { holding_ = true; }

// A rename that failed is said with what the outputs are now: those
// renamed before it are new, it and those after it old.
std::vector<dos_status> dos_outputs::replace_held() {
  holding_ = false;
  std::vector<std::string> names;
  for (const dos_replacement& how : held_) names.push_back(how.shown_name);
  std::vector<dos_status> failures;
  std::string kept;
  for (const replace_problem& problem : rename_outputs(held_)) {
    if (problem.replaced) {
      failures.push_back(
          dos_status::io_error(unsynced_folder_text(problem.shown_name, problem.reason)));
      continue;
    }
    if (!problem.reason.empty())
      failures.push_back(
          dos_status::io_error("Cannot write " + problem.shown_name + ": " + problem.reason));
    kept += (kept.empty() ? "" : ", ") + problem.shown_name;
    std::erase(names, problem.shown_name);
  }
  if (!kept.empty()) {
    std::string replaced;
    for (const std::string& name : names) replaced += (replaced.empty() ? "" : ", ") + name;
    failures.push_back(dos_status::io_error("Replaced: " + (replaced.empty() ? "none" : replaced) +
                                            "; kept as they were: " + kept));
  }
  return failures;
}

void dos_outputs::discard_held() {
  holding_ = false;
  discard_outputs(held_);
}

// Why an output may not be written at the walked place: a name with a
// wildcard, an input of the run, a link that appeared since the walk, a
// folder, a file without a write bit or one the user may not write, a
// folder that cannot be written. The write bits are tested by hand because
// root passes every permission check, and DOS refuses a read-only file to
// everyone.
dos_status dos_outputs::refusal(const char* path, const std::string& host,
                                const walked_path& place, const struct stat* existing) const {
  // DOS cannot create a name that holds a wildcard.
  if (names_wildcard(host)) return dos_status::invalid(host_error_text(EINVAL));
  if (existing != nullptr) {
    if (const std::string* input = inputs_.input_at(static_cast<uint64_t>(existing->st_dev),
                                                    static_cast<uint64_t>(existing->st_ino)))
      return dos_status::refused("it is the input file " + *input);
    if (S_ISLNK(existing->st_mode)) return host_failure(ELOOP);
    if (S_ISDIR(existing->st_mode)) return dos_status::refused(host_error_text(EISDIR));
    if ((existing->st_mode & 0222) == 0) return host_failure(EACCES);
    if (faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0)
      return host_failure(errno);
    // A device or a pipe is written straight, in place.
    if (!S_ISREG(existing->st_mode)) return {};
  }
  // A new name needs the folder's write right, for the hidden file and the
  // rename; the host's "Permission denied" alone would seem to be about
  // the file. Outputs side by side share the answer.
  const bool folder_passed =
      std::any_of(held_.begin(), held_.end(), [&](const dos_replacement& how) {
        return how.place->folder_path == place.folder_path;
      });
  if (!folder_passed && faccessat(place.folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return dos_status::refused("its folder " + shown_folder(path, host, place.folder_path) +
                               " cannot be written: " + host_error_text(errno));
  return {};
}

namespace {

// A device or a pipe cannot be replaced, only written.
dos_status open_straight_output(const walked_path& place, const struct stat& existing,
                                dos_file_mode mode, std::unique_ptr<dos_output_file>& file) {
  int handle;
  if (int error = open_straight(place.folder, place.name, handle))
    return error == ENXIO && S_ISFIFO(existing.st_mode)
               ? dos_status::refused("it is a pipe that no program reads")
               : host_failure(error);
  file = std::make_unique<dos_output_file>(handle, mode);
  return {};
}

}  // namespace

// A regular file is written to a hidden file beside its target, which is
// renamed over it once whole.
dos_status dos_outputs::open_replacing(const char* path, std::unique_ptr<walked_path> place,
                                       const struct stat* existing, dos_file_mode mode,
                                       std::unique_ptr<dos_output_file>& file) {
  auto how = std::make_unique<dos_replacement>();
  int handle;
  {
    // Named at once for a stop signal to remove.
    stop_signals_held held;
    handle = create_hidden_file(place->folder, place->name, how->temp_name);
    if (handle < 0) return host_failure(errno);
    how->temp_slot = hold_temp_name(place->folder, how->temp_name);
  }
  how->target_name = place->name;
  how->shown_name = path;
  how->permissions = existing != nullptr ? existing->st_mode & 0777 : 0666 & ~current_umask();
  how->directories = &listings_;
  if (holding_) how->held = &held_;
  how->place = std::move(place);
  forget_target(*how);
  file = std::make_unique<dos_output_file>(handle, mode, std::move(how));
  return {};
}

// A refused file is neither created nor changed. The path is walked a step
// at a time and the file made from its open folder, so that the links
// judged on the way are the links followed.
dos_status dos_outputs::create(const char* path, dos_file_mode mode,
                               std::unique_ptr<dos_output_file>& file) {
  return create_as(path, mode, writes_nothing_, file);
}

dos_status dos_outputs::create_always(const char* path, dos_file_mode mode,
                                      std::unique_ptr<dos_output_file>& file) {
  return create_as(path, mode, false, file);
}

dos_status dos_outputs::create_as(const char* path, dos_file_mode mode, bool writes_nothing,
                                  std::unique_ptr<dos_output_file>& file) {
  std::string host;
  auto place = std::make_unique<walked_path>();
  if (dos_status status = drives_.resolve_walked(path, host, *place); !status.ok()) return status;
  listings_.forget_parent_of(host);
  const bool exists = place->found;
  const struct stat status = place->status;
  const struct stat* existing = exists ? &status : nullptr;
  if (dos_status refused = refusal(path, host, *place, existing); !refused.ok()) return refused;
  // Checked as a run checks it, but neither made nor opened: even opening
  // a pipe would end its reader's input.
  if (writes_nothing) {
    file = std::make_unique<dos_output_file>(-1, mode);
    return {};
  }
  if (exists && !S_ISREG(status.st_mode)) return open_straight_output(*place, status, mode, file);
  return open_replacing(path, std::move(place), existing, mode, file);
}
