#include "conversion/detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "conversion/direction.h"
#include "conversion/freq_block.h"
#include "conversion/line_convert.h"
#include "conversion/simd.h"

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
// What a pair that is no character of the set costs that reading: dearer than the rarest
// character by far, yet finite, so that one stray pair in a long text does not decide alone.
constexpr int kInvalidCost = 8 * 40;
// A reading is plausible with at most one bad unit for this many characters.
constexpr std::uint64_t kGoodPerBad = 8;
// What a character of GBK's own rows costs the GBK reading: a rare hanzi, about one in 2^17.
constexpr int kGbkOwnCost = 8 * 17;

// The costs of the readings of one pair of the walk: GB2312 and Big5 in eighths of a bit,
// EUC-JP and EUC-KR in whole bits.
struct PairCost {
  std::int16_t gb;
  std::int16_t big;
  std::int16_t jpBits;
  std::int16_t krBits;
};
using PairTable = std::array<PairCost, kRows * kColumns>;

int Cost(std::uint8_t stored) { return stored == kNotACharacter ? kInvalidCost : stored; }

int Index(std::uint8_t lead, std::uint8_t trail) {
  return (lead - kLowestLead) * kColumns + (trail - LowestTrail(kWalk));
}

// The Japanese and Korean readings.  EUC-JP (JIS X 0208) and EUC-KR (KS X 1001) place a
// character set of 94 x 94 cells on lead and trail bytes 0xA1..0xFE, as GB2312 does.  Each cell
// costs by its class, the share of the class in running text spread evenly over its cells:
// -log2(share / cells) in whole bits, so that a reading's sum fits a narrow field of the packed
// table below.  The shares are rough and the classes wide: what tells the scripts apart is where
// their text falls (kana rows, hangul rows, the rows of rarer characters), not which character
// of a class it is.
constexpr int kEastInvalidBits = 31;  // no character of the set, or a trail byte below 0xA1
static_assert(kEastInvalidBits < 1 << 5);

// A run of assigned cells of one row: trail bytes first..last.
struct CellRun {
  std::uint8_t lead;
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t bits;
};

// Punctuation, digits, Latin and Greek letters and the other symbols: all three scripts have
// them, so they say little of which one a text is in.  Both readings cost them as the Chinese
// readings cost their rarer symbols, so that only the letters of each script decide.
constexpr std::uint8_t kSymbolBits = 20;

// JIS X 0208: punctuation, symbols, digits and Latin letters; hiragana (about a third of
// Japanese text) and katakana (as common again in technical writing); Greek, Cyrillic and box
// drawing; rows 16-47 the 2965 kanji of level 1 (about a quarter of the text), rows 48-84 the
// 3390 of level 2 (rare).  Rows 9-15 and 85-94 are empty.
constexpr CellRun kJisX0208[] = {
    {0xA1, 0xA1, 0xFE, kSymbolBits}, {0xA2, 0xA1, 0xAE, kSymbolBits},
    {0xA2, 0xBA, 0xC1, kSymbolBits}, {0xA2, 0xCA, 0xD0, kSymbolBits},
    {0xA2, 0xDC, 0xEA, kSymbolBits}, {0xA2, 0xF2, 0xF9, kSymbolBits},
    {0xA2, 0xFE, 0xFE, kSymbolBits}, {0xA3, 0xB0, 0xB9, kSymbolBits},
    {0xA3, 0xC1, 0xDA, kSymbolBits}, {0xA3, 0xE1, 0xFA, kSymbolBits},
    {0xA4, 0xA1, 0xF3, 8},           {0xA5, 0xA1, 0xF6, 8},
    {0xA6, 0xA1, 0xB8, kSymbolBits}, {0xA6, 0xC1, 0xD8, kSymbolBits},
    {0xA7, 0xA1, 0xC1, kSymbolBits}, {0xA7, 0xD1, 0xF1, kSymbolBits},
    {0xA8, 0xA1, 0xC0, kSymbolBits}, {0xCF, 0xA1, 0xD3, 13},
    {0xF4, 0xA1, 0xA6, 17},
};

// KS X 1001: punctuation, symbols, full-width ASCII, hangul letters, numerals, Greek, box
// drawing, units, circled forms, kana, Cyrillic; rows 16-40 the 2350 hangul syllables (nearly
// all of Korean text); rows 42-93 the 4888 hanja (rare in modern text).  Rows 13-15, 41 and 94
// are empty or for the user.
constexpr CellRun kKsX1001[] = {
    {0xA1, 0xA1, 0xFE, kSymbolBits}, {0xA2, 0xA1, 0xE7, kSymbolBits},
    {0xA3, 0xA1, 0xFE, kSymbolBits}, {0xA4, 0xA1, 0xFE, kSymbolBits},
    {0xA5, 0xA1, 0xAA, kSymbolBits}, {0xA5, 0xB0, 0xB9, kSymbolBits},
    {0xA5, 0xC1, 0xD8, kSymbolBits}, {0xA5, 0xE1, 0xF8, kSymbolBits},
    {0xA6, 0xA1, 0xE4, kSymbolBits}, {0xA7, 0xA1, 0xEF, kSymbolBits},
    {0xA8, 0xA1, 0xA4, kSymbolBits}, {0xA8, 0xA6, 0xA6, kSymbolBits},
    {0xA8, 0xA8, 0xAF, kSymbolBits}, {0xA8, 0xB1, 0xFE, kSymbolBits},
    {0xA9, 0xA1, 0xFE, kSymbolBits}, {0xAA, 0xA1, 0xF3, kSymbolBits},
    {0xAB, 0xA1, 0xF6, kSymbolBits}, {0xAC, 0xA1, 0xC1, kSymbolBits},
    {0xAC, 0xD1, 0xF1, kSymbolBits},
};

// Rows whose cells are all characters: leads first..last.
struct RowSpan {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t bits;
};

// The cost in bits of the cell lead, trail in a set given by its runs of cells and its whole
// rows.
template <std::size_t N, std::size_t M>
constexpr int EastCost(const CellRun (&runs)[N], const RowSpan (&rows)[M], std::uint8_t lead,
                       std::uint8_t trail) {
  if (trail < 0xA1 || trail > 0xFE) return kEastInvalidBits;
  for (const CellRun& r : runs)
    if (r.lead == lead && trail >= r.first && trail <= r.last) return r.bits;
  for (const RowSpan& r : rows)
    if (lead >= r.first && lead <= r.last) return r.bits;
  return kEastInvalidBits;
}

