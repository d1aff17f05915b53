#pragma once

#include <array>
#include <cstdint>

#include "collect/file_table.h"
#include "platform/dos.h"
#include "report.h"

// For each of "0" to "9" and "A" to "Z", the line of the sorted name index
// (from 1) where names from that character on begin.
using tab_table = std::array<uint16_t, 36>;
tab_table build_tab_table(const file_table& table);
void write_tabs_file(const tab_table& tabs, const char* file_name, dos_outputs& outputs,
                     run_report& report);
