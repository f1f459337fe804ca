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

#include "conversion/direction.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GBBIG_HAVE_SSE2 1
#else
#define GBBIG_HAVE_SSE2 0
#endif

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

// Streaming form: converts a piece of a longer byte stream that starts at a character
// boundary.  When last is false and the walk would end on a byte that could still pair with
// the next piece's first byte, that byte is left over (out holds a copy of it); the return
// value is the number of bytes converted (n or n - 1).  With last true it equals the line
// converters.
std::size_t PieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out, bool last);

// The piece converter with its masks built eight bytes at a time in 64-bit words (SWAR) in
// place of processor-specific instructions: the walk that builds use where SSE2 is missing.
// Results are identical to PieceConvert; tests and benchmarks run both.
std::size_t PieceConvertSwar(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                             std::size_t n, std::uint8_t* out, bool last);

// The masks of the walk's windows, shared by the line walk and the code detector
// (conversion/detect.cpp) so that both pair bytes by one piece of code.  A window is 64 bytes;
// bit k of a mask stands for byte k.  The masks come from SSE2 where the processor has it and
// from 64-bit words of eight bytes (SWAR) elsewhere; both give identical masks.
namespace walk {

inline constexpr std::size_t kWindow = 64;
inline constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

struct Masks {
  std::uint64_t high;   // the byte is a possible lead byte (kLowestLead or above)
  std::uint64_t trail;  // the byte is at or above the direction's lowest trail byte
  std::uint64_t ff;     // the byte is kUncovered
};

// SWAR mask building: eight bytes at a time as one 64-bit word.
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Bit 7 of each byte is set when that byte of x is T or above; every other bit is clear.  Exact
// per byte: the low seven bits plus at most 0x80 stay below 0x100, so no carry crosses bytes.
template <std::uint8_t T>
constexpr std::uint64_t AtLeastBytes(std::uint64_t x) {
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  constexpr std::uint64_t kTop = 0x80 * kOnes;
  if constexpr (T >= 0x80)  // the top bit set and the low seven bits T - 0x80 or above
    return ((x & kLow) + (0x100 - T) * kOnes) & x & kTop;
  else  // the top bit set, or the low seven bits T or above
    return (((x & kLow) + (0x80 - T) * kOnes) | x) & kTop;
}

// Byte k of the word is p[k] on every processor (one load where bytes are little-endian).
inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&x, p, sizeof x);
  } else {
    for (int k = 0; k < 8; ++k) x |= std::uint64_t{p[k]} << (8 * k);
  }
  return x;
}

// The top bits of the eight bytes as bits 0-7.
constexpr std::uint64_t Gather(std::uint64_t flags) {
  return ((flags >> 7) * 0x0102040810204080ull) >> 56;
}

// Each kind of mask building gives: CopyHigh, which copies a window from in to out and gives a
// value that is nonzero when the window holds a possible lead byte; Build, the window's masks;
// AtLeast<T>, the mask of the bytes T or above; Any<T>, nonzero when a byte is T or above.
struct Swar {
  template <std::uint8_t T>
  static std::uint64_t Any(const std::uint8_t* p) {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kWindow; w += 8) any |= AtLeastBytes<T>(Load64(p + w));
    return any;
  }
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    if (in != out) std::memcpy(out, in, kWindow);
    return Any<kLowestLead>(in);
  }
  template <std::uint8_t T>
  static std::uint64_t AtLeast(const std::uint8_t* p) {
    std::uint64_t m = 0;
    for (int w = 0; w < 8; ++w) m |= Gather(AtLeastBytes<T>(Load64(p + 8 * w))) << (8 * w);
    return m;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
    Masks m{0, 0, 0};
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t x = Load64(p + 8 * w);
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
struct Sse2 {
  // Unsigned b >= t exactly when max(b, t) == b.
  static std::uint64_t AtLeast(__m128i v, __m128i t) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), v)));
  }
  static __m128i Load(const std::uint8_t* p, int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
  }
  static __m128i Top(const __m128i (&v)[4]) {
    return _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
  }
  // One test for the whole window: its largest byte is T or above.
  template <std::uint8_t T>
  static std::uint64_t Any(const std::uint8_t* p) {
    const __m128i v[4] = {Load(p, 0), Load(p, 1), Load(p, 2), Load(p, 3)};
    if constexpr (T == 0x80)  // the top bits as they stand
      return static_cast<std::uint16_t>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))));
    return AtLeast(Top(v), _mm_set1_epi8(static_cast<char>(T)));
  }
  // The copy, and the test that the window's largest byte is a possible lead byte.
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = Load(in, k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + k, v[k]);
    }
    return AtLeast(Top(v), _mm_set1_epi8(static_cast<char>(kLowestLead)));
  }
  template <std::uint8_t T>
  static std::uint64_t AtLeast(const std::uint8_t* p) {
    const __m128i t = _mm_set1_epi8(static_cast<char>(T));
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k)
      m |= (T == 0x80 ? static_cast<std::uint16_t>(_mm_movemask_epi8(Load(p, k)))
                      : AtLeast(Load(p, k), t))
           << (16 * k);
    return m;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
    const __m128i lead = _mm_set1_epi8(static_cast<char>(kLowestLead));
    const __m128i trail = _mm_set1_epi8(static_cast<char>(LowestTrail));
    const __m128i ff = _mm_set1_epi8(static_cast<char>(kUncovered));
    const __m128i v[4] = {Load(p, 0), Load(p, 1), Load(p, 2), Load(p, 3)};
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) high |= AtLeast(v[k], lead) << (16 * k);
    Masks m{high, high, 0};
    if constexpr (LowestTrail != kLowestLead) {
      m.trail = 0;
      for (int k = 0; k < 4; ++k) m.trail |= AtLeast(v[k], trail) << (16 * k);
    }
    // kUncovered is rare in text: one test for the whole window first.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(Top(v), ff)) != 0)
      for (int k = 0; k < 4; ++k)
        m.ff |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], ff)))}
            << (16 * k);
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

// The lead bytes of a window with masks m, next the byte after it and carry 1 when its first
// byte is the trail byte of a pair that began in the window before (and so starts no pair).
// A pair may start at k when high[k] and trail[k + 1]; bit 63 of the trail mask comes from
// next, by arithmetic: a branch there would be a guess.  A lead byte at 63 swallows next.
template <std::uint8_t LowestTrail>
inline std::uint64_t WindowLeads(const Masks& m, std::uint8_t next, std::uint64_t carry) {
  const std::uint64_t nextTrail = AtLeastBit<LowestTrail>(next);
  return LeadBytes(m.high & ((m.trail >> 1) | (nextTrail << 63)) & ~carry);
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

// The number of set bits, in a form that needs no processor instruction of its own.
constexpr int CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * kOnes) >> 56);
}

}  // namespace walk

}  // namespace gbbig
