#pragma once

// What every call that can fail returns: whether it did what it was asked,
// and when not, the kind of failure and why, for the user.

#include <string>
#include <utility>

class dos_status {
 public:
  enum class kind {
    ok,
    not_found,  // no such file or folder
    refused,    // there, but the run may not use it that way
    invalid,    // a setting, argument, path or text that does not read
    busy,       // another program holds it
    io_error,   // the host failed
  };

  dos_status() = default;
  static dos_status not_found(std::string why) { return {kind::not_found, std::move(why)}; }
  static dos_status refused(std::string why) { return {kind::refused, std::move(why)}; }
  static dos_status invalid(std::string why) { return {kind::invalid, std::move(why)}; }
  static dos_status busy(std::string why) { return {kind::busy, std::move(why)}; }
  static dos_status io_error(std::string why) { return {kind::io_error, std::move(why)}; }

  bool ok() const { return kind_ == kind::ok; }
  bool is(kind which) const { return kind_ == which; }
  // Empty when ok.
  const std::string& message() const { return message_; }

 private:
  dos_status(kind which, std::string why) : kind_(which), message_(std::move(why)) {}

  kind kind_ = kind::ok;
  std::string message_;
};
