#include "conversion/line_convert.h"

#include <bit>
#include <cstring>

#include "conversion/code_table.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GBBIG_HAVE_SSE2 1
#else
#define GBBIG_HAVE_SSE2 0
#endif

// The walk works on windows of 64 bytes that start at a walk position (never on a trail byte).
// For a window it builds three bit masks, bit k standing for byte k:
//   high:  the byte is 0xA1 or above (a possible lead byte);
//   trail: the byte is at or above the converter's lowest trail byte;
//   ff:    the byte is 0xFF.
// A pair may start at k when high[k] and trail[k + 1].  In a run of consecutive such starts the
// walk takes the first, third, fifth ... (each pair swallows the next byte), so the lead bytes
// are the starts at even distance from the start of their run, found with one addition.  The
// window is copied whole, then each lead byte's pair is overwritten by its table entry, except
// for pairs with a 0xFF byte, which no table covers and which stay copied.  A pair that starts
// at byte 63 ends on the first byte of the next window, which then starts one byte later.
//
// The masks come from SSE2 where the processor has it and from plain byte tests elsewhere;
// both feed the same bit logic, so the two give identical results.

namespace gbbig {
namespace {

constexpr std::size_t kWindow = 64;
constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

struct Masks {
  std::uint64_t high;
  std::uint64_t trail;
  std::uint64_t ff;
};

// Portable mask building: eight bytes at a time as one 64-bit word.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Nonzero when any of the eight bytes of x is 0xA1 or above.  Exact per byte: a byte is
// flagged when its top bit is set and its low seven bits are 0x21 or more (no carry crosses
// bytes, since 0x7F + 0x5F < 0x100).
constexpr std::uint64_t HighBytes(std::uint64_t x) {
  return (((x & (0x7F * kOnes)) + 0x5F * kOnes) & x) & (0x80 * kOnes);
}

// Byte k of the word is p[k] on every processor (one load where bytes are little-endian).
inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x |= std::uint64_t{p[k]} << (8 * k);
  return x;
}

// Byte k is 0x40 or above: bit 7 or bit 6 set.
constexpr std::uint64_t AtLeast40Bytes(std::uint64_t x) { return (x | (x << 1)) & (0x80 * kOnes); }
// Byte k is 0xFF: its complement is zero (exact per byte, no carry crosses bytes).
constexpr std::uint64_t FfBytes(std::uint64_t x) {
  const std::uint64_t y = ~x;
  return ~(((y & (0x7F * kOnes)) + 0x7F * kOnes) | y) & (0x80 * kOnes);
}
// The top bits of the eight bytes as bits 0-7.
constexpr std::uint64_t Gather(std::uint64_t flags) {
  return ((flags >> 7) * 0x0102040810204080ull) >> 56;
}

// Each kind of mask building gives two steps: CopyHigh copies a window from in to out and
// gives a value that is nonzero when the window holds a byte of 0xA1 or above; Build, given that
// value, gives the window's masks.
struct Portable {
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    if (in != out) std::memcpy(out, in, kWindow);
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kWindow; w += 8) any |= HighBytes(Load64(in + w));
    return any;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p, std::uint64_t) {
    static_assert(LowestTrail == kLowestLead || LowestTrail == 0x40);
    Masks m{0, 0, 0};
    for (int w = 0; w < 8; ++w) {
      const std::uint64_t x = Load64(p + 8 * w);
      const std::uint64_t high = Gather(HighBytes(x));
      m.high |= high << (8 * w);
      m.trail |= (LowestTrail == kLowestLead ? high : Gather(AtLeast40Bytes(x))) << (8 * w);
      m.ff |= Gather(FfBytes(x)) << (8 * w);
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
  // The copy and the high mask from one load of the window.
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    const __m128i lead = _mm_set1_epi8(static_cast<char>(kLowestLead));
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + k, v);
      high |= AtLeast(v, lead) << (16 * k);
    }
    return high;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p, std::uint64_t high) {
    const __m128i trail = _mm_set1_epi8(static_cast<char>(LowestTrail));
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
    Masks m{high, high, 0};
    if constexpr (LowestTrail != kLowestLead) {
      m.trail = 0;
      for (int k = 0; k < 4; ++k) m.trail |= AtLeast(v[k], trail) << (16 * k);
    }
    // 0xFF is rare in text: one test for the whole window first.
    const __m128i top = _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(top, ff)) != 0)
      for (int k = 0; k < 4; ++k)
        m.ff |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], ff)))}
            << (16 * k);
    return m;
  }
};
using Native = Sse2;
#else
using Native = Portable;
#endif

// The lead bytes of a window: the pair starts at even distance from the start of their run.
inline std::uint64_t LeadBytes(std::uint64_t starts) {
  const std::uint64_t runStarts = starts & ~(starts << 1);
  // Adding a run's first bit clears the whole run (the carry stops at the zero after it).
  const std::uint64_t evenRuns = starts & ~(starts + (runStarts & kEvenBits));
  const std::uint64_t oddRuns = starts & ~evenRuns;
  return (evenRuns & kEvenBits) | (oddRuns & ~kEvenBits);
}

// The entry offset of (lead, trail) is the offset of (lead, lowest trail) plus twice the
// distance of trail from the lowest trail.  The per-lead part is kept in a small index of 256
// numbers made from the table layout (the index holds offsets, no table bytes).  The sums
// are taken modulo 2^64, so the start may lie below 0.
template <std::size_t Offset(std::uint8_t, std::uint8_t), std::uint8_t LowestTrail>
struct RowIndex {
  std::size_t start[256];
  constexpr RowIndex() : start() {
    for (int lead = kLowestLead; lead <= 0xFE; ++lead)
      start[lead] = Offset(static_cast<std::uint8_t>(lead), LowestTrail) - 2 * LowestTrail;
  }
  std::size_t operator()(std::uint8_t lead, std::uint8_t trail) const {
    return start[lead] + 2 * std::size_t{trail};
  }
};

