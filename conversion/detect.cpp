#include "conversion/detect.h"

#include <array>
#include <cstring>

#include "conversion/direction.h"
#include "conversion/embedded.h"

// Costs of every GB2312 code (94 x 94, lead and trail 0xA1..0xFE) and every Big5 code (94 x 191,
// lead 0xA1..0xFE, trail 0x40..0xFE), one byte each in eighths of a bit; 255: not a character.
GBBIG_EMBEDDED_BLOCK(FREQGB)
GBBIG_EMBEDDED_BLOCK(FREQBIG)

namespace gbbig {
namespace {

// The Big5 reading pairs wherever the GB2312 reading does, and where only it pairs, the
// GB2312 reading leaves both bytes single, neither of them a lead byte: the two readings' units
// end at the same places, so one walk over the Big5 reading's units serves both.
constexpr Direction kWalk = Direction::BigToGb;
static_assert(LowestTrail(kWalk) == kBelowEveryPair);

// Every lead byte, kUncovered included, and every trail byte of the walk.
constexpr int kColumns = 0x100 - LowestTrail(kWalk);
constexpr int kRows = 0x100 - kLowestLead;
// The frequency blocks cover what the tables cover: kCoveredLeads rows of Columns(d) bytes.
constexpr int kCoveredLeads = kUncovered - kLowestLead;                     // 94
constexpr int Columns(Direction d) { return kUncovered - LowestTrail(d); }  // 94 or 191
constexpr std::uint8_t kNotACharacter = 255;
// What a pair that is no character of the set costs that reading: dearer than the rarest
// character by far, yet finite, so that one stray pair in a long text does not decide alone.
constexpr int kInvalidCost = 8 * 40;
// A reading is plausible with at most one bad unit for this many characters.
constexpr std::uint64_t kGoodPerBad = 8;

// The costs of both readings of one pair of the walk.
struct PairCost {
  std::int16_t gb;
  std::int16_t big;
};
using PairTable = std::array<PairCost, kRows * kColumns>;

int Cost(std::uint8_t stored) { return stored == kNotACharacter ? kInvalidCost : stored; }

int Index(std::uint8_t lead, std::uint8_t trail) {
  return (lead - kLowestLead) * kColumns + (trail - LowestTrail(kWalk));
}

// The cost of reading the pair as a character of direction d's source code.
int ReadingCost(Direction d, BlockBytes freq, std::uint8_t lead, std::uint8_t trail) {
  const int columns = Columns(d);
  if (freq.size != std::size_t{kCoveredLeads} * columns || !Covers(d, lead, trail))
    return kInvalidCost;
  return Cost(freq.data[(lead - kLowestLead) * columns + (trail - LowestTrail(d))]);
}

// For each pair of the walk: the cost of the GB2312 reading and of the Big5 reading.  A pair
// that the GB2312 reading leaves as two single bytes costs that reading as no character.
PairTable BuildTable() {
  const BlockBytes gb = EmbeddedBlock_FREQGB();
  const BlockBytes big = EmbeddedBlock_FREQBIG();
  PairTable table{};
  for (int lead = kLowestLead; lead < 0x100; ++lead) {
    for (int trail = LowestTrail(kWalk); trail < 0x100; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead);
      const auto t = static_cast<std::uint8_t>(trail);
      table[Index(l, t)] = {static_cast<std::int16_t>(ReadingCost(Direction::GbToBig, gb, l, t)),
                            static_cast<std::int16_t>(ReadingCost(Direction::BigToGb, big, l, t))};
    }
  }
  return table;
}

const PairTable& Table() {
  static const PairTable table = BuildTable();
  return table;
}

// The GB2312 reading's cost minus the Big5 reading's, for each pair of the walk: all that the
// view guess needs.
using DiffTable = std::array<std::int16_t, kRows * kColumns>;

const DiffTable& Differences() {
  static const DiffTable table = [] {
    DiffTable diff{};
    const PairTable& costs = Table();
    for (std::size_t i = 0; i < diff.size(); ++i)
      diff[i] = static_cast<std::int16_t>(costs[i].gb - costs[i].big);
    return diff;
  }();
  return table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool IsAsciiLetter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// The letters of Latin-1 Supplement and Latin Extended-A, those of the languages of Europe
// (× and ÷ are no letters).
bool IsLatinLetter(std::uint32_t c) { return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7; }

// The control bytes among n: the C0 controls other than tab, line feed, vertical tab, form
// feed, carriage return, the end-of-file mark 0x1A and escape.  Those occur in text; the others
// only in binary data.
std::uint64_t CountControls(const std::uint8_t* data, std::size_t n) {
  // In blocks whose count fits a byte, so that the loop runs on vectors.
  std::uint64_t count = 0;
  while (n != 0) {
    const std::size_t m = n < 255 ? n : 255;
    std::uint8_t block = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint8_t b = data[i];
      const int control = (b < 0x09) + (static_cast<std::uint8_t>(b - 0x0E) < 0x0C) +
                          (static_cast<std::uint8_t>(b - 0x1C) < 0x04);
      block = static_cast<std::uint8_t>(block + control);
    }
    count += block;
    data += m;
    n -= m;
  }
  return count;
}

// The cost of a character above U+007F in the UTF-8 reading, in eighths of a bit.
int CharCost(std::uint32_t c, bool afterLetter) {
  if (afterLetter && IsLatinLetter(c)) return 48;  // within a word of a Latin script
  if (c >= 0x4E00 && c <= 0x9FFF) return 88;       // CJK ideographs: about a hanzi of GB2312
  if (c >= 0x3000 && c <= 0x303F) return 64;       // CJK punctuation
  if (c >= 0xFF01 && c <= 0xFF65) return 64;       // full-width forms
  if (c >= 0x2010 && c <= 0x203B) return 72;       // dashes, quotation marks, ellipsis
  if (c == 0xFEFF) return 0;                       // the byte order mark
  if (c >= 0x3400 && c <= 0x4DBF) return 136;      // CJK extension A
  if (c >= 0xF900 && c <= 0xFAFF) return 136;      // CJK compatibility ideographs
  if (c >= 0x3040 && c <= 0x30FF) return 96;       // kana
  if (c >= 0xAC00 && c <= 0xD7A3) return 96;       // hangul
  if (c >= 0x20000 && c <= 0x3FFFF) return 136;    // CJK extensions B and on
  if (c >= 0x40000) return kInvalidCost;           // unassigned planes, tags, private use
  if (c < 0xA0) return kInvalidCost;               // C1 controls
  // Two bytes (Latin letters, Greek, Cyrillic, ...): dearer than the dearest GB2312 or Big5
  // code whose bytes are the same.
  if (c < 0x800) return 176;
  if (c >= 0xE000 && c <= 0xF8FF) return 160;  // private use
  return 128;                                  // other symbols, other scripts
}

// Walks the units of the walk: onPair(lead, trail) for each pair, onSingle() for each byte
// above 0x7F outside a pair.  pending: a lead byte left over from the previous piece, or -1;
// on return, the piece's last byte when it is a lead (a pair or a single byte, as the next
// piece tells).
template <typename OnPair, typename OnSingle>
void Walk(const std::uint8_t* data, std::size_t n, int& pending, OnPair onPair, OnSingle onSingle) {
  if (n == 0) return;
  std::size_t i = 0;
  if (pending >= 0) {
    const auto lead = static_cast<std::uint8_t>(pending);
    if (IsPair(kWalk, lead, data[0])) {
      onPair(lead, data[0]);
      i = 1;
    } else {
      onSingle();
    }
    pending = -1;
  }
  while (i + 1 < n) {
    const std::uint8_t lead = data[i];
    if (IsPair(kWalk, lead, data[i + 1])) {  // a unit of two: the loop keeps i + 1 < n
      onPair(lead, data[i + 1]);
      i += 2;
      continue;
    }
    ++i;
    if (lead < 0x80) {
      // Within ASCII: skip eight bytes at a time while none of them has the high bit set.
      std::uint64_t word;
      while (i + 8 <= n) {
        std::memcpy(&word, data + i, sizeof word);
        if ((word & kHighBits) != 0) break;
        i += 8;
      }
    } else {
      onSingle();
    }
  }
  if (i < n) {
    if (IsLead(data[i]))
      pending = data[i];
    else if (data[i] >= 0x80)
      onSingle();
  }
}

}  // namespace