// EUC-JP: kanji of level 1 in rows 0xB0..0xCE (and 0xCF in part), of level 2 in 0xD0..0xF3
// (and 0xF4 in part).
constexpr RowSpan kJisKanji[] = {{0xB0, 0xCE, 13}, {0xD0, 0xF3, 17}};
constexpr int JapaneseBits(std::uint8_t lead, std::uint8_t trail) {
  return EastCost(kJisX0208, kJisKanji, lead, trail);
}

// EUC-KR: hangul syllables in rows 0xB0..0xC8, hanja in 0xCA..0xFD.
constexpr RowSpan kKsSyllables[] = {{0xB0, 0xC8, 11}, {0xCA, 0xFD, 19}};
constexpr int KoreanBits(std::uint8_t lead, std::uint8_t trail) {
  return EastCost(kKsX1001, kKsSyllables, lead, trail);
}

static_assert(JapaneseBits(0xA4, 0xCE) == 8 && JapaneseBits(0xCF, 0xD4) == kEastInvalidBits &&
              JapaneseBits(0xB0, 0xA1) == 13 && JapaneseBits(0xF4, 0xA6) == 17 &&
              JapaneseBits(0xA4, 0x40) == kEastInvalidBits && JapaneseBits(0xF5, 0xA1) == 31);
static_assert(KoreanBits(0xC8, 0xFE) == 11 && KoreanBits(0xC9, 0xA1) == kEastInvalidBits &&
              KoreanBits(0xCA, 0xA1) == 19 && KoreanBits(0xFE, 0xA1) == kEastInvalidBits &&
              KoreanBits(0xAD, 0xA1) == kEastInvalidBits && KoreanBits(0xB0, 0xFF) == 31);

// For each pair of the walk: the cost of the GB2312 reading and of the Big5 reading, from the
// frequency blocks, and of the Japanese and Korean ones.  A pair that the GB2312 reading leaves
// as two single bytes costs that reading as no character.
PairTable BuildTable() {
  const FrequencyBlock gb = EmbeddedFrequencyBlock(Direction::GbToBig);
  const FrequencyBlock big = EmbeddedFrequencyBlock(Direction::BigToGb);
  PairTable table{};
  for (int lead = kLowestLead; lead < 0x100; ++lead) {
    for (int trail = LowestTrail(kWalk); trail < 0x100; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead);
      const auto t = static_cast<std::uint8_t>(trail);
      table[Index(l, t)] = {static_cast<std::int16_t>(Cost(gb.Cost(l, t))),
                            static_cast<std::int16_t>(Cost(big.Cost(l, t))),
                            static_cast<std::int16_t>(JapaneseBits(l, t)),
                            static_cast<std::int16_t>(KoreanBits(l, t))};
    }
  }
  return table;
}

const PairTable& Table() {
  static const PairTable table = BuildTable();
  return table;
}

using simd::kHighBits;

constexpr bool IsAsciiLetter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// The letters of Latin-1 Supplement and Latin Extended-A, those of the languages of Europe
// (× and ÷ are no letters).
constexpr bool IsLatinLetter(std::uint32_t c) {
  return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7;
}

// 1 for a control byte, else 0: the C0 controls other than tab, line feed, vertical tab, form
// feed, carriage return, the end-of-file mark 0x1A and escape.  Those occur in text; the others
// only in binary data.
constexpr int Control(std::uint8_t b) {
  return (b < 0x09) + (static_cast<std::uint8_t>(b - 0x0E) < 0x0C) +
         (static_cast<std::uint8_t>(b - 0x1C) < 0x04);
}

// The control bytes among n.
std::uint64_t CountControls(const std::uint8_t* data, std::size_t n) {
  // In blocks whose count fits a byte, so that the loop runs on vectors.
  std::uint64_t count = 0;
  while (n != 0) {
    const std::size_t m = n < 255 ? n : 255;
    std::uint8_t block = 0;
    for (std::size_t i = 0; i < m; ++i) block = static_cast<std::uint8_t>(block + Control(data[i]));
    count += block;
    data += m;
    n -= m;
  }
  return count;
}

// The cost of a character above U+007F in the UTF-8 reading, in eighths of a bit.
constexpr int CharCost(std::uint32_t c, bool afterLetter) {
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

// A byte that starts a sequence of UTF-8: the continuation bytes that follow (0: the byte
// starts none, being a continuation byte, C0, C1 or F5-FF), the bits of the character that it
// holds, and the range of the first continuation byte (shortest forms only, no surrogates,
// nothing above U+10FFFF).
struct SequenceStart {
  std::uint8_t need;
  std::uint8_t bits;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr SequenceStart StartOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, static_cast<std::uint8_t>(b & 0x1F), 0x80, 0xBF};
  if (b >= 0xE0 && b <= 0xEF)
    return {2, static_cast<std::uint8_t>(b & 0x0F),
            static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
  if (b >= 0xF0 && b <= 0xF4)
    return {3, static_cast<std::uint8_t>(b & 0x07),
            static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0, 0};
}

// Visits the units of the walk: onPair(lead, trail) for each pair, onSingle() for each byte
// above 0x7F outside a pair.  pending: a lead byte left over from the previous piece, or -1;
// on return, the piece's last byte when it is a lead (a pair or a single byte, as the next
// piece tells).
template <typename OnPair, typename OnSingle>
void VisitUnits(const std::uint8_t* data, std::size_t n, int& pending, OnPair onPair,
                OnSingle onSingle) {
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
  std::int64_t jp = 0;
  std::int64_t kr = 0;
  VisitUnits(
      data, n, pending,
      [&](std::uint8_t lead, std::uint8_t trail) {
        const PairCost c = table[Index(lead, trail)];
        gb += c.gb;
        big += c.big;
        ++pairCount;
        gbBad += c.gb == kInvalidCost;
        bigBad += c.big == kInvalidCost;
        jp += c.jpBits;
        kr += c.krBits;
      },
      [&] { ++single; });
  gbCost += gb;
  bigCost += big;
  jpCost += 8 * jp;
  krCost += 8 * kr;
  pairs += pairCount;
  gbInvalid += gbBad;
  bigInvalid += bigBad;
  strays += single;
}

void GbkReading::Feed(const std::uint8_t* data, std::size_t n) {
  const PairCost* table = Table().data();
  std::size_t i = 0;
  // A pair of the walk: a GB2312 code as the GB2312 reading costs it; GBK/3 below the GB2312
  // rows, GBK/5 and GBK/4 beside them; leads 0xA1..0xA7 beside them are the user's.
  const auto pair = [&](std::uint8_t lead, std::uint8_t trail) {
    ++pairs;
    if (lead >= kLowestLead && trail >= kGbLowestTrail) {
      const int c = table[Index(lead, trail)].gb;
      cost += c;
      invalid += c == kInvalidCost;
    } else if (lead < kLowestLead || lead >= 0xA8) {
      cost += kGbkOwnCost;
      ++own;
    } else {
      cost += kInvalidCost;
      ++invalid;
    }
  };
  // The counts so far are those of the text so far: where they make the reading hopeless, the
  // rest cannot change that.
  if (Hopeless() || n == 0) return;
  if (pending >= 0) {
    const auto lead = static_cast<std::uint8_t>(pending);
    pending = -1;
    if (IsSupersetTrail(Direction::GbToBig, data[0])) {
      pair(lead, data[0]);
      i = 1;
    } else {
      ++strays;
    }
  }
  while (i + 1 < n && !Hopeless()) {
    if (IsSupersetPair(Direction::GbToBig, data[i], data[i + 1])) {
      pair(data[i], data[i + 1]);
      i += 2;
      continue;
    }
    strays += data[i] >= 0x80;
    ++i;
  }
  if (Hopeless()) return;
  if (i + 1 != n) return;
  if (IsSupersetLead(data[i]))
    pending = data[i];
  else
    strays += data[i] >= 0x80;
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
    const SequenceStart s = StartOf(b);
    if (s.need == 0) {
      ++invalid;  // a continuation byte with no start, C0, C1, F5-FF
      controls += CountControls(data + i, n - i);
      return;
    }
    need = s.need;
    code = s.bits;
    low = s.low;
    high = s.high;
  }
}

}  // namespace detail

