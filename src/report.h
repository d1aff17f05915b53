#pragma once

#include "run_state.h"

// Reports something the run could not do, on a line of its own, and marks
// the run incomplete so that it ends with status 2.
void report_problem(run_state& run, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Keeps a likely mistake in line `line` of the configuration file for the
// dry run's list; it changes nothing in the run.
void note_config_warning(run_state& run, int line, const std::string& text);