namespace detail {

void LegacyReading::Feed(const std::uint8_t* data, std::size_t n) {
  const PairCost* table = Table().data();
  std::int64_t gb = 0;
  std::int64_t big = 0;
  std::uint64_t pairCount = 0;
  std::uint64_t gbBad = 0;
  std::uint64_t bigBad = 0;
  std::uint64_t single = 0;
  Walk(
      data, n, pending,
      [&](std::uint8_t lead, std::uint8_t trail) {
        const PairCost c = table[Index(lead, trail)];
        gb += c.gb;
        big += c.big;
        ++pairCount;
        gbBad += c.gb == kInvalidCost;
        bigBad += c.big == kInvalidCost;
      },
      [&] { ++single; });
  gbCost += gb;
  bigCost += big;
  pairs += pairCount;
  gbInvalid += gbBad;
  bigInvalid += bigBad;
  strays += single;
}

void Utf8Reading::Feed(const std::uint8_t* data, std::size_t n) {
  // Once a sequence was ill-formed, the bytes are no UTF-8: only the control bytes still count.
  if (invalid != 0) {
    controls += CountControls(data, n);
    return;
  }
  std::size_t i = 0;
  while (i < n) {
    // The continuation bytes of the character begun, as far as this piece holds them.
    while (need != 0 && i < n) {
      const std::uint8_t b = data[i];
      if (b < low || b > high) {
        ++invalid;  // cut short
        controls += CountControls(data + i, n - i);
        return;
      }
      code = code << 6 | (b & 0x3Fu);
      low = 0x80;
      high = 0xBF;
      ++i;
      if (--need == 0) {
        cost += CharCost(code, afterLetter);
        ++chars;
        letter = IsLatinLetter(code);
      }
    }
    if (i == n) break;
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      // A run of ASCII: found eight bytes at a time, its control bytes counted at once.
      const std::size_t start = i++;
      std::uint64_t word;
      while (i + 8 <= n) {
        std::memcpy(&word, data + i, sizeof word);
        if ((word & kHighBits) != 0) break;
        i += 8;
      }
      while (i < n && data[i] < 0x80) ++i;
      controls += CountControls(data + start, i - start);
      letter = IsAsciiLetter(data[i - 1]);
      continue;
    }
    ++i;
    afterLetter = letter;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      code = b & 0x0Fu;
      if (b == 0xE0) low = 0xA0;   // shortest form
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      code = b & 0x07u;
      if (b == 0xF0) low = 0x90;   // shortest form
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      ++invalid;  // a continuation byte with no start, C0, C1, F5-FF
      controls += CountControls(data + i, n - i);
      return;
    }
  }
}

}  // namespace detail

