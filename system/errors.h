// Failures of platform operations (files, folders, streams, memo capacity), carried to the
// application's default error report with the message that it shows.  Every text of such a
// failure is made here; a failure that a system call gave keeps its errno as the reason.
#pragma once

#include <cstddef>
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
std::string CannotReadFile(std::string_view name);      // "Cannot read file NAME" (a read failed)
// "Cannot stage the new content in FOLDER": the file that holds a destination's new content
// until it is written in place could not be made or written there.
std::string CannotStageIn(std::string_view folder);
// "NAME: changed since it was listed, skipped": a walk's entry that is no longer the file or
// folder it listed (another one, or a symbolic link, took its name).
std::string ChangedSinceListed(std::string_view name);
// What is wrong with a file that a run was given, in the form "NAME: PROBLEM".
std::string InputIsOutput(std::string_view name);    // "NAME: input file is output file"
std::string NotAFolder(std::string_view name);       // "NAME: not a folder"
std::string NotARegularFile(std::string_view name);  // "NAME: not a regular file"
// "NAME: file changed as we read it": its size or modification time changed while it was read.
std::string FileChangedAsRead(std::string_view name);

// What a run over many files says of the names it leaves out, of outputs that clash, and of
// how far it got.
std::string Skipped(std::string_view problem);           // "PROBLEM, skipped"
std::string OutputFolderSkipped(std::string_view name);  // "NAME: the output folder, skipped"
std::string SymbolicLinkSkipped(std::string_view name);  // "NAME: symbolic link, skipped"
// "NAME: CODE, skipped": a file that the detector finds in another code than the one asked for.
std::string InOtherCodeSkipped(std::string_view name, std::string_view code);
// "NAME: a folder (its files are taken with -r)": a folder named without -r.
std::string FolderWithoutWalk(std::string_view name);
// "NAME: the same file as FIRST, converted once": a file named again, by a link or a name.
std::string SameFileAs(std::string_view name, std::string_view first);
// "A and B would both be written to OUT": two inputs for one name in the output folder.
std::string BothWrittenTo(std::string_view a, std::string_view b, std::string_view out);
inline constexpr std::string_view kNothingConverted = "nothing converted";
// "C of N files converted, S skipped, F failed" (the last two only where they are not 0).
std::string Tally(std::size_t converted, std::size_t all, std::size_t skipped, std::size_t failed);
// "interrupted: TALLY, L left as they were" ("as it was" for one).
std::string Interrupted(std::string_view tally, std::size_t left);

// "MESSAGE: REASON" with the system's text for the errno value ("Cannot open file a.txt:
// Permission denied"); the message alone for 0.
std::string WithReason(std::string_view message, int error);

// The text the default error report shows: the message with a full stop added unless its last
// character is a full stop or sorts below it (so "Cannot create file " gets none).
std::string ErrorReportText(std::string_view message);

}  // namespace gbbig
