#include "ui/memo_convert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/line_convert.h"
#include "conversion/standard.h"
#include "ui/char_runs.h"
#include "ui/memo_model.h"
#include "ui/view_codec.h"

namespace gbbig::ui {

void UnfitCharacters::note(char32_t c) {
  ++count;
  if (std::find(named.begin(), named.end(), c) != named.end()) return;
  if (named.size() < kNamed)
    named.push_back(c);
  else
    more = true;
}

QString UnfitCharacters::list() const {
  QString out;
  for (const char32_t c : named) {
    if (!out.isEmpty()) out += u' ';
    out += QString::fromUcs4(&c, 1);
  }
  if (more) out += QStringLiteral(" \u2026");
  return out;
}

void ConvertMemo(const MemoModel& model, gbbig::Direction d, const std::uint8_t* table,
                 bool standard, gbbig::Text& output, UnfitCharacters& unfit) {
  const Code source = SourceCode(d);
  const Code target = TargetCode(d);
  const std::uint8_t* filler = gbbig::Filler(d);
  std::string out;
  out.reserve(model.size() + 2);  // characters take no more bytes in a code than in UTF-8
  // Converts a piece of source-code bytes onto the end of the output.
  const auto walk = [&](std::string_view in) {
    if (in.empty()) return;
    const std::size_t at = out.size();
    out.resize(at + in.size());
    const auto* from = reinterpret_cast<const std::uint8_t*>(in.data());
    auto* to = reinterpret_cast<std::uint8_t*>(out.data() + at);
    if (standard)
      gbbig::StandardConvert(d, table, from, in.size(), to);
    else
      gbbig::LineConvert(d, table, from, in.size(), to);
  };
  // A character run: the source-code characters converted together (a character that the
  // source lacks holds its two bytes' place with two bytes that pair with nothing), then the
  // others written into their places.
  const auto characters = [&](std::string_view piece) {
    std::string in;
    in.reserve(piece.size());
    ForEachStoredChar(piece, [&](char32_t c, std::string_view stored) {
      if (c == U'\n')
        in += stored;
      else if (!EncodeChar(source, c, in))
        in += "??";
    });
    std::size_t k = out.size();
    walk(in);
    std::string scratch;
    ForEachStoredChar(piece, [&](char32_t c, std::string_view) {
      scratch.clear();
      if (c == U'\n' || c < 0x80) {
        k += c == U'\n' ? 2 : 1;
        return;
      }
      char* at = out.data() + k;
      k += 2;
      if (EncodeChar(source, c, scratch)) {
        if (std::memcmp(at, filler, 2) == 0 && c != U'\u3000') unfit.note(c);
      } else if (EncodeChar(target, c, scratch)) {
        std::memcpy(at, scratch.data(), 2);
      } else {
        std::memcpy(at, filler, 2);
        unfit.note(c);
      }
    });
  };
  ForEachRun(model.bytes(), model.charRuns(), walk, characters);
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  output.Assign(std::move(out));
}

QString FillerMessage(gbbig::Direction d, const UnfitCharacters& unfit) {
  const QString code = QLatin1String(CharsetName(TargetCode(d)));
  if (unfit.count == 1)
    return QStringLiteral("1 character of the input has no %1 form; it was written as an "
                          "ideographic space: %2.")
        .arg(code, unfit.list());
  return QStringLiteral("%1 characters of the input have no %2 form; they were written as "
                        "ideographic spaces: %3.")
      .arg(QString::number(unfit.count), code, unfit.list());
}

UnfitCharacters CharactersInNeitherCode(std::string_view utf8) {
  UnfitCharacters unfit;
  std::string scratch;
  ForEachStoredChar(utf8, [&](char32_t c, std::string_view) {
    scratch.clear();
    if (c >= 0x80 && !EncodeChar(Code::Gb2312, c, scratch) && !EncodeChar(Code::Big5, c, scratch))
      unfit.note(c);
  });
  return unfit;
}

}  // namespace gbbig::ui