void CodeDetector::Feed(const std::uint8_t* data, std::size_t n) {
  legacy_.Feed(data, n);
  utf8_.Feed(data, n);
}

CodeGuess CodeDetector::Result() const {
  // A lead byte still pending is the text's last byte: a single byte in both readings.
  return legacy_.gbCost > legacy_.bigCost ? CodeGuess::Big5 : CodeGuess::Gb2312;
}

CodeAnswer CodeDetector::Answer() const {
  const detail::LegacyReading& l = legacy_;
  // A lead byte still pending is the text's last byte: a single byte.
  const std::uint64_t strays = l.strays + (l.pending >= 0 ? 1 : 0);
  if (l.pairs == 0 && strays == 0) return CodeAnswer::Ascii;
  const std::uint64_t controls = utf8_.controls;
  const auto plausible = [](std::uint64_t good, std::uint64_t bad) {
    return good > 0 && bad * kGoodPerBad <= good;
  };
  const bool utf8 = utf8_.invalid == 0 && utf8_.need == 0 && plausible(utf8_.chars, controls);
  // The two legacy readings, the one that the view guess picks first.
  struct Reading {
    CodeAnswer answer;
    std::uint64_t invalid;
    std::int64_t cost;
  };
  const Reading gb{CodeAnswer::Gb2312, l.gbInvalid, l.gbCost};
  const Reading big{CodeAnswer::Big5, l.bigInvalid, l.bigCost};
  const bool bigFirst = Result() == CodeGuess::Big5;
  for (const Reading& r : {bigFirst ? big : gb, bigFirst ? gb : big}) {
    if (!plausible(l.pairs - r.invalid, r.invalid + strays + controls)) continue;
    // UTF-8 is plausible too: the cheaper reading.  The single bytes of the walk cost the
    // legacy reading as no character; in the UTF-8 reading they are parts of characters.
    const std::int64_t cost = r.cost + static_cast<std::int64_t>(strays) * kInvalidCost;
    return utf8 && utf8_.cost < cost ? CodeAnswer::Utf8 : r.answer;
  }
  return utf8 ? CodeAnswer::Utf8 : CodeAnswer::Unknown;
}

const char* CodeAnswerName(CodeAnswer answer) {
  switch (answer) {
    case CodeAnswer::Gb2312:
      return "GB2312";
    case CodeAnswer::Big5:
      return "Big5";
    case CodeAnswer::Utf8:
      return "UTF-8";
    case CodeAnswer::Ascii:
      return "ASCII";
    case CodeAnswer::Unknown:
      break;
  }
  return "unknown";
}

CodeGuess DetectCode(const std::uint8_t* data, std::size_t n) {
  const std::int16_t* table = Differences().data();
  std::int64_t gbMinusBig = 0;
  int pending = -1;
  Walk(
      data, n, pending,
      [&](std::uint8_t lead, std::uint8_t trail) { gbMinusBig += table[Index(lead, trail)]; },
      [] {});
  return gbMinusBig > 0 ? CodeGuess::Big5 : CodeGuess::Gb2312;
}

CodeAnswer IdentifyCode(const std::uint8_t* data, std::size_t n) {
  CodeDetector detector;
  detector.Feed(data, n);
  return detector.Answer();
}

}  // namespace gbbig
