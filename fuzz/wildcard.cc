// Any bytes as a pattern and host names, cut at NUL bytes: matching
// ignores ASCII case, "*.*" matches every name and a valid DOS name
// matches itself; the DOS names of a directory are at most 12 bytes, valid
// names upper-cased but for the later of names alike but for case, every
// DOS name unique, and the same whatever order the host lists the names in.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fuzz_drive.h"

namespace {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = input_text(data, size);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string pattern = pieces[0];
  // A directory holds each name once, and never an empty one.
  std::set<std::string> unique(pieces.begin() + 1, pieces.end());
  unique.erase("");
  const std::vector<std::string> host_names(unique.begin(), unique.end());

  for (const std::string& name : pieces) {
    const bool match = dos_wildcard_match(pattern.c_str(), name.c_str());
    FUZZ_CHECK(match == dos_wildcard_match(upper(pattern).c_str(),
                                           upper(name).c_str()));
    FUZZ_CHECK(dos_wildcard_match("*.*", name.c_str()));
    if (is_valid_dos_name(name))
      FUZZ_CHECK(dos_wildcard_match(name.c_str(), name.c_str()));
  }

  // host_names is in byte order. A valid name keeps its upper-case form
  // unless one before it has that form; every DOS name is unique.
  const std::vector<std::string> dos_names = assign_dos_names(host_names);
  FUZZ_CHECK(dos_names.size() == host_names.size());
  std::set<std::string> upper_forms;
  std::set<std::string> seen;
  for (size_t i = 0; i < host_names.size(); ++i) {
    const std::string& dos_name = dos_names[i];
    FUZZ_CHECK(!dos_name.empty() && dos_name.size() <= 12);
    FUZZ_CHECK(is_valid_dos_name(dos_name));
    FUZZ_CHECK(seen.insert(dos_name).second);
    if (is_valid_dos_name(host_names[i]) &&
        upper_forms.insert(upper(host_names[i])).second) {
      FUZZ_CHECK(dos_name == upper(host_names[i]));
    } else {
      FUZZ_CHECK(dos_name.find('~') != std::string::npos);
    }
    dos_wildcard_match(pattern.c_str(), dos_name.c_str());
  }

  std::vector<std::string> reversed(host_names.rbegin(), host_names.rend());
  const std::vector<std::string> again = assign_dos_names(reversed);
  for (size_t i = 0; i < host_names.size(); ++i)
    FUZZ_CHECK(again[host_names.size() - 1 - i] == dos_names[i]);
  return 0;
}
