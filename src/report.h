#pragma once

#include "run_state.h"

// Reports something the run could not do, on a line of its own, and marks
// the run incomplete so that it ends with status 2.
void report_problem(run_state& run, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