namespace {

// The fast readings: windows of 64 bytes whose units are found with the masks of the line walk
// (walk:: in line_convert.h), Impl the kind of mask building.  Whatever a window cannot settle
// by masks (a piece too short, its last bytes, a character begun in the piece before, an
// ill-formed sequence) goes to the plain readings above, which carry the state across pieces.

using simd::CountBits;
using walk::kMaskWindow;

// The costs of a pair in one word, so that a run of pairs is summed by one addition each: the
// cost of the GB2312 reading when it is a character (else 0), the same of the Big5 reading,
// whether it is no GB2312 character, no Big5 character, and the costs of the EUC-JP and EUC-KR
// readings in whole bits.  The fields hold the sums of kSumPairs pairs (a cost at most 254, or
// kEastInvalidBits); the pairs are counted apart.
constexpr int kGbCostShift = 0;
constexpr int kBigCostShift = 14;
constexpr int kGbBadShift = 28;
constexpr int kBigBadShift = 35;
constexpr int kJpShift = 42;
constexpr int kKrShift = 53;
constexpr std::size_t kSumPairs = 64;
static_assert(kSumPairs * kNotACharacter < (1u << (kBigCostShift - kGbCostShift)));
static_assert(kSumPairs * kNotACharacter < (1u << (kGbBadShift - kBigCostShift)));
static_assert(kSumPairs < (1u << (kBigBadShift - kGbBadShift)));
static_assert(kSumPairs < (1u << (kJpShift - kBigBadShift)));
static_assert(kSumPairs * kEastInvalidBits < (1u << (kKrShift - kJpShift)));
static_assert(kSumPairs * kEastInvalidBits < (std::uint64_t{1} << (64 - kKrShift)));
// A block of windows whose units are listed at once, and whose packed sums are spread (below)
// before they are added to the reading: each field has the room of the next one above it.
constexpr std::size_t kSumWindows = 16;
constexpr std::uint64_t kBlockPairs = kSumWindows * kMaskWindow / 2;
static_assert(kBlockPairs * kNotACharacter < (1u << (kGbBadShift - kGbCostShift)));
static_assert(kBlockPairs * kNotACharacter < (1u << (kBigBadShift - kBigCostShift)));
static_assert(kBlockPairs < (1u << (kJpShift - kGbBadShift)));
static_assert(kBlockPairs < (1u << (kKrShift - kBigBadShift)));
static_assert(kBlockPairs * kEastInvalidBits < (std::uint64_t{1} << (64 - kJpShift)));

// The packed costs indexed by the two bytes of a pair as one 16-bit number, trail byte high,
// so that a pair is found with one load of two bytes: lead bytes below kLowestLead stay unused.
constexpr std::size_t kFirstWide = std::size_t{LowestTrail(kWalk)} << 8;
using PackedTable = std::array<std::uint64_t, 0x10000 - kFirstWide>;

std::size_t WideIndex(std::uint8_t lead, std::uint8_t trail) {
  return (std::size_t{trail} << 8 | lead) - kFirstWide;
}

const PackedTable& Packed() {
  static const PackedTable table = [] {
    PackedTable packed{};
    const PairTable& costs = Table();
    const auto field = [](int cost, int costShift, int badShift) {
      return cost == kInvalidCost ? std::uint64_t{1} << badShift
                                  : static_cast<std::uint64_t>(cost) << costShift;
    };
    for (int lead = kLowestLead; lead < 0x100; ++lead) {
      for (int trail = LowestTrail(kWalk); trail < 0x100; ++trail) {
        const auto l = static_cast<std::uint8_t>(lead);
        const auto t = static_cast<std::uint8_t>(trail);
        const PairCost cost = costs[Index(l, t)];
        packed[WideIndex(l, t)] = field(cost.gb, kGbCostShift, kGbBadShift) |
                                  field(cost.big, kBigCostShift, kBigBadShift) |
                                  static_cast<std::uint64_t>(cost.jpBits) << kJpShift |
                                  static_cast<std::uint64_t>(cost.krBits) << kKrShift;
      }
    }
    return packed;
  }();
  return table;
}

// The packed sums of the four pairs at p[0 .. 8).  Where bytes are little-endian, the two
// bytes of a pair loaded as one number are its index, one load each (fewer instructions than
// taking the four from one load of eight bytes).
inline std::uint64_t FourPairs(const std::uint64_t* table, const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto at = [&](int k) {
      std::uint16_t index;
      std::memcpy(&index, p + 2 * k, sizeof index);
      return table[index - kFirstWide];
    };
    return (at(0) + at(1)) + (at(2) + at(3));
  } else {
    const std::uint64_t x = simd::Load64(p);  // byte k at bits 8k .. 8k + 7
    const auto at = [&](int k) { return table[((x >> (16 * k)) & 0xFFFF) - kFirstWide]; };
    return (at(0) + at(1)) + (at(2) + at(3));
  }
}

