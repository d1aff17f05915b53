#pragma once

#include "collect/directory_list.h"
#include "collect/file_table.h"
#include "config/config.h"
#include "platform/dos.h"
#include "report.h"

// True when the text holds "?" or "*".
bool has_wildcard(const char* text);

// Collects the files of entry `number` of the configuration into the
// table, by directory search or list file, and sets its line of the
// directory list; `found` is how many records it appended. Warnings go to
// the report. Fails with why the entry may have more files than it gave (a
// missing drive, a list file that cannot be opened, a folder that cannot be
// read, a full table). A folder that does not exist is no failure: its
// files are offline.
dos_status scan_directory(const configuration& config, int number, const dos_drives& drives,
                          dos_search& search, dos_inputs& inputs, file_table& table,
                          directory_list& list, run_report& report, int& found);
