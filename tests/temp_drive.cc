/*
 * Builds a scratch folder under the host's temporary directory, with the drive's root and the
 * console capture file side by side, so the capture never shows up among the drive's own files.
 * The file helpers go straight to the host through paths relative to that root. The services start
 * once, on the first dos() or first_line() call, and last until destruction; console_output()
 * reads the capture without starting them.
 */
#include "temp_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

temp_drive::temp_drive(char letter) : letter_(letter) {
  // With no link in it, as getcwd would give it.
  std::string pattern = (fs::canonical(fs::temp_directory_path()) / "tarvolin-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so afterwards it holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  std::string base = pattern;
  // Open to others, for tests that run as another user.
  chmod(base.c_str(), 0755);
  root_ = base + "/drive";
  fs::create_directory(root_);
  console_path_ = base + "/console";
  // Slots count from 'A', so 'T' fills slot 19; the letter must be upper case.
  map_.host_root[letter - 'A'] = root_;
  map_.host_working_dir = root_;
}

temp_drive::~temp_drive() {
  // The services were given the console handle, so they go before it is closed.
  dos_.reset();
  if (console_handle_ >= 0) close(console_handle_);
  std::error_code ignored;
  fs::path base = fs::path(root_).parent_path();
  // Tests may leave read-only entries behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(base, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // permissions() follows links, so changing one would alter its target, perhaps outside the
    // drive.
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all,
                      fs::perm_options::add, ignored);
  }
  fs::remove_all(base, ignored);
}

std::string temp_drive::host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void temp_drive::make_dir(const std::string& relative) {
  fs::create_directories(host(relative));
}

void temp_drive::write_file(const std::string& relative,
                            const std::string& bytes) {
  fs::path path = host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string temp_drive::read_file(const std::string& relative) const {
  return read_host_file(host(relative));
}

bool temp_drive::exists(const std::string& relative) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(host(relative), ignored));
}

std::vector<std::string> temp_drive::hidden_files() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') found.push_back(name);
  }
  return found;
}

dos_services& temp_drive::dos() {
  if (!dos_) {
    console_handle_ =
        open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dos_ = std::make_unique<dos_services>(map_, console_handle_);
  }
  return *dos_;
}

// The capture file is no terminal, so the console holds its text until
// flushed.
std::string temp_drive::first_line(const std::string& dos_path) {
  std::unique_ptr<dos_text_reader> file;
  if (!dos().inputs.open_text_read(dos_path.c_str(), file).ok()) return "(cannot open)";
  char line[64];
  file->read_line(line, 63);
  return line;
}

std::string temp_drive::console_output() const {
  if (dos_) dos_->console.flush();
  return read_host_file(console_path_);
}

std::string as_unprivileged_user(const std::function<std::string()>& work) {
  if (geteuid() != 0) return work();
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe");
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    constexpr id_t nobody = 65534;
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(127);
    const std::string result = work();
    if (write(channel[1], result.data(), result.size()) < 0) _exit(127);
    // _exit skips the exit handlers and static destructors inherited from the parent, which should
    // run only there.
    _exit(0);
  }
  // While the parent still held a write end, read would never report the end of the data.
  close(channel[1]);
  std::string result;
  char buffer[4096];
  // Drained before waitpid: a child whose result overfills the pipe blocks in write until someone
  // reads.
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed)";
  return result;
}
