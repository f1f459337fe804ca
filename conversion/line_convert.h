// The two line converters: a byte walk that replaces every double-byte character by its table
// entry and copies every other byte unchanged.  Output length always equals input length.
//
// The units are those of the pairing rule (conversion/direction.h); conversion/scalar_walk.h
// walks them one at a time and gives the same results.  Decisions beyond the classic 255-byte
// line:
//  - any length converts whole;
//  - 0x00 is a single byte like any other below the lowest lead byte and passes through;
//  - a pair with a kUncovered byte is copied unchanged (the walk still moves on by two);
//  - with a null table every double-byte character is copied unchanged.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "conversion/direction.h"
#include "conversion/simd.h"

namespace gbbig {

// Converts n bytes from in to out (out may equal in, but must not overlap it otherwise).
void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);

// Convenience forms over strings of bytes.
std::string GbToBigLine(const std::uint8_t* table, std::string_view line);
std::string BigToGbLine(const std::uint8_t* table, std::string_view line);

// The same over a direction, so that a caller holding one need not pick between the two.
void LineConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);
std::string LineConvert(Direction d, const std::uint8_t* table, std::string_view line);

// The same by the superset pairing of --gbk (conversion/direction.h) through a superset table
// (GBKTOBIG or BIGTOGBK, conversion/tables.h); with a null table every pair is copied.
void SupersetLineConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out);
std::string SupersetLineConvert(Direction d, const std::uint8_t* table, std::string_view line);
// The streaming forms of the superset pairing, as PieceConvert and PieceConvertSwar; the
// reference they equal is SupersetScalarWalk (conversion/scalar_walk.h).
std::size_t SupersetPieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                                 std::size_t n, std::uint8_t* out, bool last);
std::size_t SupersetPieceConvertSwar(Direction d, const std::uint8_t* table,
                                     const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                     bool last);

// Streaming form: converts a piece of a longer byte stream that starts at a character
// boundary.  When last is false and the walk would end on a byte that could still pair with
// the next piece's first byte, that byte is left over (out holds a copy of it); the return
// value is the number of bytes converted (n or n - 1).  With last true it equals the line
// converters.
std::size_t PieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out, bool last);

// The piece converter with its masks built eight bytes at a time in 64-bit words (SWAR) in
// place of vector instructions: the walk of builds without the vectors of conversion/simd.h
// (no SSE2, or GBBIG_PORTABLE), where it is PieceConvert itself.  Results are identical to
// PieceConvert; tests and benchmarks run both.
std::size_t PieceConvertSwar(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                             std::size_t n, std::uint8_t* out, bool last);

// The masks of the walk's windows, shared by the line walk and the code detector
// (conversion/detect.cpp) so that both pair bytes by one piece of code.  A window is
// kMaskWindow bytes, one bit of a 64-bit mask each: bit k of a mask stands for byte k.  The
// masks come from 16-byte vectors where the build has them and from 64-bit words of eight bytes
// (SWAR) elsewhere (conversion/simd.h); both give identical masks.
namespace walk {

inline constexpr std::size_t kMaskWindow = 64;
inline constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

struct Masks {
  std::uint64_t high;   // the byte is a possible lead byte (kLowestLead or above)
  std::uint64_t trail;  // the byte is at or above the direction's lowest trail byte
  std::uint64_t ff;     // the byte is kUncovered
};

// Each kind of mask building gives: CopyHigh, which copies a window from in to out and gives a
// value that is nonzero when the window holds a possible lead byte; Build, the window's masks;
// AtLeast<T>, the mask of the bytes T or above; Any<T>, nonzero when a byte is T or above.
struct Swar {
  template <std::uint8_t T>
  static std::uint64_t Any(const std::uint8_t* p) {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kMaskWindow; w += 8)
      any |= simd::AtLeastBytes<T>(simd::Load64(p + w));
    return any;
  }
  template <std::uint8_t Lowest = kLowestLead>
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    if (in != out) std::memcpy(out, in, kMaskWindow);
    return Any<Lowest>(in);
  }
  template <std::uint8_t T>
  static std::uint64_t AtLeast(const std::uint8_t* p) {
    std::uint64_t m = 0;
    for (int w = 0; w < 8; ++w)
      m |= simd::Gather(simd::AtLeastBytes<T>(simd::Load64(p + 8 * w))) << (8 * w);
    return m;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
    using simd::AtLeastBytes;
    using simd::Gather;
    Masks m{0, 0, 0};
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t x = simd::Load64(p + 8 * w);
      const std::uint64_t high = Gather(AtLeastBytes<kLowestLead>(x));
      m.high |= high << (8 * w);
      m.trail |= (LowestTrail == kLowestLead ? high : Gather(AtLeastBytes<LowestTrail>(x)))
                 << (8 * w);
      m.ff |= Gather(AtLeastBytes<kUncovered>(x)) << (8 * w);
    }
    return m;
  }
};

