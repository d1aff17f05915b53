#pragma once

#include <memory>

#include "run_state.h"

// Creates an output file, reporting a failure; null then. A failure here or
// in finishing the file sets run.output_failed.
std::unique_ptr<dos_output_file> create_output_file(run_state& run,
                                                    const char* file_name,
                                                    dos_file_mode mode);

// Completes an output file, reporting a failure.
void finish_output_file(run_state& run, const char* file_name,
                        dos_output_file& file);
