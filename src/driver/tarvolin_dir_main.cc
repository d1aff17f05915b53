/*
 * Reads the drive map and runs the listing on it; a map that cannot be read gives status 1.
 */
#include "driver/tarvolin_dir.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  open_standard_handles();
  dos_drive_map drives;
  if (dos_status read = read_drive_map(drives); !read.ok()) {
    write_plain_error("tarvolin-dir: " + read.message() + "\n");
    return 1;
  }
  dos_services dos(drives);
  return run_tarvolin_dir(dos, argc, argv);
}
