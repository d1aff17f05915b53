#pragma once

// The values a run's phases read and change, around a test drive's
// services, so that a test runs one phase on its own.

#include "collect/directory_list.h"
#include "collect/file_table.h"
#include "config/config.h"
#include "platform/dos.h"
#include "report.h"

struct phase_values {
  explicit phase_values(dos_services& services) : dos(services), report(services.console) {}

  dos_services& dos;
  configuration config;
  file_table table;
  directory_list list;
  run_report report;
};