// The bits from shift up to next.
constexpr std::uint64_t FieldMask(int shift, int next) {
  return ((std::uint64_t{1} << (next - shift)) - 1) << shift;
}

// The packed sums of many pairs: the fields of packed sums (of up to kSumPairs pairs each)
// spread over two words, every other field in each, so that each field has the room of the
// next one above it as well, and the pairs counted.
class SpreadSums {
 public:
  void Add(std::uint64_t sums, std::size_t pairs) {
    even_ += sums & kEven;
    odd_ += (sums >> kBigCostShift) & kOdd;
    pairs_ += pairs;
  }

  std::size_t Pairs() const { return pairs_; }

  // Adds the sums to the reading.
  void AddTo(detail::LegacyReading& r) const {
    const auto field = [](std::uint64_t word, int shift, int next) {
      return static_cast<std::int64_t>((word & FieldMask(shift, next)) >> shift);
    };
    const std::int64_t gbBad = field(even_, kGbBadShift, kJpShift);
    const std::int64_t bigBad = field(odd_, kBigBadShift - kBigCostShift, kKrShift - kBigCostShift);
    r.gbCost += field(even_, kGbCostShift, kGbBadShift) + gbBad * kInvalidCost;
    r.bigCost += field(odd_, 0, kBigBadShift - kBigCostShift) + bigBad * kInvalidCost;
    r.gbInvalid += static_cast<std::uint64_t>(gbBad);
    r.bigInvalid += static_cast<std::uint64_t>(bigBad);
    r.pairs += pairs_;
    r.jpCost += 8 * static_cast<std::int64_t>(even_ >> kJpShift);
    r.krCost += 8 * static_cast<std::int64_t>(odd_ >> (kKrShift - kBigCostShift));
  }

 private:
  // GB2312 cost, GB2312 bad, EUC-JP cost; Big5 cost, Big5 bad, EUC-KR cost shifted down.
  static constexpr std::uint64_t kEven = FieldMask(kGbCostShift, kBigCostShift) |
                                         FieldMask(kGbBadShift, kBigBadShift) |
                                         FieldMask(kJpShift, kKrShift);
  static constexpr std::uint64_t kOdd =
      FieldMask(0, kGbBadShift - kBigCostShift) |
      FieldMask(kBigBadShift - kBigCostShift, kJpShift - kBigCostShift) |
      FieldMask(kKrShift - kBigCostShift, 64 - kBigCostShift);
  std::uint64_t even_ = 0;
  std::uint64_t odd_ = 0;
  std::size_t pairs_ = 0;
};


// Counts the control bytes of windows: Add for each window, Take for the count so far.
template <class Impl>
class ControlCounter {
 public:
  void Add(const std::uint8_t* p) {
    // Eight bytes at a time: most words of text have no byte below 0x20.
    for (std::size_t w = 0; w < kMaskWindow; w += 8) {
      if ((~simd::AtLeastBytes<0x20>(simd::Load64(p + w)) & simd::kHighBits) == 0) continue;
      for (std::size_t k = w; k < w + 8; ++k) count_ += static_cast<std::uint64_t>(Control(p[k]));
    }
  }
  std::uint64_t Take() { return std::exchange(count_, 0); }

 private:
  std::uint64_t count_ = 0;
};

#if GBBIG_HAVE_SSE2
// Each control byte subtracts 1 from its lane of 16, up to 4 a window: Take is due within 63
// windows.
static_assert(kSumWindows * kMaskWindow / 16 < 0x100);
template <>
class ControlCounter<walk::Sse2> {
 public:
  void Add(const std::uint8_t* p) {
    for (int k = 0; k < 4; ++k) {
      const simd::Bytes16 x = walk::Sse2::Load(p, k);
      // Below 0x20 and none of 0x09-0x0D, 0x1A, 0x1B.
      const simd::Bytes16 text = simd::Or(Within(x, 0x09, 0x04), Within(x, 0x1A, 0x01));
      lanes_ = simd::Sub(lanes_, simd::AndNot(text, Within(x, 0x00, 0x1F)));
    }
  }
  std::uint64_t Take() { return simd::SumBytes(std::exchange(lanes_, simd::Zero())); }

 private:
  // Bytes from lo to lo + span as 0xFF, the others as 0.
  static simd::Bytes16 Within(simd::Bytes16 v, std::uint8_t lo, std::uint8_t span) {
    return simd::Equal(simd::SubToZero(simd::Sub(v, simd::Splat(lo)), simd::Splat(span)),
                       simd::Zero());
  }
  simd::Bytes16 lanes_ = simd::Zero();
};
#endif
constexpr bool NoControlFrom(int b) {
  return b > 0xFF || (Control(static_cast<std::uint8_t>(b)) == 0 && NoControlFrom(b + 1));
}
static_assert(NoControlFrom(LowestTrail(kWalk)));
static_assert(Control(0x09) == 0 && Control(0x0D) == 0 && Control(0x1A) == 0 &&
              Control(0x1B) == 0 && Control(0x08) == 1 && Control(0x0E) == 1 &&
              Control(0x19) == 1 && Control(0x1C) == 1 && Control(0x1F) == 1 && Control(0x20) == 0);

// The masks of a window that the legacy reading needs: bytes of 0x80 and above, possible lead
// bytes, and trail bytes of the walk.
struct LegacyClasses {
  std::uint64_t high;
  walk::Masks walk;
};

template <class Impl>
struct LegacyMasks {
  static LegacyClasses Build(const std::uint8_t* p) {
    return {
        Impl::template AtLeast<0x80>(p),
        {Impl::template AtLeast<kLowestLead>(p), Impl::template AtLeast<LowestTrail(kWalk)>(p), 0}};
  }
};

