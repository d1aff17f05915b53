#pragma once

#include "run_state.h"

void build_tab_table(run_state& run);
void write_tabs_file(run_state& run, const char* file_name);
