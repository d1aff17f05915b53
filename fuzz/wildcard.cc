// The first byte picks the code page; the rest, cut at NUL bytes, is a
// pattern and host names. Matching ignores case through the code page,
// "*.*" matches every name and a valid DOS name matches itself. The DOS
// names of a folder are valid names of the code page, unique, the same
// whatever order the host lists them in; and one more name changes no
// other name but those whose name it took, or whose name a name it moved
// took.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_drive.h"

namespace {

std::string upper(const std::string& text, const dos_code_page& page) {
  std::string result = text;
  for (char& c : result) c = page.upper(c);
  return result;
}

bool is_name_of_page(const std::string& dos_name, const dos_code_page& page) {
  for (char c : dos_name) {
    if (page.character_of(static_cast<unsigned char>(c)) == 0) return false;
  }
  return is_valid_dos_name(dos_name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int numbers[] = {437, 850, 852, 866};
  dos_code_page page;
  FUZZ_CHECK(page.load(numbers[data[0] % 4]).ok());
  const std::string text = input_text(data + 1, size - 1);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string pattern = pieces[0];
  for (const std::string& name : pieces) {
    const bool match = dos_wildcard_match(pattern.c_str(), name.c_str(), page);
    FUZZ_CHECK(match == dos_wildcard_match(upper(pattern, page).c_str(),
                                           upper(name, page).c_str(), page));
    FUZZ_CHECK(dos_wildcard_match("*.*", name.c_str(), page));
    if (is_valid_dos_name(name))
      FUZZ_CHECK(dos_wildcard_match(name.c_str(), name.c_str(), page));
  }

  // A folder holds each name once, and never an empty one; the last piece
  // is the name added to it.
  if (pieces.size() < 3) return 0;
  const std::string added = pieces.back();
  std::set<std::string> unique(pieces.begin() + 1, pieces.end() - 1);
  unique.erase("");
  if (added.empty() || unique.count(added) != 0) return 0;
  const std::vector<std::string> host_names(unique.begin(), unique.end());

  const std::vector<std::string> dos_names = assign_dos_names(host_names, page);
  FUZZ_CHECK(dos_names.size() == host_names.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < dos_names.size(); ++i) {
    const std::string& dos_name = dos_names[i];
    // A hidden name takes none.
    FUZZ_CHECK(dos_name.empty() == (host_names[i][0] == '.'));
    if (dos_name.empty()) continue;
    FUZZ_CHECK(is_name_of_page(dos_name, page));
    FUZZ_CHECK(seen.insert(dos_name).second);
    dos_wildcard_match(pattern.c_str(), dos_name.c_str(), page);
  }

  std::vector<std::string> reversed(host_names.rbegin(), host_names.rend());
  const std::vector<std::string> again = assign_dos_names(reversed, page);
  for (size_t i = 0; i < host_names.size(); ++i)
    FUZZ_CHECK(again[host_names.size() - 1 - i] == dos_names[i]);

  std::vector<std::string> more = host_names;
  more.push_back(added);
  const std::vector<std::string> after = assign_dos_names(more, page);
  // Who holds each DOS name now, and which names moved.
  std::map<std::string, size_t> holder;
  for (size_t i = 0; i < after.size(); ++i) holder[after[i]] = i;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (after[i] == dos_names[i]) continue;
    const auto taken_by = holder.find(dos_names[i]);
    FUZZ_CHECK(taken_by != holder.end());
    const size_t j = taken_by->second;
    FUZZ_CHECK(j == host_names.size() || after[j] != dos_names[j]);
  }
  return 0;
}