#if GBBIG_HAVE_SSE2
// The same from signed comparisons, one instruction each: bytes of 0x80 and above are the
// negative ones, in their order.
template <>
struct LegacyMasks<walk::Sse2> {
  static_assert(kLowestLead > 0x80 && LowestTrail(kWalk) < 0x80);
  static LegacyClasses Build(const std::uint8_t* p) {
    const simd::Bytes16 lead = simd::Splat(static_cast<std::uint8_t>(kLowestLead - 1));
    const simd::Bytes16 trail = simd::Splat(static_cast<std::uint8_t>(LowestTrail(kWalk) - 1));
    std::uint64_t high = 0, leads = 0, trails = 0;
    for (int k = 0; k < 4; ++k) {
      const simd::Bytes16 x = walk::Sse2::Load(p, k);
      const auto bits = [](simd::Bytes16 v) { return std::uint64_t{simd::TopBits(v)}; };
      high |= bits(x) << (16 * k);
      leads |= bits(simd::GreaterSigned(x, lead)) << (16 * k);    // or below 0x80
      trails |= bits(simd::GreaterSigned(x, trail)) << (16 * k);  // below 0x80 only
    }
    return {high, {leads & high, trails | high, 0}};
  }
};
#endif

// The legacy reading of data, the control bytes of data given back (when Controls, else 0).
template <class Impl, bool Controls = true>
std::uint64_t FeedLegacy(detail::LegacyReading& r, const std::uint8_t* data, std::size_t n) {
  constexpr std::uint8_t kTrail = LowestTrail(kWalk);
  const std::uint64_t* table = Packed().data();
  const auto pairAt = [table](const std::uint8_t* p) { return table[WideIndex(p[0], p[1])]; };
  std::uint64_t carry = 0;  // 1 when data[i] is the trail byte of a pair begun before it
  ControlCounter<Impl> controls;
  std::uint64_t controlCount = 0;
  std::uint64_t strays = 0;
  std::size_t i = 0;
  if (r.pending >= 0 && n != 0) {
    const auto lead = static_cast<std::uint8_t>(r.pending);
    r.pending = -1;
    if (IsPair(kWalk, lead, data[0])) {
      SpreadSums pair;
      pair.Add(table[WideIndex(lead, data[0])], 1);
      pair.AddTo(r);
      carry = 1;
    } else {
      ++strays;
    }
  }
  // Every window with the byte after it inside the piece, kSumWindows at a time as a block: the
  // lead bytes of a window that is not all pairs are listed as positions in the block, without
  // a branch per pair, and summed in one loop for the block.
  std::uint16_t positions[kBlockPairs + 4];
  while (n - i > kMaskWindow) {
    const std::uint8_t* block = data + i;
    SpreadSums spread;
    std::uint64_t sums = 0;  // of listed pairs
    std::size_t summed = 0;  // the pairs in sums, up to kSumPairs
    std::uint16_t* listed = positions;
    for (std::size_t w = 0; w < kSumWindows && n - i > kMaskWindow; ++w, i += kMaskWindow) {
      const std::uint8_t* p = data + i;
      if (Impl::template Any<0x80>(p) == 0) {
        if constexpr (Controls) controls.Add(p);
        carry = 0;
        continue;
      }
      const LegacyClasses m = LegacyMasks<Impl>::Build(p);
      // A control byte is below the lowest trail byte: in Chinese text no byte is.
      if (Controls && ~m.walk.trail != 0) controls.Add(p);
      const std::uint64_t leads = walk::WindowLeads<kTrail>(m.walk, p[kMaskWindow], carry);
      const std::uint64_t inPairs = leads | leads << 1 | carry;
      // Bytes above 0x7F outside pairs are rare in text.
      if (const std::uint64_t single = m.high & ~inPairs; single != 0)
        strays += static_cast<std::uint64_t>(CountBits(single));
      carry = leads >> 63;
      // A window of nothing but pairs (Chinese text): four pairs from each load of eight bytes.
      if (leads == walk::kEvenBits) {
        std::uint64_t sum = FourPairs(table, p) + FourPairs(table, p + 8);
        sum += FourPairs(table, p + 16) + FourPairs(table, p + 24);
        sum += FourPairs(table, p + 32) + FourPairs(table, p + 40);
        sum += FourPairs(table, p + 48) + FourPairs(table, p + 56);
        spread.Add(sum, kMaskWindow / 2);
      } else if (leads == ~walk::kEvenBits) {
        std::uint64_t sum = FourPairs(table, p + 1) + FourPairs(table, p + 9);
        sum += FourPairs(table, p + 17) + FourPairs(table, p + 25);
        sum += FourPairs(table, p + 33) + FourPairs(table, p + 41);
        sum += FourPairs(table, p + 49) + FourPairs(table, p + 57);
        spread.Add(sum, kMaskWindow / 2);
      } else {
        listed = walk::AppendPositions(listed, leads, w * kMaskWindow);
      }
    }
    static_assert(kMaskWindow / 2 <= kSumPairs && kSumPairs % 4 == 0);
    const std::size_t count = static_cast<std::size_t>(listed - positions);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {  // four positions from each load of eight bytes
      std::uint64_t four;
      std::memcpy(&four, positions + j, sizeof four);
      const auto at = [&](int k) { return pairAt(block + ((four >> (16 * k)) & 0xFFFF) - 1); };
      sums += (at(0) + at(1)) + (at(2) + at(3));
      if ((summed += 4) == kSumPairs) {
        spread.Add(sums, summed);
        sums = 0;
        summed = 0;
      }
    }
    // Fewer than four: summed, a multiple of four below kSumPairs, stays below it.
    const std::size_t rest = count - j;
    for (; j < count; ++j) sums += pairAt(block + positions[j] - 1);
    spread.Add(sums, summed + rest);
    if (spread.Pairs() != 0) spread.AddTo(r);  // none in a block of ASCII
    controlCount += controls.Take();
  }
  r.strays += strays;
  if constexpr (Controls) controlCount += CountControls(data + i, n - i);
  // The rest from the unit that starts there.
  i += carry;
  r.Feed(data + i, n - i);
  return controlCount;
}

// The plain UTF-8 reading of n bytes, leaving the control bytes to the caller.
void PlainUtf8(detail::Utf8Reading& u, const std::uint8_t* data, std::size_t n) {
  const std::uint64_t controls = u.controls;
  u.Feed(data, n);
  u.controls = controls;
}

// Whether the character that ends just before p[k] is a letter of a Latin script; before the
// window letter tells.  The window starts on a character and its sequences are well-formed.
bool LetterBefore(const std::uint8_t* p, std::size_t k, bool letter) {
  if (k == 0) return letter;
  const std::uint8_t last = p[k - 1];
  if (last < 0x80) return IsAsciiLetter(last);
  // The character is of two bytes exactly when the byte before its last starts such a one.
  return k >= 2 && StartOf(p[k - 2]).need == 1 &&
         IsLatinLetter(std::uint32_t{StartOf(p[k - 2]).bits} << 6 | (last & 0x3Fu));
}

