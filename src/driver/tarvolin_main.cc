#include <string>

#include "driver/run.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  open_standard_handles();
  dos_drive_map drives;
  std::string problem;
  const bool drives_usable = read_drive_map(drives, problem);
  std::unique_ptr<dos_system> dos = start_dos(drives);
  if (!drives_usable) {
    dos->print("%s\n", problem.c_str());
    return 1;
  }
  dos->stop_cleanly_on_signals();
  return run_tarvolin(*dos, argc, argv);
}