#if GBBIG_HAVE_SSE2
// The same from four vectors of 16 bytes a window.
struct Sse2 {
  using Bytes16 = simd::Bytes16;
  // The mask of the 16 bytes of v that are t or above.
  static std::uint64_t AtLeast(Bytes16 v, Bytes16 t) { return simd::TopBits(simd::AtLeast(v, t)); }
  // The k-th 16 bytes of the window at p.
  static Bytes16 Load(const std::uint8_t* p, int k) { return simd::Load16(p + 16 * k); }
  // The largest of each byte's four places.
  static Bytes16 Top(const Bytes16 (&v)[4]) {
    return simd::Max(simd::Max(v[0], v[1]), simd::Max(v[2], v[3]));
  }
  // One test for the whole window: its largest byte is T or above.
  template <std::uint8_t T>
  static std::uint64_t Any(const std::uint8_t* p) {
    const Bytes16 v[4] = {Load(p, 0), Load(p, 1), Load(p, 2), Load(p, 3)};
    if constexpr (T == 0x80)  // the top bits as they stand
      return simd::TopBits(simd::Or(simd::Or(v[0], v[1]), simd::Or(v[2], v[3])));
    return AtLeast(Top(v), simd::Splat(T));
  }
  // The copy, and the test that the window's largest byte is a possible lead byte (Lowest or
  // above).
  template <std::uint8_t Lowest = kLowestLead>
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    Bytes16 v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = Load(in, k);
      simd::Store16(out + 16 * k, v[k]);
    }
    return AtLeast(Top(v), simd::Splat(Lowest));
  }
  template <std::uint8_t T>
  static std::uint64_t AtLeast(const std::uint8_t* p) {
    const Bytes16 t = simd::Splat(T);
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k)
      m |= std::uint64_t{T == 0x80 ? simd::TopBits(Load(p, k)) : AtLeast(Load(p, k), t)}
           << (16 * k);
    return m;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
    const Bytes16 lead = simd::Splat(kLowestLead);
    const Bytes16 trail = simd::Splat(LowestTrail);
    const Bytes16 ff = simd::Splat(kUncovered);
    const Bytes16 v[4] = {Load(p, 0), Load(p, 1), Load(p, 2), Load(p, 3)};
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) high |= AtLeast(v[k], lead) << (16 * k);
    Masks m{high, high, 0};
    if constexpr (LowestTrail != kLowestLead) {
      m.trail = 0;
      for (int k = 0; k < 4; ++k) m.trail |= AtLeast(v[k], trail) << (16 * k);
    }
    // kUncovered is rare in text: one test for the whole window first.
    if (simd::TopBits(simd::Equal(Top(v), ff)) != 0)
      for (int k = 0; k < 4; ++k)
        m.ff |= std::uint64_t{simd::TopBits(simd::Equal(v[k], ff))} << (16 * k);
    return m;
  }
  // The mask of the 16 bytes of v that are Lo to Hi: v - Lo is then at most Hi - Lo.
  template <std::uint8_t Lo, std::uint8_t Hi>
  static std::uint64_t InRange(Bytes16 v) {
    const Bytes16 x = simd::Sub(v, simd::Splat(Lo));
    const Bytes16 span = simd::Splat(static_cast<std::uint8_t>(Hi - Lo));
    return simd::TopBits(simd::Equal(simd::Max(x, span), span));
  }
  // The masks of the superset pairing (SupersetMasks below), each vector loaded once.  Reading
  // GBK, the lead bytes are those of 0x81 and above and the trail bytes those of 0x40 and above
  // but 0x7F and 0xFF, which are rare in text: the window's masks of bytes at or above the two,
  // and only where it holds 0x7F or 0xFF (the bytes whose low seven bits are all set) the masks
  // of those two taken out.
  template <Direction D>
  static Masks SupersetBuild(const std::uint8_t* p) {
    if constexpr (D == Direction::GbToBig) {
      const Bytes16 v[4] = {Load(p, 0), Load(p, 1), Load(p, 2), Load(p, 3)};
      const Bytes16 ones = simd::Splat(0xFF);
      const Bytes16 top = simd::Splat(0x80);
      Masks m{0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        m.high |= AtLeast(v[k], simd::Splat(kSupersetLowestLead)) << (16 * k);
        m.trail |= AtLeast(v[k], simd::Splat(kSupersetLowestTrail)) << (16 * k);
      }
      // With the top bit set, 0x7F and 0xFF are the bytes 0xFF: one test for the window.
      const Bytes16 lowSeven[4] = {simd::Or(v[0], top), simd::Or(v[1], top), simd::Or(v[2], top),
                                   simd::Or(v[3], top)};
      if (simd::TopBits(simd::Equal(Top(lowSeven), ones)) == 0) return m;
      std::uint64_t ff = 0;
      std::uint64_t del = 0;
      for (int k = 0; k < 4; ++k) {
        ff |= std::uint64_t{simd::TopBits(simd::Equal(v[k], ones))} << (16 * k);
        del |= std::uint64_t{simd::TopBits(simd::Equal(v[k], simd::Splat(0x7F)))} << (16 * k);
      }
      m.high &= ~ff;
      m.trail &= ~(ff | del);
      return m;
    }
    Masks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const Bytes16 v = Load(p, k);
      m.high |= std::uint64_t{InRange<kSupersetLowestLead, kUncovered - 1>(v)} << (16 * k);
      const std::uint64_t trail =
          D == Direction::GbToBig
              ? InRange<kSupersetLowestTrail, kUncovered - 1>(v) &
                    ~std::uint64_t{simd::TopBits(simd::Equal(v, simd::Splat(0x7F)))}
              : InRange<kSupersetLowestTrail, 0x7E>(v) | InRange<kLowestLead, kUncovered - 1>(v);
      m.trail |= trail << (16 * k);
    }
    return m;
  }
};
using Native = Sse2;
#else
using Native = Swar;
#endif