// Characters of U+4E00-U+9FFF, the ideographs of Chinese text, all cost alike; the windows count
// those whose start byte shows it: E5-E9, and E4 before a continuation byte of B8 or above.
constexpr int kHanCost = CharCost(0x4E00, false);
constexpr bool HanCostAlike() {
  for (std::uint32_t c = 0x4E00; c <= 0x9FFF; ++c)
    if (CharCost(c, false) != kHanCost || CharCost(c, true) != kHanCost) return false;
  return true;
}
static_assert(HanCostAlike());
static_assert(StartOf(0xE4).bits << 12 == 0x4000 && 0x4000 + ((0xB8 & 0x3F) << 6) == 0x4E00);
static_assert(StartOf(0xE5).bits << 12 == 0x5000 && StartOf(0xE9).bits << 12 == 0x9000);

// The classes of a window's bytes that the UTF-8 reading needs.
struct Utf8Classes {
  std::uint64_t high;   // 0x80 or above
  std::uint64_t start;  // 0xC0 or above: starts a sequence, or starts none (C0, C1, F5-FF)
  std::uint64_t three;  // 0xE0 or above
  std::uint64_t low;    // C0 or C1
  std::uint64_t han;    // E5-E9, or E4 before B8 or above (bit 63 clear)
  bool four;            // some byte is 0xF0 or above
};

template <class Impl>
struct Utf8Masks {
  static Utf8Classes Build(const std::uint8_t* p) {
    const std::uint64_t start = Impl::template AtLeast<0xC0>(p);
    const std::uint64_t e4 = Impl::template AtLeast<0xE4>(p);
    const std::uint64_t e5 = Impl::template AtLeast<0xE5>(p);
    return {
        Impl::template AtLeast<0x80>(p),
        start,
        Impl::template AtLeast<0xE0>(p),
        start & ~Impl::template AtLeast<0xC2>(p),
        (e5 & ~Impl::template AtLeast<0xEA>(p)) | (e4 & ~e5 & Impl::template AtLeast<0xB8>(p) >> 1),
        Impl::template Any<0xF0>(p) != 0};
  }
};

#if GBBIG_HAVE_SSE2
// The same from signed comparisons, one instruction each: bytes of 0x80 and above are the
// negative ones, in their order.
template <>
struct Utf8Masks<walk::Sse2> {
  using Bytes16 = simd::Bytes16;
  static Bytes16 Signed(std::uint8_t b) { return simd::Splat(b); }
  static std::uint64_t Bits(Bytes16 v) { return simd::TopBits(v); }
  static Bytes16 Greater(Bytes16 a, Bytes16 b) { return simd::GreaterSigned(a, b); }
  static Utf8Classes Build(const std::uint8_t* p) {
    const Bytes16 v[4] = {walk::Sse2::Load(p, 0), walk::Sse2::Load(p, 1), walk::Sse2::Load(p, 2),
                          walk::Sse2::Load(p, 3)};
    Bytes16 b8[4];  // B8 or above, or below 0x80
    for (int k = 0; k < 4; ++k) b8[k] = Greater(v[k], Signed(0xB7));
    std::uint64_t high = 0, cont = 0, three = 0, c2 = 0, han = 0;
    for (int k = 0; k < 4; ++k) {
      const Bytes16 x = v[k];
      const int at = 16 * k;
      high |= Bits(x) << at;
      cont |= Bits(Greater(Signed(0xC0), x)) << at;   // 80-BF
      three |= Bits(Greater(x, Signed(0xDF))) << at;  // E0 and above, or below 0x80
      c2 |= Bits(Greater(x, Signed(0xC1))) << at;     // C2 and above, or below 0x80
      // The next byte B8 or above: a continuation byte wherever it counts.
      Bytes16 next = simd::ShiftDown<1>(b8[k]);
      if (k < 3) next = simd::Or(next, simd::ShiftUp<15>(b8[k + 1]));
      const Bytes16 e5e9 = simd::And(Greater(x, Signed(0xE4)), Greater(Signed(0xEA), x));
      const Bytes16 e4 = simd::And(simd::Equal(x, Signed(0xE4)), next);
      han |= Bits(simd::Or(e5e9, e4)) << at;
    }
    const std::uint64_t start = high & ~cont;
    // F0 and above: negative, and above EF.
    const Bytes16 top = walk::Sse2::Top(v);
    const Bytes16 four = simd::And(Greater(top, Signed(0xEF)), Greater(Signed(0x00), top));
    return {high, start, three & high, start & ~c2, han, Bits(four) != 0};
  }
};
#endif

// The UTF-8 reading of the window at p, which starts on a character: the characters that end
// within it are read and their number of bytes given back (61 to 64), or 0 when a sequence is
// ill-formed (the window is left as it was, for the plain reading).
template <class Impl>
std::size_t Utf8Window(detail::Utf8Reading& u, const std::uint8_t* p) {
  const Utf8Classes m = Utf8Masks<Impl>::Build(p);
  // Four-byte sequences and the bytes F5-FF are rare: one test for the window first.
  const std::uint64_t four = m.four ? Impl::template AtLeast<0xF0>(p) : 0;
  const std::uint64_t beyond = m.four ? Impl::template AtLeast<0xF5>(p) : 0;
  // The window ends before the first character that it does not hold whole.
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  const std::uint64_t cut = (m.start & kTop) | (m.three & kTop >> 1) | (four & kTop >> 2);
  const int end = cut ? std::countr_zero(cut) : 64;
  const std::uint64_t inside = end == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
  const std::uint64_t starts = m.start & inside;
  // Every start byte is followed by its continuation bytes and every continuation byte
  // follows one; C0, C1 and F5-FF start nothing.
  const std::uint64_t follow = starts << 1 | (m.three & inside) << 2 | (four & inside) << 3;
  if (follow != (m.high & ~m.start & inside) || ((m.low | beyond) & inside) != 0) return 0;
  // The ideographs counted at once, every other character on its own.
  const std::uint64_t han = starts & m.han;
  std::int64_t cost = std::int64_t{kHanCost} * CountBits(han);
  for (std::uint64_t b = starts & ~han; b != 0; b &= b - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(b));
    const SequenceStart s = StartOf(p[k]);
    if (p[k + 1] < s.low || p[k + 1] > s.high) return 0;
    std::uint32_t code = s.bits;
    for (std::size_t j = 1; j <= s.need; ++j) code = code << 6 | (p[k + j] & 0x3Fu);
    cost += CharCost(code, s.need == 1 && LetterBefore(p, k, u.letter));
  }
  u.cost += cost;
  u.chars += static_cast<std::uint64_t>(CountBits(starts));
  u.letter = LetterBefore(p, static_cast<std::size_t>(end), u.letter);
  return static_cast<std::size_t>(end);
}

