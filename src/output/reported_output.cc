/*
 * Turns a failed create or close of an output into a problem text and a failed-output mark in the
 * run's report.
 */
#include "output/reported_output.h"

std::unique_ptr<dos_output_file> create_output_file(dos_outputs& outputs, const char* file_name,
                                                    dos_file_mode mode, run_report& report) {
  std::unique_ptr<dos_output_file> file;
  if (dos_status created = outputs.create(file_name, mode, file); !created.ok()) {
    report.problem("Cannot write %s: %s", file_name, created.message().c_str());
    report.output_failed();
  }
  return file;
}

void finish_output_file(const char* file_name, dos_output_file& file, run_report& report) {
  // The writers do not check their write calls, so the close is where a failed write can still be
  // reported.
  if (dos_status closed = file.close(); !closed.ok()) {
    report.problem("Cannot write %s: %s", file_name, closed.message().c_str());
    report.output_failed();
  }
}
