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
  // Written in place up to `used`: a character takes no more bytes in a code than in UTF-8, so
  // the output is at most the text and a final CR LF.
  std::string out;
  out.resize(model.size() + 2);
  std::size_t used = 0;
  // Converts a piece of source-code bytes onto the end of the output.
  const auto walk = [&](std::string_view in) {
    if (in.empty()) return;
    const auto* from = reinterpret_cast<const std::uint8_t*>(in.data());
    auto* to = reinterpret_cast<std::uint8_t*>(out.data() + used);
    if (standard)
      gbbig::StandardConvert(d, table, from, in.size(), to);
    else
      gbbig::LineConvert(d, table, from, in.size(), to);
    used += in.size();
  };
  // A character that the source code lacks: its target bytes, else the filler.
  const auto writeOther = [&](char32_t c, char* at) {
    std::string bytes;
    if (EncodeChar(target, c, bytes)) {
      std::memcpy(at, bytes.data(), 2);
    } else {
      std::memcpy(at, filler, 2);
      unfit.note(c);
    }
  };
  // A source-code character converted to the two bytes at `at`.
  const auto check = [&](char32_t c, const char* at) {
    if (std::memcmp(at, filler, 2) == 0 && c != U'\u3000') unfit.note(c);
  };
  // The table's entry for a character that the source code has as `code` (lead byte high), as
  // the walk over its pair would give it.
  const auto entryOf = [&](unsigned code, char (&pair)[2]) -> const char* {
    pair[0] = static_cast<char>(code >> 8);
    pair[1] = static_cast<char>(code & 0xFF);
    const auto lead = static_cast<std::uint8_t>(code >> 8);
    const auto trail = static_cast<std::uint8_t>(code & 0xFF);
    return table != nullptr && gbbig::Covers(d, lead, trail)
               ? reinterpret_cast<const char*>(table + gbbig::TableOffset(d, lead, trail))
               : pair;
  };
  // The output of every character of the Basic Multilingual Plane that converts through the
  // table to other than the filler, lead byte high; 0 for every other character.  Built for a
  // conversion of many characters (more than it has entries), so that each then takes one
  // look-up.
  const std::uint16_t* codes = EncodeTableOf(source);
  std::vector<std::uint16_t> plain;
  const auto plainOutputs = [&] {
    plain.assign(0x10000, 0);
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      if (codes[c] == 0) continue;
      char pair[2];
      const char* entry = entryOf(codes[c], pair);
      if (std::memcmp(entry, filler, 2) != 0)
        plain[c] = static_cast<std::uint16_t>((std::uint8_t(entry[0]) << 8) |
                                              std::uint8_t(entry[1]));
    }
  };
  // A character run through the table, character by character.
  const auto plainCharacters = [&](std::string_view piece) {

    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n;) {
      if (p[i] < 0x80) {  // ASCII and the line breaks are their own bytes
        o[used++] = static_cast<char>(p[i++]);
        continue;
      }
      const std::size_t len = std::min(Utf8Length(p[i]), n - i);
      const char32_t c = DecodeUtf8(p + i, len);
      i += len;
      char* at = o + used;
      used += 2;
      const unsigned known = c <= 0xFFFF && !plain.empty() ? plain[c] : 0;
      if (known != 0) {
        at[0] = static_cast<char>(known >> 8);
        at[1] = static_cast<char>(known & 0xFF);
        continue;
      }
      const unsigned code = c <= 0xFFFF ? codes[c] : 0;
      if (code == 0) {
        writeOther(c, at);
        continue;
      }
      char pair[2];
      const char* entry = entryOf(code, pair);
      std::memcpy(at, entry, 2);
      check(c, entry);
    }
  };
  // A character run in the standard forms: the source-code characters converted together, in
  // their context (a character that the source lacks holds its two bytes' place with two bytes
  // that pair with nothing), then the others written into their places.
  const auto standardCharacters = [&](std::string_view piece) {
    std::string in;
    in.reserve(piece.size());
    ForEachStoredChar(piece, [&](char32_t c, std::string_view stored) {
      if (c == U'\n')
        in += stored;
      else if (!EncodeChar(source, c, in))
        in += "??";
    });
    std::size_t k = used;
    walk(in);
    std::string scratch;
    ForEachStoredChar(piece, [&](char32_t c, std::string_view stored) {
      if (c == U'\n' || c < 0x80) {
        k += stored.size();
        return;
      }
      char* at = out.data() + k;
      k += 2;
      scratch.clear();
      if (EncodeChar(source, c, scratch))
        check(c, at);
      else
        writeOther(c, at);
    });
  };
  const auto characters = [&](std::string_view piece) {
    standard ? standardCharacters(piece) : plainCharacters(piece);
  };
  std::size_t inRuns = 0;
  for (const CharRuns::Run& r : model.charRuns().runs()) inRuns += r.to - r.from;
  if (!standard && inRuns > 0x10000) plainOutputs();
  ForEachRun(model.bytes(), model.charRuns(), walk, characters);
  out.resize(used);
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
