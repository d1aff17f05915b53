/*
 * Starts a run on the configured drives. The services are built before the map's status is
 * checked, since its message is printed through their console.
 */
#include "driver/run.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  open_standard_handles();
  dos_drive_map drives;
  const dos_status drives_read = read_drive_map(drives);
  dos_services dos(drives);
  if (!drives_read.ok()) {
    dos.console.print("%s\n", drives_read.message().c_str());
    return 1;
  }
  dos.process.stop_cleanly_on_signals();
  return run_tarvolin(dos, argc, argv);
}
