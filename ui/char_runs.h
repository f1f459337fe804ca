// Where a memo box's text holds characters rather than bytes.  A box keeps two kinds of runs in
// one byte store: bytes that came in as bytes (a GB2312 or Big5 file, the clipboard's exact
// bytes), read in the box's view code, and characters that came in as characters (typed,
// pasted as text, a UTF-8 file), kept as UTF-8 whatever code has them.  CharRuns lists the
// character runs by byte offset; every byte outside them is a byte run.  A line break is CR LF
// in both kinds, so the rows of the store are the rows of the text.
//
// Bytes pair only within their run: a lead byte at the end of a byte run stays a single byte,
// as at a line's end.
#pragma once

#include <QChar>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/view_codec.h"

namespace gbbig::ui {

class CharRuns {
 public:
  struct Run {
    std::size_t from, to;
    bool operator==(const Run&) const = default;
  };
  // The run that holds a byte: its bounds and whether it holds characters.  Outside every
  // character run the span reaches from the end of one to the start of the next.
  struct Span {
    std::size_t from, to;
    bool chars;
  };

  // Characters from 0 to n (none when n is 0).
  static CharRuns All(std::size_t n);

  bool empty() const { return runs_.empty(); }
  const std::vector<Run>& runs() const { return runs_; }
  std::size_t capacityBytes() const { return runs_.capacity() * sizeof(Run); }
  bool operator==(const CharRuns&) const = default;

  Span spanAt(std::size_t pos) const;
  // True when [a, b) holds a byte of a character run, or of a byte run.
  bool charsIn(std::size_t a, std::size_t b) const;
  bool bytesIn(std::size_t a, std::size_t b) const;
  // The runs of [a, b), counted from a.
  CharRuns slice(std::size_t a, std::size_t b) const;
  // The n bytes at `at` became m bytes whose runs are `inserted` (counted from at); or m bytes
  // of characters.
  void replace(std::size_t at, std::size_t n, std::size_t m, const CharRuns& inserted);
  void replaceByCharacters(std::size_t at, std::size_t n, std::size_t m);
  // Appends the runs of a piece that follows at `offset`.
  void append(const CharRuns& piece, std::size_t offset);
  void swap(CharRuns& other) noexcept { runs_.swap(other.runs_); }
  void shrink() { runs_.shrink_to_fit(); }

 private:
  void add(std::size_t from, std::size_t to);  // after every run so far
  void replace(std::size_t at, std::size_t n, std::size_t m, const Run* inserted,
               std::size_t count);
  std::vector<Run> runs_;  // in order, none empty, none touching the next
};

// ---- the characters of a character run, as UTF-8

// The bytes of the character whose UTF-8 lead byte is b (1 for a byte that leads none).
inline std::size_t Utf8Length(unsigned char b) {
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}
// The character of the len bytes at p (as Utf8Length gives them).
inline char32_t DecodeUtf8(const unsigned char* p, std::size_t len) {
  switch (len) {
    case 2:
      return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
      return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    case 4:
      return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
             (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
    default:
      return p[0] < 0x80 ? p[0] : U'\uFFFD';
  }
}
// Appends c; a lone surrogate or a value beyond Unicode as U+FFFD.
void AppendUtf8(char32_t c, std::string& out);
// How a character of a character run shows: itself, but a control as its control picture (as
// control bytes show) and a lone surrogate as U+FFFD.
char32_t ShownCharacter(char32_t c);
// Appends c in UTF-16: one unit, or two beyond the Basic Multilingual Plane.
void AppendUtf16(char32_t c, QString& out);

// Calls f(character, its bytes) for every character of a piece of a character run, a CR LF as
// one U+000A.
template <class F>
void ForEachStoredChar(std::string_view piece, F f) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
      f(U'\n', piece.substr(i, 2));
      i += 2;
      continue;
    }
    const std::size_t len = std::min(Utf8Length(p[i]), n - i);
    f(DecodeUtf8(p + i, len), piece.substr(i, len));
    i += len;
  }
}

// Calls bytes(piece) for every piece of a byte run and chars(piece) for every piece of a
// character run of a store, in order.
template <class Bytes, class Chars>
void ForEachRun(std::string_view text, const CharRuns& runs, Bytes bytes, Chars chars) {
  std::size_t at = 0;
  for (const CharRuns::Run& r : runs.runs()) {
    if (at < r.from) bytes(text.substr(at, r.from - at));
    chars(text.substr(r.from, r.to - r.from));
    at = r.to;
  }
  if (at < text.size()) bytes(text.substr(at));
}

// ---- a piece of a store (bytes with their runs, the bytes read in code), from a unit boundary

// As shown: every unit one character, line breaks "\r\n".
QString ShownText(Code code, std::string_view bytes, const CharRuns& runs);
// As the clipboard's Unicode text: the same, but characters as they are.
QString UnicodeText(Code code, std::string_view bytes, const CharRuns& runs);
// As bytes of code: the bytes as they are, every character in code; false when code lacks one.
bool BytesInCode(Code code, std::string_view bytes, const CharRuns& runs, std::string& out);

}  // namespace gbbig::ui
