#include <sys/stat.h>

#include <algorithm>

#include "platform/directory_cache.h"
#include "platform/drives.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "platform/host_calls.h"

namespace {

// Not by its exact bytes: by the first host name in byte order whose DOS
// form is whole and equals the step upper-cased, else by its alias.
const dos_dir_entry* find_step(const dos_listing& listing, const std::string& step,
                               const dos_code_page& page, const dos_naming& naming) {
  const std::string wanted = upper_case_in(step, page);
  const dos_dir_entry* first = nullptr;
  // Another layer finds a step by the names it shows alone.
  if (naming.layer == dos_layer::tarvolin) {
    for (const dos_dir_entry& entry : listing.entries) {
      if (first != nullptr && listing.host_name(entry) >= listing.host_name(*first)) continue;
      const dos_form form = dos_form_of(listing.host_name(entry), page);
      if (!form.lossy && form.text == wanted) first = &entry;
    }
  }
  if (first != nullptr) return first;
  for (const dos_dir_entry& entry : listing.entries) {
    if (listing.dos_name(entry) == wanted) return &entry;
  }
  return nullptr;
}

// By its exact bytes: in the folder's listing when it was read whole
// already, else from the host, walked as every path is into `walked`,
// which needs no listing.
bool has_exact_name(const dos_listing* listed, walked_folders& folders,
                    const std::string& folder, const std::string& step, walked_path& walked) {
  if (listed != nullptr && listed->status.ok())
    return std::any_of(listed->entries.begin(), listed->entries.end(),
                       [&](const dos_dir_entry& entry) { return listed->host_name(entry) == step; });
  return folders.walk(host_child(folder, step), walked).ok() && walked.found;
}

}  // namespace

// A step given by its exact bytes needs no listing, so a folder that may be
// searched but not read (mode 0711) still leads to the names given exactly.
dos_status dos_drives::host_path(const std::string& full, std::string& host) {
  return host_path(full, host, nullptr);
}

// `last`, when given, gets the last step walked when finding it by its
// exact bytes walked it already; else it is left unwalked.
dos_status dos_drives::host_path(const std::string& full, std::string& host, walked_path* last) {
  const drive& disk = drives_[full[0] - 'A'];
  if (!disk.exists) return missing_drive(full[0] - 'A');
  dos_status unlisted;
  std::string path = disk.host_root;
  std::string dos_folder = full.substr(0, 3);  // "X:\", then each step walked
  const std::vector<std::string> steps = path_steps(full.substr(3), "\\");
  for (const std::string& step : steps) {
    const std::string folder_shown = dos_folder;
    dos_folder += (dos_folder.size() > 3 ? "\\" : "") + step;
    walked_path here;
    walked_path& walked = last != nullptr && &step == &steps.back() ? *last : here;
    if (has_exact_name(listings_.listed(path, disk.naming), folders_, path, step, walked)) {
      path = host_child(path, step);
      continue;
    }
    walked.clear();
    const dos_listing& folder = listings_.read(path, disk.naming, full[0]);
    // Unlisted, a folder's steps can only be taken by their exact names.
    if (unlisted.ok() && !folder.status.ok() && !folder.status.is(dos_status::kind::not_found))
      unlisted = dos_status::io_error(unreadable_folder_text(folder_shown, folder.status.message()));
    // A step not found keeps its text: a created file gets that name.
    const dos_dir_entry* entry = find_step(folder, step, page_, disk.naming);
    path = host_child(path, entry ? std::string(folder.host_name(*entry)) : page_.to_utf8(step));
  }
  host = path;
  return unlisted;
}

dos_status dos_drives::resolve(const char* path, std::string& host) {
  return resolve(path, host, nullptr);
}

dos_status dos_drives::resolve(const char* path, std::string& host, walked_path* last) {
  std::string full;
  dos_status status = full_path(path, full);
  if (status.ok()) status = host_path(full, host, last);
  return status.is(dos_status::kind::io_error) ? dos_status() : status;
}

dos_status dos_drives::resolve_walked(const char* path, std::string& host, walked_path& walked) {
  if (dos_status status = resolve(path, host, &walked); !status.ok()) return status;
  return walked.folder >= 0 ? dos_status() : folders_.walk(host, walked);
}
