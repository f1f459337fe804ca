// Failures of platform operations (files, folders, streams, memo capacity), carried to the
// application's default error report with the message that it shows.  Every text of such a
// failure is made here; a failure that a system call gave keeps its errno as the reason.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace gbbig {

// what() is the fixed message that the window shows.  The failed call's errno and, where a
// destination was left incomplete, the file that holds its whole new content travel with it for
// reports that say why (Explained).
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& message, int error = 0, std::string destination = {},
                         std::string keptCopy = {});

  int Error() const { return error_; }  // 0 when no system call gave a reason
  // The destination that a failed write was for, and the file that keeps its whole new content
  // (both empty when not known or not kept).
  const std::string& Destination() const { return destination_; }
  const std::string& KeptCopy() const { return keptCopy_; }
  // "MESSAGE: REASON", and where the new content was kept: "Stream write error: No space left on
  // device; 'OUT' is incomplete, its whole new content is kept in 'COPY'" (names quoted).
  std::string Explained() const;

 private:
  int error_;
  std::string destination_;
  std::string keptCopy_;  // set when the destination was touched and left incomplete
};

inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kMemoCapacityError = "Text exceeds memo capacity";
// What a write refused because the run was stopped says (never shown: the stop is told).
inline constexpr std::string_view kStoppedError = "stopped";
std::string CannotCreateFile(std::string_view name);    // "Cannot create file NAME"
std::string CannotOpenFile(std::string_view name);      // "Cannot open file NAME"
std::string CannotCreateFolder(std::string_view name);  // "Cannot create folder NAME"
std::string CannotOpenFolder(std::string_view name);    // "Cannot open folder NAME"
// What is wrong with a file that a run was given, in the form "NAME: PROBLEM".
std::string InputIsOutput(std::string_view name);    // "NAME: input file is output file"
std::string NotAFolder(std::string_view name);       // "NAME: not a folder"
std::string NotARegularFile(std::string_view name);  // "NAME: not a regular file"

// "MESSAGE: REASON" with the system's text for the errno value ("Cannot open file a.txt:
// Permission denied"); the message alone for 0.
std::string WithReason(std::string_view message, int error);

// The text the default error report shows: the message with a full stop added unless its last
// character is a full stop or sorts below it (so "Cannot create file " gets none).
std::string ErrorReportText(std::string_view message);

}  // namespace gbbig
