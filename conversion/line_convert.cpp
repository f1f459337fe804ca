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

// The walk works on windows of 64 bytes.  For a window it builds three bit masks, bit k
// standing for byte k:
//   high:  the byte is 0xA1 or above (a possible lead byte);
//   trail: the byte is at or above the converter's lowest trail byte;
//   ff:    the byte is 0xFF.
// A pair may start at k when high[k] and trail[k + 1].  In a run of consecutive such starts the
// walk takes the first, third, fifth ... (each pair swallows the next byte), so the lead bytes
// are the starts at even distance from the start of their run, found with one addition.  A
// pair that starts at byte 63 swallows the first byte of the next window, which then starts no
// pair (the carry from one window to the next).
//
// Windows are taken 32 at a time, as a block of 2 KB, in two passes.  The first copies each
// window and finds its lead bytes; a window of nothing but pairs (Chinese text) is converted at
// once in a loop of fixed stride, and the lead bytes of any other window are appended to a list
// of positions without a branch per pair.  The second pass converts the listed pairs in one long
// loop, so that mixed text costs one loop exit a block rather than one a window.  Pairs with a
// 0xFF byte are never listed: no table covers them and they stay copied.  A pair that ends on
// the first byte of the next block is converted by that block, after the byte is copied.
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
// gives a value that is nonzero when the window holds a byte of 0xA1 or above; Build gives the
// window's masks.
struct Portable {
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    if (in != out) std::memcpy(out, in, kWindow);
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kWindow; w += 8) any |= HighBytes(Load64(in + w));
    return any;
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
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
  // The copy, and one test for the whole window: its largest byte is 0xA1 or above.
  static std::uint64_t CopyHigh(const std::uint8_t* in, std::uint8_t* out) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + k, v[k]);
    }
    const __m128i top = _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
    return AtLeast(top, _mm_set1_epi8(static_cast<char>(kLowestLead)));
  }
  template <std::uint8_t LowestTrail>
  static Masks Build(const std::uint8_t* p) {
    const __m128i lead = _mm_set1_epi8(static_cast<char>(kLowestLead));
    const __m128i trail = _mm_set1_epi8(static_cast<char>(LowestTrail));
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) high |= AtLeast(v[k], lead) << (16 * k);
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
constexpr LeadSlots kLeadSlots{};
constexpr std::uint64_t kLanes = 0x0001000100010001ull;

// Appends the positions of the set bits of mask, bit k standing for position base + k + 1.
// Writes up to three numbers past the last position appended.
inline std::uint16_t* AppendPositions(std::uint16_t* p, std::uint64_t mask, std::size_t base) {
  for (std::size_t c = 0; c < 8; ++c) {
    const unsigned piece = static_cast<unsigned>(mask >> (8 * c)) & 0xFF;
    const std::uint64_t slots = kLeadSlots.positions[piece] + (base + 8 * c) * kLanes;
    std::memcpy(p, &slots, sizeof slots);
    p += kLeadSlots.count[piece];
  }
  return p;
}

constexpr std::size_t kBlockWindows = 32;
constexpr std::size_t kBlock = kBlockWindows * kWindow;

// The walk state between blocks: carry is 1 when the first byte of the next block is the trail
// byte of a pair whose lead byte ends the block before; pending is 1 when that pair is still to
// be converted (the block that holds its trail byte does it, after copying its bytes).
struct WalkState {
  std::uint64_t carry = 0;
  std::uint64_t pending = 0;
};