struct GbToBigRules {
  static constexpr std::uint8_t kLowestTrail = kGbLowestTrail;
  static constexpr RowIndex<GbToBigOffset, kGbLowestTrail> kRows{};
  static std::size_t Offset(std::uint8_t lead, std::uint8_t trail) { return kRows(lead, trail); }
};
struct BigToGbRules {
  static constexpr std::uint8_t kLowestTrail = kBigLowestTrail;
  static constexpr RowIndex<BigToGbOffset, kBigLowestTrail> kRows{};
  static std::size_t Offset(std::uint8_t lead, std::uint8_t trail) { return kRows(lead, trail); }
};

// One window at in[0..63] with its next byte `next` = in[64] (0 past the end of the input,
// which makes byte 63 a single byte).  out[0..63] must already hold a copy of in[0..63];
// out[64] receives next (the trail byte of a pair at 63, converted below), so out[64] must be
// writable.  Converts the pairs and returns the lead-byte mask.
template <class Rules, class Impl>
std::uint64_t ConvertWindow(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t next,
                            std::uint8_t* out, std::uint64_t high) {
  const Masks m = Impl::template Build<Rules::kLowestTrail>(in, high);
  // Bit 63 of each mask from the next byte, by arithmetic: a branch here would be a guess.
  const std::uint64_t nextTrail = (std::uint64_t{next} + (0x100 - Rules::kLowestTrail)) >> 8;
  const std::uint64_t nextFf = (std::uint64_t{next} + 1) >> 8;
  const std::uint64_t leads = LeadBytes(m.high & ((m.trail >> 1) | (nextTrail << 63)));
  out[kWindow] = next;
  if (table == nullptr) return leads;
  // No lookup for a pair with a 0xFF byte: it lies outside the table and stays copied.
  std::uint64_t convert = leads & ~m.ff & ~((m.ff >> 1) | (nextFf << 63));
  const auto pair = [&](std::size_t k) {
    std::memcpy(out + k, table + Rules::Offset(in[k], in[k + 1]), 2);
  };
  // A window of nothing but pairs (text in Chinese) takes a loop of fixed stride.
  if (convert == kEvenBits) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < kWindow; k += 2) pair(k);
  } else if (convert == ~kEvenBits) {
#pragma GCC unroll 8
    for (std::size_t k = 1; k < kWindow; k += 2) pair(k);
  } else {
    // Two pairs a round; a window of mixed text holds a dozen or so.
    while (convert != 0) {
      pair(static_cast<std::size_t>(std::countr_zero(convert)));
      convert &= convert - 1;
      if (convert == 0) break;
      pair(static_cast<std::size_t>(std::countr_zero(convert)));
      convert &= convert - 1;
    }
  }
  return leads;
}

template <class Rules, class Impl>
std::size_t Walk(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out, bool last) {
  std::size_t i = 0;
  // Whole windows, with the byte after each one inside the input (in a piece that is not the
  // last, out[n - 1] may so receive a copy of a leftover byte).
  while (n - i > kWindow) {
    const std::uint64_t high = Impl::CopyHigh(in + i, out + i);
    if (high == 0) {
      i += kWindow;
      continue;
    }
    const std::uint64_t leads =
        ConvertWindow<Rules, Impl>(table, in + i, in[i + kWindow], out + i, high);
    i += kWindow + (leads >> 63);
  }
  const std::size_t rest = n - i;
  if (rest == 0) return n;
  // The last window, at most 64 bytes, padded with 0x00 (which neither leads nor trails).
  std::uint8_t buf[kWindow + 1] = {};
  std::memcpy(buf, in + i, rest);
  std::uint64_t leads = 0;
  const std::uint64_t high = Impl::CopyHigh(buf, buf);
  if (high != 0) leads = ConvertWindow<Rules, Impl>(table, buf, 0, buf, high);
  // The walk ends on in[n - 1] when no pair swallows it; in a piece that is not the last, a
  // possible lead byte there waits for the next piece.
  const bool reachesLast = rest == 1 || ((leads >> (rest - 2)) & 1) == 0;
  const std::size_t done = !last && reachesLast && in[n - 1] >= kLowestLead ? n - 1 : n;
  std::memcpy(out + i, buf, done - i);
  return done;
}

template <class Impl>
std::size_t GbToBig(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                    std::uint8_t* out, bool last) {
  return Walk<GbToBigRules, Impl>(table, in, n, out, last);
}
template <class Impl>
std::size_t BigToGb(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                    std::uint8_t* out, bool last) {
  return Walk<BigToGbRules, Impl>(table, in, n, out, last);
}

}  // namespace

void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  GbToBig<Native>(table, in, n, out, true);
}
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  BigToGb<Native>(table, in, n, out, true);
}
std::size_t GbToBigPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return GbToBig<Native>(table, in, n, out, last);
}
std::size_t BigToGbPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return BigToGb<Native>(table, in, n, out, last);
}
std::size_t GbToBigPiecePortable(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                                 std::uint8_t* out, bool last) {
  return GbToBig<Portable>(table, in, n, out, last);
}
std::size_t BigToGbPiecePortable(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                                 std::uint8_t* out, bool last) {
  return BigToGb<Portable>(table, in, n, out, last);
}

std::string GbToBigLine(const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  GbToBigLine(table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
              reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}
std::string BigToGbLine(const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  BigToGbLine(table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
              reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

}  // namespace gbbig
