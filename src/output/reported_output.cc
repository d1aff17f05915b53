#include "output/reported_output.h"

#include "report.h"

std::unique_ptr<dos_output_file> create_output_file(run_state& run,
                                                    const char* file_name,
                                                    dos_file_mode mode) {
  std::string reason;
  std::unique_ptr<dos_output_file> file =
      run.dos.create_output(file_name, mode, reason);
  if (!file) {
    report_problem(run, "Cannot write %s: %s", file_name, reason.c_str());
    run.output_failed = true;
  }
  return file;
}

void finish_output_file(run_state& run, const char* file_name,
                        dos_output_file& file) {
  std::string reason;
  if (!file.close(reason)) {
    report_problem(run, "Cannot write %s: %s", file_name, reason.c_str());
    run.output_failed = true;
  }
}
