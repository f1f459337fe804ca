#include "cli/chunk_stage.h"

#include <algorithm>
#include <bit>

#include "conversion/line_breaks.h"
#include "conversion/line_convert.h"
#include "conversion/simd.h"
#include "conversion/standard.h"

namespace gbbig::cli {
namespace {

bool IsBreak(std::uint8_t b) { return b == '\r' || b == '\n'; }

ChunkEnd NoContext(std::size_t cut) { return {cut, cut, cut}; }

// The plain cut rests on every lead byte being a trail byte too, in both directions: a run of
// lead bytes pairs from its start on.
static_assert(IsPair(Direction::GbToBig, kLowestLead, kLowestLead) &&
              IsPair(Direction::BigToGb, kLowestLead, kLowestLead));

// The index after the last byte of p[0, n) that is no lead byte; 0 where all are lead bytes.
std::size_t AfterLastNonLead(const std::uint8_t* p, std::size_t n) {
  std::size_t i = n;
#if GBBIG_HAVE_SSE2
  const simd::Bytes16 lead = simd::Splat(kLowestLead);
  const auto leads = [&](simd::Bytes16 v) { return simd::TopBits(simd::AtLeast(v, lead)); };
  const auto at = [p](std::size_t k) { return simd::Load16(p + k); };
  while (i >= 64) {
    const simd::Bytes16 low =
        simd::Min(simd::Min(at(i - 64), at(i - 48)), simd::Min(at(i - 32), at(i - 16)));
    if (leads(low) != 0xFFFF) break;
    i -= 64;
  }
  while (i >= 16) {
    const unsigned others = ~leads(at(i - 16)) & 0xFFFF;
    if (others != 0) return i - 16 + static_cast<std::size_t>(std::bit_width(others));
    i -= 16;
  }
#endif
  while (i > 0 && IsLead(p[i - 1])) --i;
  return i;
}

}  // namespace

std::size_t CutRule::PlainEnd(const std::uint8_t* p, std::size_t n, std::size_t first) {
  const std::size_t start = std::max(AfterLastNonLead(p, n), first);  // of the last run's pairs
  return start + ((n - start) & ~std::size_t{1});
}

std::optional<bool> CutRule::PairAcrossEndSeen(const std::uint8_t* p, std::size_t n) const {
  if (AfterLastNonLead(p, n) == 0) return std::nullopt;
  return PairAcrossEnd(p, n, 0);
}

std::optional<std::size_t> CutRule::CutInTail(const std::uint8_t* tail, std::size_t n) {
  for (std::size_t i = n; i > 0; --i)
    if (tail[i - 1] < kBelowEveryPair) return i;
  return std::nullopt;
}

ChunkEnd CutRule::CutWithContext(const std::uint8_t* buf, std::size_t n, std::size_t lead) const {
  // The chunk converts in a window to the buffer's end; the next one starts kStandardContext
  // bytes or more before the cut.  FindStandardCut walks its buffer from a character boundary:
  // it is given one near the end, so that the thread that cuts walks a few bytes, not the
  // chunk.  A byte that is no lead byte ends a character, and from a character boundary on, a
  // stretch of lead bytes holds pairs only: an even number of its bytes on is a boundary too.
  constexpr std::size_t kNear = 4 * kStandardContext;
  std::size_t from = 0;
  if (n >= lead + kNear) {
    const std::size_t p = n - kNear;
    std::size_t q = p;
    while (q > lead && IsLead(buf[q - 1])) --q;
    from = q + (p - q) / 2 * 2;
  }
  const StandardCut c = FindStandardCut(direction_, buf + from, n - from);
  return from + c.cut > lead ? ChunkEnd{from + c.cut, n, from + c.keep} : ChunkEnd{};
}

ChunkEnd CutRule::Cut(const std::uint8_t* buf, std::size_t n, std::size_t lead) const {
  if (!standard_) return NoContext(PlainEnd(buf, n, 0));  // no context: lead is 0
  const std::size_t low = std::max(n > kStandardLookBack ? n - kStandardLookBack : 0, lead);
  if (const auto cut = CutInTail(buf + low, n - low)) return NoContext(low + *cut);
  return CutWithContext(buf, n, lead);
}

std::span<const std::uint8_t> ChunkConversion::Convert(std::uint8_t* data, std::size_t n,
                                                       const ChunkPlace& at, std::uint8_t* spare,
                                                       std::uint8_t* room) const {
  const std::size_t from = at.lead;
  const std::size_t to = n - at.trail;
  const std::size_t own = to - from;
  // Line breaks lie below kBelowEveryPair, never in a pair nor in a context: both conversions
  // leave them as they are, and the breaks are divided after the conversion, which reads the
  // input's own bytes around the chunk.
  const bool endsInBreak = own > 0 ? IsBreak(data[to - 1]) : at.before && IsBreak(*at.before);
  const bool inputEmpty = own == 0 && !at.before;
  std::uint8_t* out = data + from;
  if (standard_) {
    StandardConvertRange(direction_, table_, data, n, from, to, spare);
    out = spare;
  } else {
    LineConvert(direction_, table_, out, own, out);
  }
  if (!crlf_) return {out, own};
  std::size_t m = NormalizeLineBreaks(out, own, room, at.before == '\r');
  if (at.last && !endsInBreak && !inputEmpty) {
    room[m++] = '\r';
    room[m++] = '\n';
  }
  return {room, m};
}

}  // namespace gbbig::cli