// The lead bytes of a window: the pair starts at even distance from the start of their run.
// In a run of consecutive starts the walk takes the first, third, fifth ... (each pair swallows
// the next byte).
inline std::uint64_t LeadBytes(std::uint64_t starts) {
  const std::uint64_t runStarts = starts & ~(starts << 1);
  // Adding a run's first bit clears the whole run (the carry stops at the zero after it).
  const std::uint64_t evenRuns = starts & ~(starts + (runStarts & kEvenBits));
  const std::uint64_t oddRuns = starts & ~evenRuns;
  return (evenRuns & kEvenBits) | (oddRuns & ~kEvenBits);
}

// 1 when the byte b is T or above, else 0, by arithmetic.
template <std::uint8_t T>
constexpr std::uint64_t AtLeastBit(std::uint64_t b) {
  return (b + (0x100 - T)) >> 8;
}

// The lead bytes of a window with masks m, nextTrail 1 when the byte after it is a trail byte
// and carry 1 when its first byte is the trail byte of a pair that began in the window before
// (and so starts no pair).  A pair may start at k when high[k] and trail[k + 1].  A lead byte
// at 63 swallows the next byte.  This holds for any pairing that is a set of lead bytes and a
// set of trail bytes, the superset pairing of --gbk as well: a run of starts begins where the
// walk is at a unit's start, whatever came before it.
inline std::uint64_t LeadsOf(const Masks& m, std::uint64_t nextTrail, std::uint64_t carry) {
  return LeadBytes(m.high & ((m.trail >> 1) | (nextTrail << 63)) & ~carry);
}

