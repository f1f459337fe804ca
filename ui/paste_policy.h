// What a paste into a memo box takes from the clipboard, decided from the clipboard's data
// alone (no box, no widget).  Preference:
//  1. bytes with one of our charsets (text/plain;charset=GB2312 or ...=Big5, the box's view
//     code first), line breaks made CR LF by the core's rule (conversion/line_breaks.h);
//  2. plain text that is not valid UTF-8: its bytes as they are, line breaks made CR LF;
//  3. the Unicode text, as typed characters.
// A copy from one of our boxes of characters typed or pasted as text says so (type
// kTypedCharactersType): its Unicode text is taken, as typed characters, before its bytes.
// Where those bytes go, and whether they may join the box's text, is the text model's part
// (ui/memo_model.h).
#pragma once

#include <QString>
#include <cstddef>
#include <string>

#include "ui/view_codec.h"

class QMimeData;

namespace gbbig::ui {

// Marks a copy of characters typed or pasted as text (the type's data is empty).
inline constexpr char kTypedCharactersType[] = "application/x-gbbig-typed-characters";

// What a paste took from the clipboard.
enum class PasteKind {
  Nothing,     // no text on the clipboard (or a read-only box, or refused)
  Bytes,       // the exact bytes of text/plain;charset=GB2312 or ...=Big5
  RawBytes,    // plain text that is not valid UTF-8, taken as the bytes it is
  Characters,  // Unicode text, stored as typed characters
};

struct PasteContent {
  PasteKind kind = PasteKind::Nothing;
  // The clipboard offers more bytes than a box can ever hold: the paste is refused.
  bool refused = false;
  std::string bytes;                 // Bytes, RawBytes: line breaks CR LF
  std::size_t offered = 0;           // Bytes, RawBytes: the clipboard's bytes before that
  Code code = Code::Gb2312;          // Bytes: their charset
  QString chars;                     // Characters: the text
};

// md may be null (an empty clipboard); `first` is the charset tried first; beyond `capacity`
// bytes offered the paste is refused without reading further.
PasteContent ReadPaste(const QMimeData* md, Code first, std::size_t capacity);

// The characters that pasted bytes stand for (when they cannot join the box's text as bytes):
// the clipboard's Unicode text, or, when it has none, the bytes decoded in their charset with
// a line break as "\n".
QString CharactersOfPaste(const QMimeData& md, const PasteContent& content);

// True when the clipboard holds anything ReadPaste may take.
bool CanPaste(const QMimeData* md);

}  // namespace gbbig::ui
