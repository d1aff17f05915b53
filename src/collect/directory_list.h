#pragma once

// What the directory list shows for each directory number: line i for
// number i + 1, set by the scan of each entry and appended by the offline
// phase.

#include <string>
#include <vector>

class directory_list {
 public:
  void set(int number, const std::string& text) {
    if (static_cast<int>(lines_.size()) < number) lines_.resize(static_cast<size_t>(number));
    lines_[static_cast<size_t>(number - 1)] = text;
  }
  // The number the appended line gets.
  int append(const std::string& text) {
    lines_.push_back(text);
    return static_cast<int>(lines_.size());
  }
  const std::string& line(int number) const { return lines_[static_cast<size_t>(number - 1)]; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};
