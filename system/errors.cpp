/*
 * Builds the wording of failures, skipped names and run totals, and carries a failure's errno and
 * file names in an exception. The builders keep no state and copy their string_view arguments into
 * the string they return. WithReason adds the system's text for an errno, and ErrorReportText
 * closes a message with a full stop. PlatformError::Explained goes through WithReason, while
 * what() stays the bare message.
 */
#include "system/errors.h"

#include <cstring>
#include <utility>

#include "system/quote.h"

namespace gbbig {

PlatformError::PlatformError(const std::string& message, int error, std::string destination,
                             std::string keptCopy)
    : std::runtime_error(message),
      error_(error),
      destination_(std::move(destination)),
      keptCopy_(std::move(keptCopy)) {}

std::string PlatformError::Explained() const {
  std::string text = WithReason(what(), error_);
  // An empty copy name means that nothing was kept; destination_ by itself then adds nothing to
  // the text.
  if (!keptCopy_.empty()) {
    text += "; " + QuotedName(destination_) + " is incomplete, its whole new content is kept in ";
    text += QuotedName(keptCopy_);
  }
  return text;
}

namespace {

// Joins the parts with nothing between them, which is why the literals passed as what end in a
// space.
std::string Named(std::string_view what, std::string_view name) {
  std::string message(what);
  message.append(name);
  return message;
}

}  // namespace

std::string CannotCreateFile(std::string_view name) { return Named("Cannot create file ", name); }
std::string CannotOpenFile(std::string_view name) { return Named("Cannot open file ", name); }
std::string CannotCreateFolder(std::string_view name) {
  return Named("Cannot create folder ", name);
}
std::string CannotOpenFolder(std::string_view name) { return Named("Cannot open folder ", name); }

std::string CannotReadFile(std::string_view name) { return Named("Cannot read file ", name); }
std::string CannotStageIn(std::string_view folder) {
  return Named("Cannot stage the new content in ", folder);
}
std::string ChangedSinceListed(std::string_view name) {
  constexpr std::string_view kChanged = ": changed since it was listed, skipped";
  std::string message;
  // Room for both parts at once, so that the appends need no second allocation.
  message.reserve(name.size() + kChanged.size());
  message.append(name).append(kChanged);
  return message;
}
std::string InputIsOutput(std::string_view name) {
  return std::string(name) + ": input file is output file";
}
std::string NotAFolder(std::string_view name) { return std::string(name) + ": not a folder"; }
std::string NotARegularFile(std::string_view name) {
  return std::string(name) + ": not a regular file";
}
std::string FileChangedAsRead(std::string_view name) {
  return std::string(name) + ": file changed as we read it";
}

std::string Skipped(std::string_view problem) { return std::string(problem) + ", skipped"; }
std::string OutputFolderSkipped(std::string_view name) {
  return std::string(name) + ": the output folder, skipped";
}
std::string SymbolicLinkSkipped(std::string_view name) {
  return std::string(name) + ": symbolic link, skipped";
}
std::string InOtherCodeSkipped(std::string_view name, std::string_view code) {
  return Skipped(std::string(name) + ": " + std::string(code));
}
std::string FolderWithoutWalk(std::string_view name) {
  return std::string(name) + ": a folder (its files are taken with -r)";
}
std::string SameFileAs(std::string_view name, std::string_view first) {
  return std::string(name) + ": the same file as " + std::string(first) + ", converted once";
}
std::string BothWrittenTo(std::string_view a, std::string_view b, std::string_view out) {
  return std::string(a) + " and " + std::string(b) + " would both be written to " +
         std::string(out);
}
std::string Tally(std::size_t converted, std::size_t all, std::size_t skipped, std::size_t failed) {
  // The noun follows all, not converted: 1 of 3 gives "1 of 3 files converted", 0 of 1 gives "0 of
  // 1 file converted".
  std::string s = std::to_string(converted) + " of " + std::to_string(all) +
                  (all == 1 ? " file converted" : " files converted");
  if (skipped > 0) s += ", " + std::to_string(skipped) + " skipped";
  if (failed > 0) s += ", " + std::to_string(failed) + " failed";
  return s;
}
// Expects a finished Tally text: "3 of 5 files converted, 1 failed" with left 1 gives
// "interrupted: 3 of 5 files converted, 1 failed, 1 left as it was".
std::string Interrupted(std::string_view tally, std::size_t left) {
  return "interrupted: " + std::string(tally) + ", " + std::to_string(left) + " left as " +
         (left == 1 ? "it was" : "they were");
}

std::string WithReason(std::string_view message, int error) {
  std::string text(message);
  if (error == 0) return text;
  // The GNU strerror_r, safe on any thread: the text may be buf or a text of the library's own.
  char buf[256];
  text += ": ";
  // The returned pointer must be used, not buf, which may be left unwritten.
  text += strerror_r(error, buf, sizeof buf);
  return text;
}

// The test is on byte order, not on punctuation: a message ending in a letter, a digit or '/' gets
// the stop, while one ending in ')' or a space sorts below '.' and stays as it is. An empty
// message stays empty.
std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  // Characters compare as unsigned bytes, so any byte of 0x80 or above sorts after the stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace gbbig