// The UTF-8 reading of data, without its control bytes.
template <class Impl>
void FeedUtf8(detail::Utf8Reading& u, const std::uint8_t* data, std::size_t n) {
  std::size_t i = 0;
  while (u.invalid == 0 && n - i >= kMaskWindow) {
    const std::uint8_t* p = data + i;
    if (u.need != 0) {  // the rest of a character begun before
      const std::size_t k = u.need;
      PlainUtf8(u, p, k);
      i += k;
    } else if (Impl::template Any<0x80>(p) == 0) {
      u.letter = IsAsciiLetter(p[kMaskWindow - 1]);
      i += kMaskWindow;
    } else if (const std::size_t k = Utf8Window<Impl>(u, p); k != 0) {
      i += k;
    } else {
      PlainUtf8(u, p, kMaskWindow);
      i += kMaskWindow;
    }
  }
  if (u.invalid == 0) PlainUtf8(u, data + i, n - i);
}

// The view guess of a legacy reading.  A lead byte still pending is the text's last byte: a
// single byte in both readings.
Code Guess(const detail::LegacyReading& r) {
  return r.gbCost > r.bigCost ? Code::Big5 : Code::Gb2312;
}

// Pieces shorter than this go to the plain readings whole.
constexpr std::size_t kShortPiece = 2 * kMaskWindow;

template <class Impl>
void FeedFast(detail::LegacyReading& legacy, detail::Utf8Reading& utf8, const std::uint8_t* data,
              std::size_t n) {
  if (n < kShortPiece) {
    legacy.Feed(data, n);
    utf8.Feed(data, n);
    return;
  }
  utf8.controls += FeedLegacy<Impl>(legacy, data, n);
  FeedUtf8<Impl>(utf8, data, n);
}

}  // namespace

template <class FeedLegacyAndUtf8>
void CodeDetector::FeedReadings(const std::uint8_t* data, std::size_t n, FeedLegacyAndUtf8&& feed) {
  if (gbk_.Hopeless()) return feed();
  const detail::LegacyReading before = legacy_;
  feed();
  // A piece where the GB2312 reading finds no bad unit holds no byte 0x80..0xA0 or 0xFF and no
  // trail byte below 0xA1: every pair of its walk is a GB2312 character, every other byte ASCII,
  // and the GBK reading, from the same place, walks it alike.  A last 0xFF is no bad unit yet,
  // but a lead byte of that walk only.
  const detail::LegacyReading& l = legacy_;
  if (gbk_.pending == before.pending && l.gbInvalid == before.gbInvalid &&
      l.strays == before.strays && l.pending != kUncovered) {
    gbk_.cost += l.gbCost - before.gbCost;
    gbk_.pairs += l.pairs - before.pairs;
    gbk_.pending = l.pending;
  } else {
    gbk_.Feed(data, n);
  }
}

void CodeDetector::Feed(const std::uint8_t* data, std::size_t n) {
  switch (walk_) {
    case detail::DetectWalk::Fast:
      FeedReadings(data, n, [&] { FeedFast<walk::Native>(legacy_, utf8_, data, n); });
      break;
    case detail::DetectWalk::Swar:
      FeedReadings(data, n, [&] { FeedFast<walk::Swar>(legacy_, utf8_, data, n); });
      break;
    case detail::DetectWalk::Plain:
      FeedReadings(data, n, [&] {
        legacy_.Feed(data, n);
        utf8_.Feed(data, n);
      });
      break;
  }
}

bool CodeDetector::SameCounts(const CodeDetector& other) const {
  const detail::LegacyReading& a = legacy_;
  const detail::LegacyReading& b = other.legacy_;
  if (a.gbCost != b.gbCost || a.bigCost != b.bigCost || a.pairs != b.pairs ||
      a.gbInvalid != b.gbInvalid || a.bigInvalid != b.bigInvalid || a.strays != b.strays ||
      a.pending != b.pending || a.jpCost != b.jpCost || a.krCost != b.krCost)
    return false;
  const detail::GbkReading& g = gbk_;
  const detail::GbkReading& h = other.gbk_;
  if (g.cost != h.cost || g.pairs != h.pairs || g.invalid != h.invalid || g.own != h.own ||
      g.strays != h.strays || g.pending != h.pending)
    return false;
  const detail::Utf8Reading& u = utf8_;
  const detail::Utf8Reading& v = other.utf8_;
  if (u.controls != v.controls || (u.invalid == 0) != (v.invalid == 0)) return false;
  if (u.invalid != 0) return true;  // the other counts no longer matter
  if (u.cost != v.cost || u.chars != v.chars || u.need != v.need || u.letter != v.letter)
    return false;
  return u.need == 0 ||
         (u.code == v.code && u.low == v.low && u.high == v.high && u.afterLetter == v.afterLetter);
}

Code CodeDetector::Result() const { return Guess(legacy_); }

