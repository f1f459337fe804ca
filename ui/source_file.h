// A source file and how it becomes the text of the input box: the existence test, the reading
// (regular files only, whole, up to a limit) and the line breaks made CR LF.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "system/errors.h"
#include "ui/memo_convert.h"

class QMimeData;

namespace gbbig::ui {

class MemoBox;

// "Cannot open file NAME" for a file that is refused for its kind, with the reason in words
// ("It is a FIFO, not a regular file"); no errno travels with it.
class RefusedSource : public gbbig::PlatformError {
 public:
  RefusedSource(const std::string& message, std::string reason)
      : gbbig::PlatformError(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// True when the file system finds an entry under name that is not a folder (symbolic links are
// followed; a relative name is taken from the current directory).  The entry's time stamps do
// not matter.
bool SourceFileExists(const QString& name);

// Reads the whole of a regular file.  Throws PlatformError "Cannot open file NAME" when it is
// not a regular file (a FIFO, device or socket is never opened for reading, so nothing blocks)
// or cannot be opened for reading, "Text exceeds memo capacity" when it holds more than limit
// bytes (found before reading) and "Stream read error" when reading fails.
std::string ReadSourceFile(const QString& name, std::size_t limit);

// The file that a drag carries for the window to load: the first of its URLs when that is a
// local file that is not a folder; else empty (text, a folder, a remote URL: not taken).
QString DroppedFile(const QMimeData* data);

// How a file went into the input box.
enum class Loaded {
  Bytes,       // its bytes, line breaks made CR LF
  Characters,  // UTF-8 text, as characters
};

// Replaces the whole text of memo with the file.  UTF-8 text (as IdentifyCode of
// conversion/detect.h answers: never a text that reads plausibly as GB2312 or Big5) goes in as
// characters, as a paste of that text would, without a leading byte-order mark, whichever code
// has them; the characters that neither GB2312 nor Big5 has are noted in *unfit (when given).
// Anything else goes in as its bytes, line breaks made CR LF, shown in the code that the
// detector picks (the bytes are never changed by it).  The file is only read.  On failure the
// memo is left as it was.
Loaded LoadSourceFile(MemoBox& memo, const QString& name, UnfitCharacters* unfit = nullptr);

// The message after a UTF-8 file with characters that neither code has was loaded.
QString Utf8UnfitMessage(const UnfitCharacters& unfit);

}  // namespace gbbig::ui
