#pragma once

// DOS paths and names as text: no host involved.

#include <string>
#include <vector>

class dos_code_page;

constexpr int dos_max_path = 259;  // characters of a full path

struct dos_path_parts {
  std::string drive;      // "C:" or empty
  std::string directory;  // through the last separator, or empty
  std::string base_name;
  std::string extension;  // from the last dot, dot included, or empty
};

void split_path(const char* path, dos_path_parts& parts);
std::string join_path(const dos_path_parts& parts);
// The folder part of a full path ("C:\A" of "C:\A\B.TXT", "C:\" of
// "C:\B.TXT").
std::string folder_of(const std::string& full_path);

// A byte below 0x20, or 0x7F: only a name can bring one into text.
inline bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

// A base of 1 to 8 bytes, and an extension of 1 to 3 after one dot; no
// space, control byte or " * + , / : ; < = > ? [ \ ] |.
bool is_valid_dos_name(const std::string& dos_name);
// The DOS name of every host name of one directory, in the same order:
// each name in the code page, upper-cased, where that is a valid name that
// is not a device and the first of its kind; else an alias made from the
// name alone ("LONG~K5H.HTM"), stepped on only past a name already taken.
// A hidden name (a leading ".") gets none.
std::vector<std::string> assign_dos_names(
    const std::vector<std::string>& host_names, const dos_code_page& page);
// Field-wise DOS wildcard match of a name pattern ("*.*", "NEW?.ZIP").
bool dos_wildcard_match(const char* pattern, const char* dos_name,
                        const dos_code_page& page);