namespace {

// How much cheaper than both Chinese readings the Japanese or Korean one must be, in eighths
// of a bit: 32 bits, and one bit more for every pair.  Chinese text costs either of them some
// bits a pair more than its own reading, Japanese and Korean text their Chinese readings some
// bits a pair more than their own; a piece of a few rare hanzi can cost the frequency reading
// more than the even one of its class, but never by so much.
constexpr std::int64_t kEastMargin = 8 * 32;
constexpr std::int64_t kEastMarginPerPair = 8;

// Two in five hanzi of Big5 have a trail byte of 0x40..0x7E, so Big5 text of many pairs has
// many pairs that are no GB2312 code.  A text of at least this many pairs of which the GB2312
// reading finds at most one bad in kGoodPerBad keeps to the trail bytes of the EUC codes, and
// its Big5 reading is no rival of theirs however cheap (a table of Cyrillic letters in EUC-JP
// reads as common hanzi of Big5).
constexpr std::uint64_t kBig5Pairs = 64;

// EucJp or EucKr when a text that reads plausibly as GB2312 or Big5 reads as Japanese or Korean
// for far less; else Unknown.
CodeAnswer EastAsianAnswer(const detail::LegacyReading& l) {
  const bool bigRival = l.pairs < kBig5Pairs || l.gbInvalid * kGoodPerBad > l.pairs;
  const std::int64_t chinese = bigRival ? std::min(l.gbCost, l.bigCost) : l.gbCost;
  const std::int64_t east = std::min(l.jpCost, l.krCost);
  const std::int64_t margin = kEastMargin + kEastMarginPerPair * static_cast<std::int64_t>(l.pairs);
  if (east + margin > chinese) return CodeAnswer::Unknown;
  return l.jpCost <= l.krCost ? CodeAnswer::EucJp : CodeAnswer::EucKr;
}

// GBK (code page 936) is GB2312 with pairs of lead bytes 0x81..0xA0 or trail bytes 0x40..0xA0
// beside.  The walk reads such a pair as a pair that is no GB2312 code, or its lead as a stray
// byte and its trail as the lead of a pair out of step, until the next ASCII byte; each GBK
// pair so spoils the GB2312 reading by a unit or two.  Text that no code reads plausibly, with
// no control byte, whose GB2312 reading still finds more characters than bad units and whose
// characters cost what common hanzi do, is GB2312 with a few GBK characters: names, quotations.
// Shift_JIS and random bytes fail it: kana and the leads 0x81..0x9F of Shift_JIS make most of
// its units bad, random bytes hold control bytes and the rarest codes.
constexpr std::int64_t kGbkCharCost = 8 * 13;  // the most a GB2312 character of it costs on
                                               // average, in eighths of a bit

bool ReadsAsGbk(const detail::LegacyReading& l, std::uint64_t strays, std::uint64_t controls) {
  if (controls != 0 || l.pairs < l.gbInvalid) return false;
  const std::uint64_t good = l.pairs - l.gbInvalid;
  const std::uint64_t bad = l.gbInvalid + strays;
  const std::int64_t goodCost = l.gbCost - static_cast<std::int64_t>(l.gbInvalid) * kInvalidCost;
  return bad != 0 && good > bad && goodCost <= kGbkCharCost * static_cast<std::int64_t>(good);
}

// The GBK reading's verdict (Gbk in conversion/detect.h): the cost of the reading where the
// text reads as GB2312 with a few of GBK's own characters and costs the Big5 reading more, else
// none.  bigCost: the Big5 reading's, its single bytes included.  Big5 text of a few hanzi, one
// with a trail byte below 0xA1, reads as a few GB2312 hanzi and one of GBK/4 for about what its
// Big5 reading costs: the GBK reading must cost kGbkMargin less.  Random bytes that read so
// have GB2312 characters of the rarest: the average of those of Chinese text is below
// kGbkReadingCharCost even in pieces of three.  (Both fitted on the first half of the GBK
// pieces of tools/eval_detect.py.)
constexpr std::int64_t kGbkMargin = 8 * 8;
constexpr std::int64_t kGbkReadingCharCost = 8 * 16;

std::optional<std::int64_t> GbkCostIfNamed(const detail::GbkReading& g, std::int64_t bigCost,
                                           std::uint64_t controls) {
  const std::uint64_t strays = g.strays + (g.pending >= 0 ? 1 : 0);
  if (g.own == 0 || controls != 0 || g.Hopeless()) return std::nullopt;
  const std::uint64_t good = g.pairs - g.invalid;
  if (2 * g.own > good - g.own || (g.invalid + strays) * kGoodPerBad > good) return std::nullopt;
  const std::int64_t gbCost = g.cost - static_cast<std::int64_t>(g.own) * kGbkOwnCost -
                              static_cast<std::int64_t>(g.invalid) * kInvalidCost;
  if (gbCost > kGbkReadingCharCost * static_cast<std::int64_t>(good - g.own)) return std::nullopt;
  const std::int64_t cost = g.cost + static_cast<std::int64_t>(strays) * kInvalidCost;
  if (cost + kGbkMargin >= bigCost) return std::nullopt;
  return cost;
}

}  // namespace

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
  const std::int64_t bigCost = l.bigCost + static_cast<std::int64_t>(strays) * kInvalidCost;
  if (const auto gbk = GbkCostIfNamed(gbk_, bigCost, controls))
    return utf8 && utf8_.cost < *gbk ? CodeAnswer::Utf8 : CodeAnswer::Gbk;
  // The two legacy readings, the one that the view guess picks first.
  struct Reading {
    CodeAnswer answer;
    std::uint64_t invalid;
    std::int64_t cost;
  };
  const Reading gb{CodeAnswer::Gb2312, l.gbInvalid, l.gbCost};
  const Reading big{CodeAnswer::Big5, l.bigInvalid, l.bigCost};
  const bool bigFirst = Result() == Code::Big5;
  for (const Reading& r : {bigFirst ? big : gb, bigFirst ? gb : big}) {
    if (!plausible(l.pairs - r.invalid, r.invalid + strays + controls)) continue;
    // UTF-8 is plausible too: the cheaper reading.  The single bytes of the walk cost the
    // legacy reading as no character; in the UTF-8 reading they are parts of characters.
    const std::int64_t cost = r.cost + static_cast<std::int64_t>(strays) * kInvalidCost;
    if (utf8 && utf8_.cost < cost) return CodeAnswer::Utf8;
    const CodeAnswer east = EastAsianAnswer(l);
    return east != CodeAnswer::Unknown ? east : r.answer;
  }
  if (utf8) return CodeAnswer::Utf8;
  return ReadsAsGbk(l, strays, controls) ? CodeAnswer::Gbk : CodeAnswer::Unknown;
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
    case CodeAnswer::EucJp:
      return "EUC-JP";
    case CodeAnswer::EucKr:
      return "EUC-KR";
    case CodeAnswer::Gbk:
      return "GBK";
    case CodeAnswer::Unknown:
      break;
  }
  return "unknown";
}

Code DetectCode(const std::uint8_t* data, std::size_t n) {
  // The legacy reading alone.
  detail::LegacyReading legacy;
  if (n < kShortPiece)
    legacy.Feed(data, n);
  else
    FeedLegacy<walk::Native, false>(legacy, data, n);
  return Guess(legacy);
}

CodeAnswer IdentifyCode(const std::uint8_t* data, std::size_t n) {
  CodeDetector detector;
  detector.Feed(data, n);
  return detector.Answer();
}

}  // namespace gbbig
