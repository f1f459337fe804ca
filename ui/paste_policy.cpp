/*
 * Turns clipboard data into a PasteContent by trying sources in a fixed order and stopping at the
 * first that yields something. Charset bytes and plain text that fails the UTF-8 check go through
 * one capacity test and line-break step; Unicode text is handed on as it is. CharactersOfPaste is
 * the later fallback, working from the same clipboard data and the content already read.
 */
#include "ui/paste_policy.h"

#include <QMimeData>
#include <QStringList>
#include <string_view>

#include "conversion/line_breaks.h"

namespace gbbig::ui {
namespace {

bool ValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      len = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      len = 4, c = b & 0x07;
    else
      return false;
    // A character cut off at the end counts as invalid, and the continuation reads below stay in
    // bounds.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF: F4 90 80 80 gives 0x110000, ED
    // A0 80 gives 0xD800.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Returns the name as the clipboard spells it, so that data() is asked with that spelling; empty
// when none matches.
QString FindFormat(const QMimeData& md, const QString& type) {
  const QStringList formats = md.formats();
  for (const QString& f : formats)
    if (f.compare(type, Qt::CaseInsensitive) == 0) return f;
  return {};
}

// Bytes of the clipboard as the paste takes them, or a refusal beyond the capacity.
PasteContent TakeBytes(PasteKind kind, const QByteArray& raw, std::size_t capacity) {
  PasteContent content;
  content.offered = static_cast<std::size_t>(raw.size());
  // Tested on the raw size, before the copy; a refusal leaves kind at Nothing.
  if (content.offered > capacity) {
    content.refused = true;
    return content;
  }
  content.kind = kind;
  content.bytes = gbbig::NormalizeLineBreaks(std::string_view(raw.constData(), raw.size()));
  return content;
}

}  // namespace

PasteContent ReadPaste(const QMimeData* md, Code first, std::size_t capacity) {
  if (md == nullptr) return {};
  const bool typed = md->hasFormat(QLatin1String(kTypedCharactersType)) && md->hasText();
  for (const Code c : {first, OtherCode(first)}) {
    const QString format = typed ? QString() : FindFormat(*md, CharsetMimeType(c));
    if (format.isEmpty()) continue;
    const QByteArray raw = md->data(format);
    // An empty format falls through to the other charset, then to the plain text; a refusal
    // instead ends the search.
    if (raw.isEmpty()) continue;
    PasteContent content = TakeBytes(PasteKind::Bytes, raw, capacity);
    content.code = c;
    return content;
  }
  const QByteArray plain = md->data(QStringLiteral("text/plain"));
  if (!typed && !plain.isEmpty() && !ValidUtf8(plain))
    return TakeBytes(PasteKind::RawBytes, plain, capacity);
  PasteContent content;
  if (!md->hasText()) return content;
  content.chars = md->text();
  if (!content.chars.isEmpty()) content.kind = PasteKind::Characters;
  return content;
}

QString CharactersOfPaste(const QMimeData& md, const PasteContent& content) {
  QString chars = md.hasText() ? md.text() : QString();
  if (!chars.isEmpty()) return chars;
  const std::string& ins = content.bytes;
  for (std::size_t from = 0; from <= ins.size();) {
    std::size_t to = ins.find("\r\n", from);
    if (to == std::string::npos) to = ins.size();
    DecodeLine(content.code, std::string_view(ins).substr(from, to - from), chars);
    // Leaves before a break is added after the last line: "A\r\nB" becomes "A\nB".
    if (to == ins.size()) break;
    chars += u'\n';
    from = to + 2;
  }
  return chars;
}

// Looks at the formats offered, not their size, so ReadPaste may still refuse.
bool CanPaste(const QMimeData* md) {
  return md != nullptr && (md->hasText() || md->hasFormat(CharsetMimeType(Code::Gb2312)) ||
                           md->hasFormat(CharsetMimeType(Code::Big5)));
}

}  // namespace gbbig::ui
