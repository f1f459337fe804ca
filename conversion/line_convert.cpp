#include "conversion/line_convert.h"

#include <bit>
#include <cstring>

#include "conversion/scalar_walk.h"

// The walk works on windows of 64 bytes.  For a window it builds three bit masks, bit k
// standing for byte k:
//   high:  the byte is a possible lead byte (kLowestLead or above);
//   trail: the byte is at or above the direction's lowest trail byte;
//   ff:    the byte is kUncovered.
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
// kUncovered byte are never listed: no table covers them and they stay copied.  A pair that
// ends on the first byte of the next block is converted by that block, after the byte is
// copied.  The last 1 to 64 bytes, with a pair that ends on the first of them, go to the scalar
// walk (scalar_walk.h), which also decides whether a last lead byte waits for the next piece.
//
// The masks come from 16-byte vectors where the build has them and from 64-bit words of eight
// bytes (SWAR) elsewhere (walk:: in line_convert.h, shared with the code detector, on the kit of
// conversion/simd.h); both feed the same bit logic, so the two give identical results.

namespace gbbig {
namespace {

using walk::AppendPositions;
using walk::AtLeastBit;
using walk::kEvenBits;
using walk::kMaskWindow;
using walk::Masks;
using walk::Native;
using walk::Swar;

// The entry offset of (lead, trail) is the offset of (lead, lowest trail) plus twice the
// distance of trail from the lowest trail.  The per-lead part is kept in a small index of 256
// numbers made from the table layout (the index holds offsets, no table bytes).  The sums
// are taken modulo 2^64, so the start may lie below 0.  Superset: the superset pairing of
// --gbk and the layout of its tables.
template <Direction D, bool Superset>
struct RowIndex {
  static constexpr std::uint8_t kFirstLead = Superset ? kSupersetLowestLead : kLowestLead;
  static constexpr std::uint8_t kFirstTrail = Superset ? kSupersetLowestTrail : LowestTrail(D);
  std::size_t start[256];
  constexpr RowIndex() : start() {
    for (int lead = kFirstLead; lead < kUncovered; ++lead) {
      const auto l = static_cast<std::uint8_t>(lead);
      start[lead] = (Superset ? SupersetOffset(l, kFirstTrail) : TableOffset(D, l, kFirstTrail)) -
                    2 * std::size_t{kFirstTrail};
    }
  }
  std::size_t operator()(std::uint8_t lead, std::uint8_t trail) const {
    return start[lead] + 2 * std::size_t{trail};
  }
};

// What the walk needs of a pairing: the lowest lead byte, the masks of a window, whether the
// byte after a window is a trail byte or kUncovered, the entry offsets and the scalar walk of
// the rest.
template <Direction D, bool Superset>
struct Rules {
  static constexpr std::uint8_t kLead = Superset ? kSupersetLowestLead : kLowestLead;
  static constexpr RowIndex<D, Superset> kRows{};
  static std::size_t Offset(std::uint8_t lead, std::uint8_t trail) { return kRows(lead, trail); }
  template <class Impl>
  static Masks Build(const std::uint8_t* p) {
    if constexpr (Superset) return walk::SupersetMasks<D, Impl>(p);
    return Impl::template Build<LowestTrail(D)>(p);
  }
  static std::uint64_t NextTrail(std::uint8_t next) {
    if constexpr (Superset) return IsSupersetTrail(D, next) ? 1 : 0;
    return AtLeastBit<LowestTrail(D)>(next);
  }
  // The superset tables cover every pair, kUncovered bytes are no part of any.
  static std::uint64_t NextFf(std::uint8_t next) {
    return Superset ? 0 : AtLeastBit<kUncovered>(next);
  }
  static std::size_t Rest(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                          std::uint8_t* out, bool last) {
    return Superset ? SupersetScalarWalk(D, table, in, n, out, last)
                    : ScalarWalk(D, table, in, n, out, last);
  }
};

constexpr std::size_t kBlockWindows = 32;
constexpr std::size_t kBlock = kBlockWindows * kMaskWindow;

// The walk state between blocks: carry is 1 when the first byte of the next block is the trail
// byte of a pair whose lead byte ends the block before; pending is 1 when that pair is still to
// be converted (the next block does it after copying its bytes, or the scalar walk of the
// rest).
struct WalkState {
  std::uint64_t carry = 0;
  std::uint64_t pending = 0;
};

// One block of `windows` windows at in[0 .. 64 * windows), with in[64 * windows] inside the
// input.  First the windows are copied and their lead bytes gathered as positions, then the
// pairs are converted in one loop.
template <class R, class Impl>
void ConvertBlock(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t windows, WalkState& s) {
  // At most 32 lead bytes a window, the pending pair, and room for the last four-slot write.
  std::uint16_t positions[kBlockWindows * kMaskWindow / 2 + 1 + 4];
  std::uint16_t* p = positions;
  *p = 0;
  p += s.pending;
  std::uint64_t carry = s.carry;
  std::uint64_t convert = 0;
  // k is -1 for the pair that ends on the first byte of the block.
  const auto pair = [&](std::ptrdiff_t k) {
    std::memcpy(out + k, table + R::Offset(in[k], in[k + 1]), 2);
  };
  // The same with one load for both bytes, which serves the long loop over the list better.
  const auto listedPair = [&](std::ptrdiff_t k) {
    std::uint16_t v;
    std::memcpy(&v, in + k, 2);
    const std::uint8_t lead = std::endian::native == std::endian::little ? v & 0xFF : v >> 8;
    const std::uint8_t trail = std::endian::native == std::endian::little ? v >> 8 : v & 0xFF;
    std::memcpy(out + k, table + R::Offset(lead, trail), 2);
  };
  for (std::size_t w = 0; w < windows; ++w) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w * kMaskWindow);
    if (Impl::template CopyHigh<R::kLead>(in + at, out + at) == 0) {
      carry = 0;
      convert = 0;
      continue;
    }
    const Masks m = R::template Build<Impl>(in + at);
    // Bit 63 of each mask from the next byte, by arithmetic: a branch here would be a guess.
    const std::uint8_t next = in[at + static_cast<std::ptrdiff_t>(kMaskWindow)];
    const std::uint64_t nextFf = R::NextFf(next);
    // A first byte that is a trail byte starts no pair; the walk is at byte 1 after it.
    const std::uint64_t leads = walk::LeadsOf(m, R::NextTrail(next), carry);
    carry = leads >> 63;
    // No lookup for a pair with a kUncovered byte: it lies outside the table and stays copied.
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

// Converts the piece in[0, n) as PieceConvert does, with Impl's masks: whole blocks, then
// whole windows, then the scalar walk of the rest.
template <class R, class Impl>
std::size_t ConvertRulesPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                              std::uint8_t* out, bool last) {
  WalkState s;
  std::size_t i = 0;
  // Whole blocks and then whole windows, each with the byte after it inside the input.
  while (n - i > kBlock) {
    ConvertBlock<R, Impl>(table, in + i, out + i, kBlockWindows, s);
    i += kBlock;
  }
  if (n - i > kMaskWindow) {
    const std::size_t windows = (n - i - 1) / kMaskWindow;
    ConvertBlock<R, Impl>(table, in + i, out + i, windows, s);
    i += windows * kMaskWindow;
  }
  // The rest, from the pair that ends on in[i] when there is one (its lead byte copied so far).
  const std::size_t from = i - s.carry;
  return from + R::Rest(table, in + from, n - from, out + from, last);
}

template <Direction D, class Impl>
std::size_t ConvertPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return ConvertRulesPiece<Rules<D, false>, Impl>(table, in, n, out, last);
}

