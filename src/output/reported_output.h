#pragma once

// An output opened and completed with its failure reported.

#include <memory>

#include "platform/dos.h"
#include "report.h"

// Creates an output file, reporting a failure; null then. A failure here or
// in finishing the file is an output that failed.
std::unique_ptr<dos_output_file> create_output_file(dos_outputs& outputs, const char* file_name,
                                                    dos_file_mode mode, run_report& report);

// Completes an output file, reporting a failure.
void finish_output_file(const char* file_name, dos_output_file& file, run_report& report);
