#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/directory_cache.h"
#include "platform/code_page.h"
#include "platform/drive_map.h"
#include "platform/dos_names.h"
#include "platform/host_calls.h"

namespace {

enum class entry_kind { ordinary, folder, other };

entry_kind kind_of_status(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return entry_kind::ordinary;
  return S_ISDIR(status.st_mode) ? entry_kind::folder : entry_kind::other;
}

// Links count as what they lead to, walked from the folder as every path
// is, so that another user's link is never followed, nor its target looked
// at: it is no entry of the folder, and `refused` says why. The host may
// also leave the type unknown, and then only stat can tell.
entry_kind kind_of(int directory, const dirent64& entry, const std::string& host_dir,
                   dos_status& refused) {
  if (entry.d_type == DT_REG) return entry_kind::ordinary;
  if (entry.d_type == DT_DIR) return entry_kind::folder;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return entry_kind::other;
  walked_path walked;
  walked.folder = directory;
  walked.owns_folder = false;
  walked.folder_path = host_dir;
  const dos_status status = walk_on(entry.d_name, walked);
  if (status.is(dos_status::kind::refused)) refused = status;
  if (!status.ok() || !walked.found) return entry_kind::other;
  return kind_of_status(walked.status);
}

// A folder's entries a batch at a time, straight from the host: its
// handle stays open for the folders below it, which a DIR would close.
class entry_reader {
 public:
  explicit entry_reader(int handle) : handle_(handle) {}
  // The next entry; null at the end, or after a failure that status() says.
  const dirent64* next() {
    if (at_ == got_) {
      if (handle_ < 0) return nullptr;
      const ssize_t count = getdents64(handle_, batch_, sizeof batch_);
      if (count < 0) status_ = dos_status::io_error(host_error_text(errno));
      if (count <= 0) return nullptr;
      at_ = 0;
      got_ = static_cast<size_t>(count);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(batch_ + at_);
    at_ += entry->d_reclen;
    return entry;
  }
  const dos_status& status() const { return status_; }

 private:
  int handle_;
  alignas(dirent64) char batch_[32768];
  size_t at_ = 0;
  size_t got_ = 0;
  dos_status status_;
};

}  // namespace

// One listing per host directory for the whole run: the aliases stay the
// same however often a directory is searched. The names are kept in the
// order the host lists them; only a search needs an order.
directory_cache::key directory_cache::key_of(const std::string& host_dir,
                                             const dos_naming& naming) {
  return {host_dir, static_cast<int>(naming.layer) * 8 + naming.prefix};
}

const dos_listing& directory_cache::read(const std::string& host_dir, const dos_naming& naming,
                                         char drive_letter) {
  const key wanted = key_of(host_dir, naming);
  auto found = listings_.find(wanted);
  if (found != listings_.end()) return found->second;
  dos_listing& result = listings_[wanted];

  std::vector<dos_dir_entry>& entries = result.entries;
  std::vector<char>& text = result.text;
  // The folder walked a step at a time, as every path of a run is.
  int directory;
  bool caller_closes;
  result.status = folders_.open_to_list(host_dir, directory, caller_closes);
  entry_reader reader(directory);
  while (const dirent64* found_entry = reader.next()) {
    const std::string_view name = found_entry->d_name;
    if (name == "." || name == "..") continue;
    dos_dir_entry& entry = entries.emplace_back();
    entry.host_at = static_cast<uint32_t>(text.size());
    entry.host_size = static_cast<uint8_t>(name.size());
    dos_status refused;
    const entry_kind kind = kind_of(directory, *found_entry, host_dir, refused);
    if (!refused.ok())
      warn(warning_kind::not_listed, std::string("drive ") + drive_letter + ": \"" +
                                         host_name_text(name) + "\" in " +
                                         host_name_text(host_dir) + " is not listed: " +
                                         host_name_text(refused.message()));
    entry.ordinary = kind == entry_kind::ordinary;
    entry.folder = kind == entry_kind::folder;
    entry.hidden = name[0] == '.';
    text.insert(text.end(), name.data(), name.data() + name.size() + 1);
  }
  if (!reader.status().ok()) result.status = reader.status();
  if (caller_closes) ::close(directory);

  std::vector<std::string_view> host_names;
  host_names.reserve(entries.size());
  for (const dos_dir_entry& entry : entries) host_names.push_back(result.host_name(entry));
  std::vector<naming_note> notes;
  const std::vector<short_name> dos_names = assign_layer_names(host_names, page_, naming, notes);
  for (const naming_note& note : notes)
    warn(warning_kind::unnamed, std::string("drive ") + drive_letter + ": \"" +
                                    host_name_text(host_names[note.index]) + "\" in " +
                                    host_name_text(host_dir) + ": " + note.why);
  // Room for the DOS names behind the host names, and a search order.
  text.reserve(text.size() + entries.size() * 13);
  result.searchable.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    dos_dir_entry& entry = entries[i];
    const std::string_view dos_name = dos_names[i].view();
    entry.dos_at = static_cast<uint32_t>(text.size());
    entry.dos_size = static_cast<uint8_t>(dos_name.size());
    // The views of host_names went with the text's old room.
    entry.aliased = dos_name.find('~') != std::string_view::npos &&
                    !equal_but_for_ascii_case(result.host_name(entry), dos_name);
    text.insert(text.end(), dos_name.begin(), dos_name.end());
    text.push_back('\0');
    // Its index line would be two: it is no entry a search or a listing
    // gives.
    if (dos_name.find_first_of("\r\n") != std::string_view::npos && !entry.hidden &&
        (entry.ordinary || entry.folder)) {
      warn(warning_kind::unnamed, std::string("drive ") + drive_letter + ": \"" +
                                      host_name_text(result.host_name(entry)) + "\" in " +
                                      host_name_text(host_dir) +
                                      " is not listed: its DOS name would hold a line end");
      entry.ordinary = entry.folder = false;
    }
    if (entry.ordinary && !entry.hidden && entry.dos_size != 0)
      result.searchable.push_back(static_cast<uint32_t>(i));
    if ((entry.ordinary || entry.folder) && !entry.hidden && entry.dos_size == 0)
      ++result.unnamed;
  }
  return result;
}

void directory_cache::warn(warning_kind kind, std::string text) {
  if (of_kind_.keep(static_cast<int>(kind))) naming_warnings_.push_back(std::move(text));
}

const dos_listing* directory_cache::listed(const std::string& host_dir,
                                           const dos_naming& naming) const {
  auto found = listings_.find(key_of(host_dir, naming));
  return found == listings_.end() ? nullptr : &found->second;
}

void directory_cache::forget_parent_of(const std::string& host_path) {
  const std::string folder = parent_of(host_path);
  std::erase_if(listings_, [&folder](const auto& listing) { return listing.first.first == folder; });
}