// The same for the pairing rule, next the byte after the window: bit 63 of the trail mask
// comes from next by arithmetic, since a branch there would be a guess.
template <std::uint8_t LowestTrail>
inline std::uint64_t WindowLeads(const Masks& m, std::uint8_t next, std::uint64_t carry) {
  return LeadsOf(m, AtLeastBit<LowestTrail>(next), carry);
}

// The masks of the superset pairing (conversion/direction.h) from Impl's masks of bytes at or
// above a threshold: high for a lead byte 0x81-0xFE, trail for a trail byte of direction D;
// ff stays 0, since the superset tables cover every pair.
template <Direction D, class Impl>
Masks SupersetMasks(const std::uint8_t* p) {
#if GBBIG_HAVE_SSE2
  if constexpr (std::is_same_v<Impl, Sse2>) return Sse2::SupersetBuild<D>(p);
#endif
  const std::uint64_t ff = Impl::template AtLeast<kUncovered>(p);
  const std::uint64_t from40 = Impl::template AtLeast<kSupersetLowestTrail>(p);
  const std::uint64_t from7F = Impl::template AtLeast<0x7F>(p);
  const std::uint64_t from81 = Impl::template AtLeast<kSupersetLowestLead>(p);
  Masks m{from81 & ~ff, 0, 0};
  if constexpr (D == Direction::GbToBig) {
    const std::uint64_t is7F = from7F & ~Impl::template AtLeast<0x80>(p);
    m.trail = from40 & ~is7F & ~ff;
  } else {
    m.trail = (from40 & ~from7F) | (Impl::template AtLeast<kLowestLead>(p) & ~ff);
  }
  return m;
}

// The lead bytes that the walk converts, as positions: a table that gives for each 8-bit piece
// of a mask the positions of its set bits (at most four, since lead bytes are never next to
// each other) as four 16-bit numbers, and how many there are.  Each position is one more than
// the bit's index, so that 0 can stand for a pair that starts just before a block.
struct LeadSlots {
  std::uint64_t positions[256];
  std::uint8_t count[256];
  constexpr LeadSlots() : positions(), count() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      unsigned slot = 0;
      for (unsigned k = 0; k < 8 && slot < 4; ++k) {  // more than four never occur
        if (((bits >> k) & 1) == 0) continue;
        // Slot s is the s-th 16-bit number in memory order.
        const unsigned shift =
            std::endian::native == std::endian::little ? 16 * slot : 48 - 16 * slot;
        positions[bits] |= std::uint64_t{k + 1} << shift;
        ++slot;
      }
      count[bits] = static_cast<std::uint8_t>(slot);
    }
  }
};
inline constexpr LeadSlots kLeadSlots{};
inline constexpr std::uint64_t kLanes = 0x0001000100010001ull;

// Appends the positions of the set bits of mask, bit k standing for position base + k + 1.
// Writes up to three numbers past the last position appended.
inline std::uint16_t* AppendPositions(std::uint16_t* p, std::uint64_t mask, std::size_t base) {
  for (std::size_t c = 0; c < 8; ++c) {
    const unsigned piece = static_cast<unsigned>(mask >> (8 * c)) & 0xFF;
    const std::uint64_t numbers = kLeadSlots.positions[piece] + (base + 8 * c) * kLanes;
    std::memcpy(p, &numbers, sizeof numbers);
    p += kLeadSlots.count[piece];
  }
  return p;
}

}  // namespace walk

}  // namespace gbbig
