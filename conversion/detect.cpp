#include "conversion/detect.h"

#include <array>
#include <cstring>

#include "conversion/embedded.h"

// Costs of every GB2312 code (94 x 94, lead and trail 0xA1..0xFE) and every Big5 code (94 x 191,
// lead 0xA1..0xFE, trail 0x40..0xFE), one byte each in eighths of a bit; 255: not a character.
GBBIG_EMBEDDED_BLOCK(FREQGB)
GBBIG_EMBEDDED_BLOCK(FREQBIG)

namespace gbbig {
namespace {

constexpr int kFirstLead = 0xA1;
constexpr int kGbFirstTrail = 0xA1;
constexpr int kBigFirstTrail = 0x40;
constexpr int kColumns = 0x100 - kBigFirstTrail;  // trail bytes 0x40..0xFF
constexpr int kRows = 0x100 - kFirstLead;         // lead bytes 0xA1..0xFF
constexpr std::size_t kGbSize = 94 * 94;
constexpr std::size_t kBigSize = 94 * 191;
constexpr std::uint8_t kNotACharacter = 255;
// What a pair that is no character of the set costs that reading: dearer than the rarest
// character by far, yet finite, so that one stray pair in a long text does not decide alone.
constexpr int kInvalidCost = 8 * 40;

using PairTable = std::array<std::int16_t, kRows * kColumns>;

int Cost(std::uint8_t stored) { return stored == kNotACharacter ? kInvalidCost : stored; }

// For each lead byte 0xA1..0xFF and trail byte 0x40..0xFF: the GB2312 reading's cost minus the
// Big5 reading's.  A trail below 0xA1 leaves the GB2312 reading with a lone lead byte.
PairTable BuildTable() {
  const BlockBytes gb = EmbeddedBlock_FREQGB();
  const BlockBytes big = EmbeddedBlock_FREQBIG();
  const bool haveGb = gb.size == kGbSize;
  const bool haveBig = big.size == kBigSize;
  PairTable table{};
  for (int lead = kFirstLead; lead <= 0xFF; ++lead) {
    for (int trail = kBigFirstTrail; trail <= 0xFF; ++trail) {
      int gbCost = kInvalidCost;
      if (haveGb && lead <= 0xFE && trail >= kGbFirstTrail && trail <= 0xFE) {
        gbCost = Cost(gb.data[(lead - kFirstLead) * 94 + (trail - kGbFirstTrail)]);
      }
      int bigCost = kInvalidCost;
      if (haveBig && lead <= 0xFE && trail <= 0xFE) {
        bigCost = Cost(big.data[(lead - kFirstLead) * 191 + (trail - kBigFirstTrail)]);
      }
      table[(lead - kFirstLead) * kColumns + (trail - kBigFirstTrail)] =
          static_cast<std::int16_t>(gbCost - bigCost);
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
    const int trail = data[0];
    if (trail >= kBigFirstTrail) {
      sum += table[(pending_ - kFirstLead) * kColumns + (trail - kBigFirstTrail)];
    }
    pending_ = -1;
    i = 1;
  }
  while (i + 1 < n) {
    const int lead = data[i];
    if (lead >= kFirstLead) {
      const int trail = data[i + 1];
      // Below 0x40 both readings leave the lead alone, and the trail is a single byte too.
      if (trail >= kBigFirstTrail) {
        sum += table[(lead - kFirstLead) * kColumns + (trail - kBigFirstTrail)];
      }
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
  if (i < n && data[i] >= kFirstLead) pending_ = data[i];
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
