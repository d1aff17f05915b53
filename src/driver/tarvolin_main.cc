/*
 * Sets up handles, drives and signals, then passes the drive map's status on unchecked.
 */
#include "driver/run.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  open_standard_handles();
  dos_drive_map drives;
  const dos_status drives_read = read_drive_map(drives);
  dos_services dos(drives);
  dos.process.stop_cleanly_on_signals();
  return run_tarvolin(dos, drives_read, argc, argv);
}
