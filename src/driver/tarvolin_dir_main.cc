#include <string>

#include "driver/tarvolin_dir.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  open_standard_handles();
  dos_drive_map drives;
  std::string problem;
  if (!read_drive_map(drives, problem)) {
    write_plain_error("tarvolin-dir: " + problem + "\n");
    return 1;
  }
  std::unique_ptr<dos_system> dos = start_dos(drives);
  return run_tarvolin_dir(*dos, argc, argv);
}
