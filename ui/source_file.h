// A source file and how it becomes the text of the input box: the existence test, the reading
// (regular files only, whole, up to a limit) and the line breaks made CR LF.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace gbbig::ui {

class MemoBox;

// True when the file system finds an entry under name that is not a folder (symbolic links are
// followed; a relative name is taken from the current directory).  The entry's time stamps do
// not matter.
bool SourceFileExists(const QString& name);

// Reads the whole of a regular file.  Throws PlatformError "Cannot open file NAME" when it is
// not a regular file (a FIFO, device or socket is never opened for reading, so nothing blocks)
// or cannot be opened for reading, "Text exceeds memo capacity" when it holds more than limit
// bytes (found before reading) and "Stream read error" when reading fails.
std::string ReadSourceFile(const QString& name, std::size_t limit);

// Replaces the whole text of memo with the file's bytes, line breaks made CR LF, and shows them
// in the code that the detector picks (the bytes are never changed by it).  On failure the
// memo is left as it was.
void LoadSourceFile(MemoBox& memo, const QString& name);

}  // namespace gbbig::ui
