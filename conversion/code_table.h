// The reader of the two code tables GBTOBIG and BIGTOGB: their figures and the entry lookup.
// Their layout (rows of two-byte entries, the output's lead byte first) is in
// resources/FORMATS.md; tools/gen_tables.py writes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbbig {

inline constexpr std::size_t kGbToBigRows = 88;
inline constexpr std::size_t kGbToBigCols = 94;
inline constexpr std::size_t kBigToGbRows = 94;
inline constexpr std::size_t kBigToGbCols = 191;
inline constexpr std::size_t kGbToBigSize = 2 * kGbToBigRows * kGbToBigCols;  // 16,544
inline constexpr std::size_t kBigToGbSize = 2 * kBigToGbRows * kBigToGbCols;  // 35,908

// The thresholds of the pairing rule (conversion/direction.h), written here once: the lowest
// lead byte, the lowest trail byte reading each code, and the one byte that pairs yet lies
// outside both tables.
inline constexpr std::uint8_t kLowestLead = 0xA1;
inline constexpr std::uint8_t kGbLowestTrail = 0xA1;
inline constexpr std::uint8_t kBigLowestTrail = 0x40;
inline constexpr std::uint8_t kUncovered = 0xFF;

// The superset code tables of --gbk, GBKTOBIG (GBK, code page 936, to code page 950) and
// BIGTOGBK (code page 950 to GBK): every lead 0x81-0xFE by every trail 0x40-0xFE.
inline constexpr std::uint8_t kSupersetLowestLead = 0x81;
inline constexpr std::uint8_t kSupersetLowestTrail = 0x40;
inline constexpr std::size_t kSupersetRows = kUncovered - kSupersetLowestLead;   // 126
inline constexpr std::size_t kSupersetCols = kUncovered - kSupersetLowestTrail;  // 191
inline constexpr std::size_t kSupersetSize = 2 * kSupersetRows * kSupersetCols;  // 48,132

// Filler entries: the ideographic space of the output code.
inline constexpr std::uint8_t kBig5Filler[2] = {0xA1, 0x40};
inline constexpr std::uint8_t kGbFiller[2] = {0xA1, 0xA1};

// Byte offset of the entry for (lead, trail).  The caller guarantees that the table covers the
// code: lead 0xA1-0xFE, trail 0xA1-0xFE (GBTOBIG) or 0x40-0xFE (BIGTOGB).
constexpr std::size_t GbToBigOffset(std::uint8_t lead, std::uint8_t trail) {
  // From lead 0xB0 on the row is six less, so leads 0xAA-0xAF share the rows of 0xB0-0xB5.
  const std::size_t row = lead - kLowestLead - (lead < 0xB0 ? 0u : 6u);
  return 2 * (row * kGbToBigCols + (trail - kGbLowestTrail));
}
constexpr std::size_t BigToGbOffset(std::uint8_t lead, std::uint8_t trail) {
  return 2 * ((lead - kLowestLead) * kBigToGbCols + (trail - kBigLowestTrail));
}

// Byte offset of the entry for (lead, trail) in a superset table: lead 0x81-0xFE, trail
// 0x40-0xFE.
constexpr std::size_t SupersetOffset(std::uint8_t lead, std::uint8_t trail) {
  return 2 * ((lead - kSupersetLowestLead) * kSupersetCols + (trail - kSupersetLowestTrail));
}

// True when the table has an entry for the code: both bytes within the ranges above, that is a
// pair of the direction with no kUncovered byte.
constexpr bool CoveredPair(std::uint8_t lowestTrail, std::uint8_t lead, std::uint8_t trail) {
  return lead >= kLowestLead && lead != kUncovered && trail >= lowestTrail && trail != kUncovered;
}

struct Entry {
  std::uint8_t first;
  std::uint8_t second;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A block handle as the block store gives it out; 0 means none.
using BlockHandle = std::uintptr_t;

// One loaded code table: the handle kept for the release and a read-only pointer to the first
// byte of the block, used in place.  Both are null until loading sets them.
struct CodeTable {
  BlockHandle handle = 0;
  const std::uint8_t* data = nullptr;
};

inline Entry LookupGbToBig(const std::uint8_t* table, std::uint8_t lead, std::uint8_t trail) {
  const std::uint8_t* p = table + GbToBigOffset(lead, trail);
  return {p[0], p[1]};
}
inline Entry LookupBigToGb(const std::uint8_t* table, std::uint8_t lead, std::uint8_t trail) {
  const std::uint8_t* p = table + BigToGbOffset(lead, trail);
  return {p[0], p[1]};
}

}  // namespace gbbig
