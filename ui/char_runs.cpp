/*
 * Keeps the stretches of a text that hold characters as sorted half-open runs; everything between
 * and after them counts as bytes. Each edit keeps the runs non-empty and merges those that touch,
 * and the lookups rely on this when they binary search by run end. The text functions at the end
 * walk a buffer together with its runs: byte pieces go through the given code, character pieces
 * are read as UTF-8. The runs hold positions only, so they must be updated with every edit of the
 * text they describe.
 */
#include "ui/char_runs.h"

#include <algorithm>
#include <limits>

namespace gbbig::ui {

CharRuns CharRuns::All(std::size_t n) {
  CharRuns r;
  r.add(0, n);
  return r;
}

// Looks only at the last run, so calls must come in ascending order, with from not before the end
// of that run.
void CharRuns::add(std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (!runs_.empty() && runs_.back().to == from)
    runs_.back().to = to;
  else
    runs_.push_back({from, to});
}

CharRuns::Span CharRuns::spanAt(std::size_t pos) const {
  // The first run that ends after pos.
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                                   [](std::size_t p, const Run& r) { return p < r.to; });
  if (it != runs_.end() && it->from <= pos) return {it->from, it->to, true};
  // In a gap, the span reaches from the end of the previous run to the start of the next. After
  // the last run it has no upper limit, as the length of the text is not known here.
  const std::size_t from = it == runs_.begin() ? 0 : std::prev(it)->to;
  const std::size_t to = it == runs_.end() ? std::numeric_limits<std::size_t>::max() : it->from;
  return {from, to, false};
}

bool CharRuns::charsIn(std::size_t a, std::size_t b) const {
  if (a >= b) return false;
  const Span s = spanAt(a);
  return s.chars || s.to < b;
}

bool CharRuns::bytesIn(std::size_t a, std::size_t b) const {
  if (a >= b) return false;
  const Span s = spanAt(a);
  // Runs never touch, so a run that ends before b is followed by at least one byte inside the
  // range.
  return !s.chars || s.to < b;
}

// Positions in the result count from a: slicing the run 2..8 by 4..6 gives 0..2. Needs a <= b,
// since the subtractions are unsigned.
CharRuns CharRuns::slice(std::size_t a, std::size_t b) const {
  CharRuns out;
  const auto first = std::upper_bound(runs_.begin(), runs_.end(), a,
                                      [](std::size_t p, const Run& r) { return p < r.to; });
  for (auto it = first; it != runs_.end() && it->from < b; ++it)
    out.add(std::max(it->from, a) - a, std::min(it->to, b) - a);
  return out;
}

void CharRuns::append(const CharRuns& piece, std::size_t offset) {
  for (const Run& r : piece.runs_) add(r.from + offset, r.to + offset);
}

void CharRuns::replace(std::size_t at, std::size_t n, std::size_t m, const CharRuns& inserted) {
  replace(at, n, m, inserted.runs_.data(), inserted.runs_.size());
}

void CharRuns::replaceByCharacters(std::size_t at, std::size_t n, std::size_t m) {
  const Run all{0, m};
  replace(at, n, m, &all, m > 0 ? 1 : 0);
}

// Puts m positions in place of the n at at; the inserted runs count from 0. With runs 2..5 and
// 8..10, replacing 5 positions at 4 by one character puts 2..4, 4..5 and 5..6, which merge into
// 2..6.
void CharRuns::replace(std::size_t at, std::size_t n, std::size_t m, const Run* inserted,
                       std::size_t count) {
  if (runs_.empty() && count == 0) return;  // a text of bytes only stays so, at no cost
  const std::size_t end = at + n;
  // The runs that reach into [at, end] or touch it: [first, last).
  const auto first = std::lower_bound(runs_.begin(), runs_.end(), at,
                                      [](const Run& r, std::size_t p) { return r.to < p; });
  const auto last = std::upper_bound(first, runs_.end(), end,
                                     [](std::size_t p, const Run& r) { return p < r.from; });
  // What takes their place: the part before at, the inserted runs, the part after end (on the
  // stack for an edit of one run, as typing and erasing are).
  Run small[3];
  std::vector<Run> large;
  Run* middle = small;
  if (count > 1) {
    // At most the inserted runs plus one remainder on either side.
    large.resize(count + 2);
    middle = large.data();
  }
  std::size_t k = 0;
  const auto put = [&](std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (k > 0 && middle[k - 1].to == from)
      middle[k - 1].to = to;
    else
      middle[k++] = {from, to};
  };
  if (first != last && first->from < at) put(first->from, at);
  for (std::size_t i = 0; i < count; ++i) put(inserted[i].from + at, inserted[i].to + at);
  if (first != last && std::prev(last)->to > end) put(at + m, std::prev(last)->to - n + m);
  // These runs start after end, so subtracting n first cannot wrap below zero.
  for (auto it = last; it != runs_.end(); ++it) {
    it->from = it->from - n + m;
    it->to = it->to - n + m;
  }
  // Taken as an index, because erase invalidates the iterators.
  const auto place = first - runs_.begin();
  const auto replaced = static_cast<std::size_t>(last - first);
  if (replaced == k) {
    std::copy(middle, middle + k, first);
  } else {
    runs_.erase(first, last);
    runs_.insert(runs_.begin() + place, middle, middle + k);
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  // Surrogates and values beyond U+10FFFF have no valid UTF-8 form, so they become the replacement
  // character.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, gives E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t ShownCharacter(char32_t c) {
  // Control characters map to their visible pictures, so a tab (9) becomes U+2409.
  if (c < 0x20) return 0x2400 + c;
  if (c == 0x7F) return U'\u2421';
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return U'\uFFFD';
  return c;
}

void AppendUtf16(char32_t c, QString& out) {
  if (c > 0xFFFF) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(static_cast<char16_t>(c));
  }
}

// The result can be longer than the stored text, as a line feed among the characters becomes two;
// positions in one are not positions in the other.
QString ShownText(Code code, std::string_view bytes, const CharRuns& runs) {
  QString out;
  ForEachRun(
      bytes, runs, [&](std::string_view piece) { out += DecodeText(code, piece); },
      [&](std::string_view piece) {
        ForEachStoredChar(piece, [&](char32_t c, std::string_view) {
          if (c == U'\n')
            out += QStringLiteral("\r\n");
          else
            AppendUtf16(ShownCharacter(c), out);
        });
      });
  return out;
}

// Unlike ShownText, leaves control characters and line feeds among the characters as they are.
QString UnicodeText(Code code, std::string_view bytes, const CharRuns& runs) {
  QString out;
  ForEachRun(
      bytes, runs, [&](std::string_view piece) { out += DecodeText(code, piece); },
      [&](std::string_view piece) {
        out += QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
      });
  return out;
}

// Appends to out without clearing it. After the first character that does not fit, no more
// characters are encoded though bytes and line feeds still are appended, so out is incomplete when
// the result is false.
bool BytesInCode(Code code, std::string_view bytes, const CharRuns& runs, std::string& out) {
  bool fits = true;
  ForEachRun(
      bytes, runs, [&](std::string_view piece) { out += piece; },
      [&](std::string_view piece) {
        ForEachStoredChar(piece, [&](char32_t c, std::string_view stored) {
          if (c == U'\n')
            out += stored;
          else if (fits)
            fits = EncodeChar(code, c, out);
        });
      });
  return fits;
}

}  // namespace gbbig::ui
