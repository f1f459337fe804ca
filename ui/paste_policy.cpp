#include "ui/paste_policy.h"

#include <QMimeData>
#include <QStringList>
#include <string_view>

#include "conversion/line_breaks.h"
#include "ui/utf8_text.h"

namespace gbbig::ui {
namespace {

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
  if (content.offered > capacity) {
    content.refused = true;
    return content;
  }
  content.kind = kind;
  content.bytes = gbbig::NormalizeLineBreaks(std::string_view(raw.constData(), raw.size()));
  return content;
}

}  // namespace

PasteContent ReadPaste(const QMimeData* md, ViewCode first, std::size_t capacity) {
  if (md == nullptr) return {};
  for (const ViewCode c : {first, OtherCode(first)}) {
    const QString format = FindFormat(*md, CharsetMimeType(c));
    if (format.isEmpty()) continue;
    const QByteArray raw = md->data(format);
    if (raw.isEmpty()) continue;
    PasteContent content = TakeBytes(PasteKind::Bytes, raw, capacity);
    content.code = c;
    return content;
  }
  const QByteArray plain = md->data(QStringLiteral("text/plain"));
  if (!plain.isEmpty() && !ValidUtf8(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                                     static_cast<std::size_t>(plain.size())))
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
    if (to == ins.size()) break;
    chars += u'\n';
    from = to + 2;
  }
  return chars;
}

bool CanPaste(const QMimeData* md) {
  return md != nullptr && (md->hasText() || md->hasFormat(CharsetMimeType(ViewCode::Gb2312)) ||
                           md->hasFormat(CharsetMimeType(ViewCode::Big5)));
}

}  // namespace gbbig::ui
