#include "fuzz_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string drive_base;

void remove_drive() {
  std::error_code ignored;
  fs::remove_all(drive_base, ignored);
}

}  // namespace

fuzz_drive& fuzz_drive::get() {
  static fuzz_drive drive;
  return drive;
}

fuzz_drive::fuzz_drive() {
  std::string pattern =
      (fs::temp_directory_path() / "tarvolin-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  base_ = pattern;
  root_ = base_ + "/drive";
  fs::create_directory(root_);
  drive_base = base_;
  std::atexit(remove_drive);
  console_handle_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
  map_.host_root['T' - 'A'] = root_;
  map_.host_working_dir = root_;
}

std::string fuzz_drive::host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void fuzz_drive::make_dir(const std::string& relative) {
  fs::create_directories(host(relative));
}

void fuzz_drive::write_file(const std::string& relative,
                            const std::string& bytes) {
  fs::path path = host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fuzz_drive::read_file(const std::string& relative) const {
  std::ifstream in(host(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::unique_ptr<dos_system> fuzz_drive::start() {
  return start_dos(map_, console_handle_);
}

void fuzz_check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
