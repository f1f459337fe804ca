// The two directions of conversion, the codes each reads and writes, and the one pairing rule
// that every layer shares: the line walk, the streaming cut, the detector, the memo boxes' view
// codecs.
//
// A double-byte character is a lead byte 0xA1 or above that is not the last byte, followed by
// a trail byte at or above the direction's lowest trail (0xA1 reading GB2312, 0x40 reading
// Big5).  Every other byte is a single byte.  A pair with a 0xFF byte is still a pair (the
// walk moves on by two) but no table covers it: it is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/code.h"
#include "conversion/code_table.h"

namespace gbbig {

// Which code the bytes are read in, and so which table converts them: GbToBig reads GB2312
// and writes Big5 through GBTOBIG, BigToGb reads Big5 and writes GB2312 through BIGTOGB.
enum class Direction { GbToBig, BigToGb };

constexpr Direction Reverse(Direction d) {
  return d == Direction::GbToBig ? Direction::BigToGb : Direction::GbToBig;
}

// The code that a conversion in direction d reads, and the one it writes.
constexpr Code SourceCode(Direction d) {
  return d == Direction::GbToBig ? Code::Gb2312 : Code::Big5;
}
constexpr Code TargetCode(Direction d) { return OtherCode(SourceCode(d)); }

// The direction that reads bytes of the code, and so pairs them as that code does: GB2312 is
// read by GbToBig, Big5 by BigToGb.
constexpr Direction ReadingDirection(Code code) {
  return code == Code::Gb2312 ? Direction::GbToBig : Direction::BigToGb;
}

// A byte below this is never part of a pair in either direction, so no walk carries anything
// across it: a safe place to cut a stream.
inline constexpr std::uint8_t kBelowEveryPair = kBigLowestTrail;

constexpr std::uint8_t LowestTrail(Direction d) {
  return d == Direction::GbToBig ? kGbLowestTrail : kBigLowestTrail;
}

constexpr bool IsLead(std::uint8_t b) { return b >= kLowestLead; }

constexpr bool IsPair(Direction d, std::uint8_t lead, std::uint8_t trail) {
  return IsLead(lead) && trail >= LowestTrail(d);
}

// Length of the unit (1 or 2 bytes) that starts at p, with n >= 1 bytes left.
constexpr std::size_t UnitLength(Direction d, const std::uint8_t* p, std::size_t n) {
  return n >= 2 && IsPair(d, p[0], p[1]) ? 2 : 1;
}
inline std::size_t UnitLength(Direction d, const char* p, std::size_t n) {
  return UnitLength(d, reinterpret_cast<const std::uint8_t*>(p), n);
}

// True when the direction's table has an entry for the pair: a pair with no kUncovered byte.
constexpr bool Covers(Direction d, std::uint8_t lead, std::uint8_t trail) {
  return CoveredPair(LowestTrail(d), lead, trail);
}

// The covered pairs form kCoveredLeads rows (leads 0xA1-0xFE) of CoveredTrails(d) columns
// (trails from the lowest to 0xFE): the layout of the frequency blocks and the view tables.
inline constexpr std::size_t kCoveredLeads = kUncovered - kLowestLead;                    // 94
constexpr std::size_t CoveredTrails(Direction d) { return kUncovered - LowestTrail(d); }  // 94, 191

// Byte offset of the pair's entry in the direction's table; the table must cover the pair.
constexpr std::size_t TableOffset(Direction d, std::uint8_t lead, std::uint8_t trail) {
  return d == Direction::GbToBig ? GbToBigOffset(lead, trail) : BigToGbOffset(lead, trail);
}

// The superset pairing of --gbk: GbToBig reads GBK (code page 936) and writes code page 950,
// BigToGb reads code page 950 and writes GBK, through the superset tables.  A double-byte
// character is a lead byte 0x81-0xFE that is not the last byte, followed by a trail byte
// 0x40-0xFE other than 0x7F (GBK) or 0x40-0x7E or 0xA1-0xFE (code page 950).  Every other
// byte, 0x80 and 0xFF among them, is a single byte.  The superset tables cover every pair.
constexpr bool IsSupersetLead(std::uint8_t b) {
  return b >= kSupersetLowestLead && b != kUncovered;
}
constexpr bool IsSupersetTrail(Direction d, std::uint8_t b) {
  return d == Direction::GbToBig ? b >= kSupersetLowestTrail && b != 0x7F && b != kUncovered
                                 : (b >= kSupersetLowestTrail && b < 0x7F) ||
                                       (b >= kLowestLead && b != kUncovered);
}
constexpr bool IsSupersetPair(Direction d, std::uint8_t lead, std::uint8_t trail) {
  return IsSupersetLead(lead) && IsSupersetTrail(d, trail);
}
// Which pairing a walk follows: the plain one of GB2312 and Big5, or the superset one of --gbk.
enum class Pairing { Plain, Superset };

// Length of the unit (1 or 2 bytes) that starts at p by the pairing, with n >= 1 bytes left.
constexpr std::size_t UnitLength(Direction d, Pairing pairing, const std::uint8_t* p,
                                 std::size_t n) {
  if (pairing == Pairing::Plain) return UnitLength(d, p, n);
  return n >= 2 && IsSupersetPair(d, p[0], p[1]) ? 2 : 1;
}

// Where the superset pairing leaves every byte: neither a lead nor a trail byte, it is a unit
// of its own, and the next byte starts a unit whatever came before.
constexpr bool EndsSupersetUnits(Direction d, std::uint8_t b) {
  return !IsSupersetLead(b) && !IsSupersetTrail(d, b);
}
// Every byte below kBelowEveryPair ends the superset units as well.
static_assert(kBelowEveryPair == kSupersetLowestTrail);

// The ideographic space of the code the direction writes.
constexpr const std::uint8_t* Filler(Direction d) {
  return d == Direction::GbToBig ? kBig5Filler : kGbFiller;
}

}  // namespace gbbig