template <Direction D, class Impl>
std::size_t ConvertSupersetPiece(const std::uint8_t* table, const std::uint8_t* in,
                                 std::size_t n, std::uint8_t* out, bool last) {
  return ConvertRulesPiece<Rules<D, true>, Impl>(table, in, n, out, last);
}

}  // namespace

void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  ConvertPiece<Direction::GbToBig, Native>(table, in, n, out, true);
}
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  ConvertPiece<Direction::BigToGb, Native>(table, in, n, out, true);
}

void LineConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  PieceConvert(d, table, in, n, out, true);
}
std::size_t PieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out, bool last) {
  return d == Direction::GbToBig
             ? ConvertPiece<Direction::GbToBig, Native>(table, in, n, out, last)
             : ConvertPiece<Direction::BigToGb, Native>(table, in, n, out, last);
}
std::size_t PieceConvertSwar(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                             std::size_t n, std::uint8_t* out, bool last) {
  return d == Direction::GbToBig ? ConvertPiece<Direction::GbToBig, Swar>(table, in, n, out, last)
                                 : ConvertPiece<Direction::BigToGb, Swar>(table, in, n, out, last);
}

std::string LineConvert(Direction d, const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  LineConvert(d, table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
              reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}
void SupersetLineConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out) {
  SupersetPieceConvert(d, table, in, n, out, true);
}
std::size_t SupersetPieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                                 std::size_t n, std::uint8_t* out, bool last) {
  return d == Direction::GbToBig
             ? ConvertSupersetPiece<Direction::GbToBig, Native>(table, in, n, out, last)
             : ConvertSupersetPiece<Direction::BigToGb, Native>(table, in, n, out, last);
}
std::size_t SupersetPieceConvertSwar(Direction d, const std::uint8_t* table,
                                     const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                     bool last) {
  return d == Direction::GbToBig
             ? ConvertSupersetPiece<Direction::GbToBig, Swar>(table, in, n, out, last)
             : ConvertSupersetPiece<Direction::BigToGb, Swar>(table, in, n, out, last);
}
std::string SupersetLineConvert(Direction d, const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  SupersetLineConvert(d, table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                      reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

std::string GbToBigLine(const std::uint8_t* table, std::string_view line) {
  return LineConvert(Direction::GbToBig, table, line);
}
std::string BigToGbLine(const std::uint8_t* table, std::string_view line) {
  return LineConvert(Direction::BigToGb, table, line);
}

}  // namespace gbbig
