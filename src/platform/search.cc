// Directory search and folder listings, served from the listings a run
// keeps.

#include "platform/search.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/directory_cache.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/names.h"

dos_search::dos_search(dos_drives& drives, directory_cache& listings, const dos_code_page& page)
    : drives_(drives), listings_(listings), page_(page) {}

const std::vector<std::string>& dos_search::naming_warnings() const {
  return listings_.naming_warnings();
}

int64_t dos_search::naming_warnings_not_kept() const { return listings_.warnings_not_kept(); }

namespace {

// Puts `order` in byte order of the DOS names of the entries it indexes.
void sort_by_dos_name(std::vector<uint32_t>& order, const dos_listing& listing) {
  std::sort(order.begin(), order.end(), [&listing](uint32_t a, uint32_t b) {
    return listing.dos_name(listing.entries[a]) < listing.dos_name(listing.entries[b]);
  });
}

}  // namespace

bool dos_search::find_first(const char* spec, dos_find& find) { return find_first(spec, find, 0); }

// A folder's search order is made only where it decides which files are
// kept: 1.8 M fewer instructions and 0.5% less CPU time for a full run
// (bench/results.md).
bool dos_search::find_first(const char* spec, dos_find& find, size_t room) {
  find = dos_find();
  std::string full;
  find.status_ = drives_.full_path(spec, full);
  if (!find.status_.ok()) return false;
  const std::string directory = folder_of(full);
  const dos_wildcard pattern(full.c_str() + full.rfind('\\') + 1, page_);
  std::string host_dir;
  const dos_status way = drives_.host_path(directory, host_dir);
  if (way.is(dos_status::kind::invalid)) {
    find.status_ = way;
    return false;
  }
  const dos_naming& naming = drives_.naming(full[0]);
  const dos_listing& found = listings_.read(host_dir, naming, full[0]);
  if (found.status.is(dos_status::kind::not_found))
    // The folder may be there under a name that an unlisted folder hid.
    find.status_ = way.ok() ? found.status : way;
  else if (!found.status.ok())
    find.status_ = dos_status::io_error(unreadable_folder_text(directory, found.status.message()));
  else if (found.unnamed > 0)
    find.status_ = dos_status::io_error(
        std::to_string(found.unnamed) + " names in " + directory +
        " got no DOS name, since every alias code of their stem is taken: they cannot be found");
  find.listing_ = &found;
  find.matches_.reserve(found.searchable.size());
  for (uint32_t index : found.searchable) {
    if (!pattern.matches(found.dos_name(found.entries[index]).data())) continue;
    find.matches_.push_back(index);
    if (found.entries[index].aliased && !naming.chosen) ++default_aliases_found_;
  }
  if (find.matches_.size() > room) sort_by_dos_name(find.matches_, found);
  return find_next(find);
}

// The listing ends each name with a NUL.
bool dos_search::find_next(dos_find& find) {
  // At the end `name_` keeps the last match; only the result tells that there is no more.
  if (find.next_ >= find.matches_.size()) return false;
  const dos_listing& listing = *find.listing_;
  find.name_ = listing.dos_name(listing.entries[find.matches_[find.next_++]]).data();
  return true;
}

// A path that names a folder lists it whole; any other path is a folder
// and a pattern, as a directory search takes it.
dos_status dos_search::list_folder(const char* spec, std::vector<dos_folder_entry>& entries) {
  std::string full;
  if (dos_status status = drives_.full_path(spec, full); !status.ok()) return status;
  std::string host;
  if (dos_status status = drives_.host_path(full, host); status.is(dos_status::kind::invalid))
    return status;
  std::string folder = full;
  std::string pattern = "*.*";
  struct stat status;
  // A pattern or a plain file ends up here: C:\FILES\A.TXT becomes the folder C:\FILES and the
  // pattern A.TXT. `host` is then walked anew, since the listing and the host paths below start
  // from the folder.
  if (stat(host.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    folder = folder_of(full);
    pattern = full.substr(full.rfind('\\') + 1);
    drives_.host_path(folder, host);
  }
  const dos_listing& found = listings_.read(host, drives_.naming(full[0]), full[0]);
  if (found.status.is(dos_status::kind::not_found))
    return dos_status::not_found("the folder " + folder + " does not exist");
  if (!found.status.ok())
    return dos_status::io_error(unreadable_folder_text(folder, found.status.message()));
  const dos_wildcard match(pattern.c_str(), page_);
  // Walks all entries and not `search_order`, which holds ordinary files only, because folders are
  // shown too.
  for (const dos_dir_entry& entry : found.entries) {
    // An entry with an empty DOS name cannot be reached by a run, so it is left out like the
    // hidden ones.
    if (entry.hidden || entry.dos_size == 0 || !(entry.ordinary || entry.folder))
      continue;
    if (!match.matches(found.dos_name(entry).data())) continue;
    const std::string host_name(found.host_name(entry));
    entries.push_back({std::string(found.dos_name(entry)), entry.folder, host_name,
                       host_child(host, host_name)});
  }
  const bool whole_folder = folder == full;
  // Entries are added to what the caller passed, so this test needs a vector that came in empty.
  // An empty folder listed whole is no failure; a name or pattern without a match is.
  if (entries.empty() && !whole_folder)
    return dos_status::not_found(pattern.find_first_of("?*") == std::string::npos
                                     ? "there is no such file or folder"
                                     : "nothing in " + folder + " matches " + pattern);
  std::sort(entries.begin(), entries.end(),
            [](const dos_folder_entry& a, const dos_folder_entry& b) {
              return a.dos_name < b.dos_name;
            });
  return {};
}
