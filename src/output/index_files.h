#pragma once

#include <cstddef>

#include "collect/directory_list.h"
#include "collect/file_table.h"
#include "platform/dos.h"
#include "report.h"

// Each writer reports a file it could not complete; the run goes on.
void write_name_index(const file_table& table, const char* file_name, dos_outputs& outputs,
                      run_report& report);
void write_dirlist(const directory_list& list, const char* file_name, dos_outputs& outputs,
                   run_report& report);

// One name index line as the file holds it, the bytes a text write of
// "%-12s%4d\n" gives (each LF as CR LF), into `line` with room for
// index_line_max bytes; returns its length.
constexpr size_t index_line_max = 48;
size_t format_index_line(const file_record& record, char* line);
