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

using PairTable = std::array<std::int16_t, kRows * kColumns>;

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

// For each pair of the walk: the GB2312 reading's cost minus the Big5 reading's.  A pair that
// the GB2312 reading leaves as two single bytes costs that reading as no character.
PairTable BuildTable() {
  const BlockBytes gb = EmbeddedBlock_FREQGB();
  const BlockBytes big = EmbeddedBlock_FREQBIG();
  PairTable table{};
  for (int lead = kLowestLead; lead < 0x100; ++lead) {
    for (int trail = LowestTrail(kWalk); trail < 0x100; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead);
      const auto t = static_cast<std::uint8_t>(trail);
      table[Index(l, t)] = static_cast<std::int16_t>(ReadingCost(Direction::GbToBig, gb, l, t) -
                                                     ReadingCost(Direction::BigToGb, big, l, t));
    }
  }
  return table;
}

const PairTable& Table() {
  static const PairTable table = BuildTable();
  return table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

}  // namespace

void CodeDetector::Feed(const std::uint8_t* data, std::size_t n) {
  if (n == 0) return;
  const std::int16_t* table = Table().data();
  std::int64_t sum = 0;
  std::size_t i = 0;
  if (pending_ >= 0) {
    const auto lead = static_cast<std::uint8_t>(pending_);
    if (IsPair(kWalk, lead, data[0])) sum += table[Index(lead, data[0])];
    pending_ = -1;
    i = 1;
  }
  while (i + 1 < n) {
    const std::uint8_t lead = data[i];
    if (IsPair(kWalk, lead, data[i + 1])) {  // a unit of two: the loop keeps i + 1 < n
      sum += table[Index(lead, data[i + 1])];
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
    }
  }
  if (i < n && IsLead(data[i])) pending_ = data[i];
  gbMinusBig_ += sum;
}

CodeGuess CodeDetector::Result() const {
  // A lead byte still pending is the text's last byte: a single byte in both readings.
  return gbMinusBig_ > 0 ? CodeGuess::Big5 : CodeGuess::Gb2312;
}

CodeGuess DetectCode(const std::uint8_t* data, std::size_t n) {
  CodeDetector detector;
  detector.Feed(data, n);
  return detector.Result();
}

}  // namespace gbbig
