#include "cli/chunk_stage.h"

#include "conversion/line_breaks.h"
#include "conversion/line_convert.h"

namespace gbbig::cli {
namespace {

bool IsBreak(std::uint8_t b) { return b == '\r' || b == '\n'; }

}  // namespace

std::optional<std::size_t> CutRule::CutInTail(const std::uint8_t* tail, std::size_t n) const {
  for (std::size_t i = n; i > 0; --i)
    if (tail[i - 1] < kBelowEveryPair) return i;
  return std::nullopt;
}

std::size_t CutRule::Cut(const std::uint8_t* buf, std::size_t n) const {
  const std::size_t low = n > kWindow ? n - kWindow : 0;
  if (const auto cut = CutInTail(buf + low, n - low)) return low + *cut;
  std::size_t i = 0;
  while (i + 1 < n) i += UnitLength(direction_, buf + i, n - i);
  // A lead byte at the very end may pair with the next byte read: it waits.
  return i + 1 == n && IsLead(buf[i]) ? i : n;
}

std::span<const std::uint8_t> ChunkConversion::Convert(std::uint8_t* data, std::size_t n,
                                                       const ChunkPlace& at,
                                                       std::uint8_t* room) const {
  // Line breaks lie below kBelowEveryPair, never in a pair: the conversion leaves them as
  // they are.
  const bool endsInBreak = n > 0 ? IsBreak(data[n - 1]) : at.before && IsBreak(*at.before);
  const bool inputEmpty = n == 0 && !at.before;
  if (direction_ == Direction::GbToBig)
    GbToBigLine(table_, data, n, data);
  else
    BigToGbLine(table_, data, n, data);
  if (!crlf_) return {data, n};
  std::size_t m = NormalizeLineBreaks(data, n, room, at.before == '\r');
  if (at.last && !endsInBreak && !inputEmpty) {
    room[m++] = '\r';
    room[m++] = '\n';
  }
  return {room, m};
}

}  // namespace gbbig::cli
