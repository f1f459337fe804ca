// Failures of platform operations (files, memo capacity), carried to the application's default
// error report with the message that it shows.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace gbbig {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kMemoCapacityError = "Text exceeds memo capacity";
std::string CannotCreateFile(std::string_view name);  // "Cannot create file NAME"
std::string CannotOpenFile(std::string_view name);    // "Cannot open file NAME"

// The text the default error report shows: the message with a full stop added unless its last
// character is a full stop or sorts below it (so "Cannot create file " gets none).
std::string ErrorReportText(std::string_view message);

}  // namespace gbbig