// One block of `windows` windows at in[0 .. 64 * windows), with in[64 * windows] inside the
// input.  First the windows are copied and their lead bytes gathered as positions, then the
// pairs are converted in one loop.
template <class Rules, class Impl>
void ConvertBlock(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t windows, WalkState& s) {
  // At most 32 lead bytes a window, the pending pair, and room for the last four-slot write.
  std::uint16_t positions[kBlockWindows * kWindow / 2 + 1 + 4];
  std::uint16_t* p = positions;
  *p = 0;
  p += s.pending;
  std::uint64_t carry = s.carry;
  std::uint64_t convert = 0;
  // k is -1 for the pair that ends on the first byte of the block.
  const auto pair = [&](std::ptrdiff_t k) {
    std::memcpy(out + k, table + Rules::Offset(in[k], in[k + 1]), 2);
  };
  // The same with one load for both bytes, which serves the long loop over the list better.
  const auto listedPair = [&](std::ptrdiff_t k) {
    std::uint16_t v;
    std::memcpy(&v, in + k, 2);
    const std::uint8_t lead = std::endian::native == std::endian::little ? v & 0xFF : v >> 8;
    const std::uint8_t trail = std::endian::native == std::endian::little ? v >> 8 : v & 0xFF;
    std::memcpy(out + k, table + Rules::Offset(lead, trail), 2);
  };
  for (std::size_t w = 0; w < windows; ++w) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w * kWindow);
    if (Impl::CopyHigh(in + at, out + at) == 0) {
      carry = 0;
      convert = 0;
      continue;
    }
    const Masks m = Impl::template Build<Rules::kLowestTrail>(in + at);
    // Bit 63 of each mask from the next byte, by arithmetic: a branch here would be a guess.
    const std::uint64_t next = in[at + static_cast<std::ptrdiff_t>(kWindow)];
    const std::uint64_t nextTrail = (next + (0x100 - Rules::kLowestTrail)) >> 8;
    const std::uint64_t nextFf = (next + 1) >> 8;
    // A first byte that is a trail byte starts no pair; the walk is at byte 1 after it.
    const std::uint64_t leads = LeadBytes(m.high & ((m.trail >> 1) | (nextTrail << 63)) & ~carry);
    carry = leads >> 63;
    // No lookup for a pair with a 0xFF byte: it lies outside the table and stays copied.
    convert = leads & ~m.ff & ~((m.ff >> 1) | (nextFf << 63));
    if (table == nullptr) continue;
    // A window of nothing but pairs (text in Chinese) is converted here in a loop of fixed
    // stride; a pair that ends past the window waits in the list.
    if (convert == kEvenBits) {
#pragma GCC unroll 8
      for (std::ptrdiff_t k = 0; k < 64; k += 2) pair(at + k);
    } else if (convert == ~kEvenBits) {
#pragma GCC unroll 8
      for (std::ptrdiff_t k = 1; k < 62; k += 2) pair(at + k);
      *p++ = static_cast<std::uint16_t>(at + 64);
    } else {
      p = AppendPositions(p, convert, static_cast<std::size_t>(at));
    }
  }
  s.carry = carry;
  // A pair that ends on the byte after the block waits for the next block's copy.
  s.pending = convert >> 63;
  p -= s.pending;
  if (table == nullptr) return;
  const std::size_t count = static_cast<std::size_t>(p - positions);
#pragma GCC unroll 4
  for (std::size_t j = 0; j < count; ++j) listedPair(std::ptrdiff_t{positions[j]} - 1);
}

template <class Rules, class Impl>
std::size_t Walk(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out, bool last) {
  if (n == 0) return 0;
  WalkState s;
  std::size_t i = 0;
  // Whole blocks and then whole windows, each with the byte after it inside the input.
  while (n - i > kBlock) {
    ConvertBlock<Rules, Impl>(table, in + i, out + i, kBlockWindows, s);
    i += kBlock;
  }
  if (n - i > kWindow) {
    const std::size_t windows = (n - i - 1) / kWindow;
    ConvertBlock<Rules, Impl>(table, in + i, out + i, windows, s);
    i += windows * kWindow;
  }
  // The last window, 1 to 64 bytes, padded with 0x00 (which neither leads nor trails).
  const std::size_t rest = n - i;
  std::uint8_t buf[kWindow] = {};
  std::memcpy(buf, in + i, rest);
  std::uint64_t leads = 0;
  if (Impl::CopyHigh(buf, buf) != 0) {
    const Masks m = Impl::template Build<Rules::kLowestTrail>(buf);
    leads = LeadBytes(m.high & (m.trail >> 1) & ~s.carry);
    if (table != nullptr)
      for (std::uint64_t convert = leads & ~m.ff & ~(m.ff >> 1); convert != 0;
           convert &= convert - 1) {
        const std::size_t k = static_cast<std::size_t>(std::countr_zero(convert));
        std::memcpy(buf + k, table + Rules::Offset(buf[k], buf[k + 1]), 2);
      }
  }
  // The walk ends on in[n - 1] when no pair swallows it; in a piece that is not the last, a
  // possible lead byte there waits for the next piece.
  const bool reachesLast = rest == 1 ? s.carry == 0 : ((leads >> (rest - 2)) & 1) == 0;
  const std::size_t done = !last && reachesLast && in[n - 1] >= kLowestLead ? n - 1 : n;
  std::memcpy(out + i, buf, done - i);
  // The pair that ends on the first byte of the last window, after that byte's copy.
  if (s.pending != 0 && table != nullptr)
    std::memcpy(out + i - 1, table + Rules::Offset(in[i - 1], in[i]), 2);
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
