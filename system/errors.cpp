#include "system/errors.h"

#include <cstring>
#include <utility>

namespace gbbig {

PlatformError::PlatformError(const std::string& message, int error, std::string destination,
                             std::string keptCopy)
    : std::runtime_error(message),
      error_(error),
      destination_(std::move(destination)),
      keptCopy_(std::move(keptCopy)) {}

std::string PlatformError::Explained() const {
  std::string text = WithReason(what(), error_);
  if (!keptCopy_.empty()) {
    text += "; " + destination_ + " is incomplete, its whole new content is kept in ";
    text += keptCopy_;
  }
  return text;
}

namespace {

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

std::string FileChangedAsRead(std::string_view name) {
  std::string message(name);
  message += ": file changed as we read it";
  return message;
}

std::string WithReason(std::string_view message, int error) {
  std::string text(message);
  if (error == 0) return text;
  // The GNU strerror_r, safe on any thread: the text may be buf or a text of the library's own.
  char buf[256];
  text += ": ";
  text += strerror_r(error, buf, sizeof buf);
  return text;
}

std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  // Characters compare as unsigned bytes, so any byte of 0x80 or above sorts after the stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace gbbig
