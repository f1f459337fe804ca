// The vector kit of the byte walks: the one place that knows which processor instructions the
// build uses.  The line walk (line_convert.*), the code detector (detect.cpp), the standard
// forms (standard.cpp), the vocabulary (vocabulary.cpp) and gbbig's cut (cli/chunk_stage.cpp)
// take their vectors, loads, stores, comparisons and masks from here, and their 64-bit word
// helpers (SWAR: eight bytes at a time in one word, on every processor) too.
//
// GBBIG_HAVE_SSE2 is 1 where the walks use the 16-byte vectors of SSE2 (every x86-64
// processor has them) and 0 where they use the words alone.  A build with GBBIG_PORTABLE
// defined (CMake option GBBIG_PORTABLE) uses the words alone on every processor, so that the
// path of processors without SSE2 is built and tested where the vectors exist too.  Every
// translation unit of a build sees the same choice: the definition is given to the whole build.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(GBBIG_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define GBBIG_HAVE_SSE2 1
#else
#define GBBIG_HAVE_SSE2 0
#endif

namespace gbbig::simd {

// Words of eight bytes, on every processor.

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x80 * kOnes;

// Bit 7 of each byte is set when that byte of x is T or above; every other bit is clear.  Exact
// per byte: the low seven bits plus at most 0x80 stay below 0x100, so no carry crosses bytes.
template <std::uint8_t T>
constexpr std::uint64_t AtLeastBytes(std::uint64_t x) {
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  if constexpr (T >= 0x80)  // the top bit set and the low seven bits T - 0x80 or above
    return ((x & kLow) + (0x100 - T) * kOnes) & x & kHighBits;
  else  // the top bit set, or the low seven bits T or above
    return (((x & kLow) + (0x80 - T) * kOnes) | x) & kHighBits;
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

// The number of set bits, in a form that needs no processor instruction of its own.
constexpr int CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * kOnes) >> 56);
}

#if GBBIG_HAVE_SSE2
// Vectors of 16 bytes.  A comparison gives a vector whose bytes are 0xFF where it holds and 0
// elsewhere; TopBits turns any vector into a mask, bit k from the top bit of byte k.

using Bytes16 = __m128i;

inline Bytes16 Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(std::uint8_t* p, Bytes16 v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Bytes16 Zero() { return _mm_setzero_si128(); }
// Every byte b.
inline Bytes16 Splat(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
// Bytes first, second, first, second ...
inline Bytes16 SplatPair(std::uint8_t first, std::uint8_t second) {
  return _mm_set1_epi16(static_cast<short>(second << 8 | first));
}

inline unsigned TopBits(Bytes16 v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

inline Bytes16 Or(Bytes16 a, Bytes16 b) { return _mm_or_si128(a, b); }
inline Bytes16 And(Bytes16 a, Bytes16 b) { return _mm_and_si128(a, b); }
// The bits of b that are clear in a.
inline Bytes16 AndNot(Bytes16 a, Bytes16 b) { return _mm_andnot_si128(a, b); }

// Byte by byte, unsigned.
inline Bytes16 Max(Bytes16 a, Bytes16 b) { return _mm_max_epu8(a, b); }
inline Bytes16 Min(Bytes16 a, Bytes16 b) { return _mm_min_epu8(a, b); }
// Byte by byte modulo 0x100, and down to 0 at least (unsigned).
inline Bytes16 Sub(Bytes16 a, Bytes16 b) { return _mm_sub_epi8(a, b); }
inline Bytes16 SubToZero(Bytes16 a, Bytes16 b) { return _mm_subs_epu8(a, b); }

inline Bytes16 Equal(Bytes16 a, Bytes16 b) { return _mm_cmpeq_epi8(a, b); }
// Unsigned a >= t exactly when max(a, t) == a.
inline Bytes16 AtLeast(Bytes16 a, Bytes16 t) { return Equal(Max(a, t), a); }
// The bytes taken as signed: 0x80 and above are the negative ones, in their order.
inline Bytes16 GreaterSigned(Bytes16 a, Bytes16 b) { return _mm_cmpgt_epi8(a, b); }

// The bytes moved K places toward byte 0 (Down) or toward byte 15 (Up), zeros shifted in.
template <int K>
Bytes16 ShiftDown(Bytes16 v) {
  return _mm_srli_si128(v, K);
}
template <int K>
Bytes16 ShiftUp(Bytes16 v) {
  return _mm_slli_si128(v, K);
}

// The sum of the 16 bytes.
inline std::uint64_t SumBytes(Bytes16 v) {
  const __m128i halves = _mm_sad_epu8(v, _mm_setzero_si128());
  return static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves) +
                                    _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}
#endif

// The first byte of 0x80 or above in p[i, end), or end: the next byte that may start a pair.
inline std::size_t NextHigh(const std::uint8_t* p, std::size_t i, std::size_t end) {
#if GBBIG_HAVE_SSE2
  for (; i + 16 <= end; i += 16) {
    const unsigned mask = TopBits(Load16(p + i));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#else
  for (; i + 8 <= end; i += 8)
    if ((Load64(p + i) & kHighBits) != 0) break;
#endif
  while (i < end && p[i] < 0x80) ++i;
  return i;
}

}  // namespace gbbig::simd
