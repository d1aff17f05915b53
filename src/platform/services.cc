// The services of one run, built and wired together.

#include "platform/directory_cache.h"
#include "platform/dos.h"
#include "platform/host_calls.h"

namespace {

// A map made by hand gets 437; names stay ASCII on a host that cannot
// convert it.
dos_code_page page_of(const dos_drive_map& map) {
  dos_code_page page = map.code_page;
  if (page.number() == 0) page.load(437);
  return page;
}

}  // namespace

dos_services::dos_services(const dos_drive_map& map, int console_handle)
    : code_page(page_of(map)),
      folders(map.folders ? map.folders : std::make_shared<walked_folders>()),
      listings(std::make_unique<directory_cache>(code_page, *folders)),
      console(console_handle, code_page),
      drives(map, code_page, *listings, *folders),
      search(drives, *listings, code_page),
      inputs(drives, code_page),
      outputs(drives, inputs, *listings),
      run_lock(drives),
      process(console) {}

dos_services::~dos_services() = default;
