#include "cli/chunk_stage.h"

#include <algorithm>
#include <bit>

#include "conversion/detect.h"
#include "conversion/line_breaks.h"
#include "conversion/line_convert.h"
#include "conversion/simd.h"
#include "conversion/standard.h"
#include "conversion/vocabulary.h"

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

// Whether p[0, n) holds a byte 0x81-0xA0, a lead byte of the superset codes only.
bool HoldsSupersetLead(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
#if GBBIG_HAVE_SSE2
  const simd::Bytes16 first = simd::Splat(kSupersetLowestLead);
  const simd::Bytes16 span = simd::Splat(kLowestLead - 1 - kSupersetLowestLead);
  for (; i + 16 <= n; i += 16) {
    const simd::Bytes16 x = simd::Sub(simd::Load16(p + i), first);  // 0x81-0xA0: 0-0x1F
    if (simd::TopBits(simd::Equal(simd::Max(x, span), span)) != 0) return true;
  }
#endif
  for (; i < n; ++i)
    if (p[i] >= kSupersetLowestLead && p[i] < kLowestLead) return true;
  return false;
}

// The control bytes that only binary data holds: 0x00-0x08, 0x0E-0x19, 0x1C-0x1F.
bool IsBinaryControl(std::uint8_t b) {
  return b <= 0x08 || (b >= 0x0E && b <= 0x19) || (b >= 0x1C && b <= 0x1F);
}

// Whether p[0, n) reads as a piece of UTF-8 text: well-formed once the continuation bytes of a
// character begun before it are passed over, a character cut off at its end allowed.
bool ReadsAsUtf8(const std::uint8_t* p, std::size_t n) {
  std::size_t from = 0;
  while (from < 3 && from < n && p[from] >= 0x80 && p[from] < 0xC0) ++from;
  detail::Utf8Reading utf8;
  utf8.Feed(p + from, n - from);
  return utf8.invalid == 0;
}

}  // namespace

std::size_t CutRule::PlainEnd(const std::uint8_t* p, std::size_t n, std::size_t first) {
  const std::size_t start = std::max(AfterLastNonLead(p, n), first);  // of the last run's pairs
  return start + ((n - start) & ~std::size_t{1});
}

std::size_t CutRule::SupersetEnd(const std::uint8_t* p, std::size_t n, std::size_t first) const {
  std::size_t i = n;
  while (i > first && !EndsSupersetUnits(direction_, p[i - 1])) --i;
  while (i + 1 < n) i += IsSupersetPair(direction_, p[i], p[i + 1]) ? 2 : 1;
  return i + 1 == n && IsSupersetLead(p[i]) ? i : n;
}

std::optional<bool> CutRule::PairAcrossEndSeen(const std::uint8_t* p, std::size_t n) const {
  if (gbk_ ? std::none_of(p, p + n,
                          [this](std::uint8_t b) { return EndsSupersetUnits(direction_, b); })
           : AfterLastNonLead(p, n) == 0)
    return std::nullopt;
  return PairAcrossEnd(p, n, 0);
}

CutRule::AcrossEnd CutRule::PairAcrossEndFromStart(const std::uint8_t* p, std::size_t n) const {
  if (!gbk_) {
    if (!IsPair(direction_, p[n - 1], p[n])) return {false};
    return {std::nullopt, n % 2 == 1};
  }
  const bool fromFirst = PairAcrossEnd(p, n, 0);
  const bool fromSecond = PairAcrossEnd(p, n, 1);
  if (fromFirst == fromSecond) return {fromFirst};
  return {std::nullopt, fromFirst};
}

std::optional<std::size_t> CutRule::CutInTail(const std::uint8_t* tail, std::size_t n) {
  for (std::size_t i = n; i > 0; --i)
    if (tail[i - 1] < kBelowEveryPair) return i;
  return std::nullopt;
}

ChunkEnd CutRule::CutWithContext(const std::uint8_t* buf, std::size_t n, std::size_t lead) const {
  // The chunk converts in a window to the buffer's end; the next one starts kStandardContext
  // (kVocabularyContext) bytes or more before the cut.  FindStandardCut walks its buffer from
  // a character boundary: it is given one near the end, so that the thread that cuts walks a
  // few bytes, not the chunk.  A byte that is no lead byte ends a character, and from a
  // character boundary on, a stretch of lead bytes holds pairs only: an even number of its
  // bytes on is a boundary too.  The superset pairing has no such stretch: the walk starts
  // after the last byte that ends its units (SupersetEnd), or at lead.
  const std::size_t kNear = 4 * (vocabulary_ ? kVocabularyContext : kStandardContext);
  std::size_t from = 0;
  if (n >= lead + kNear) {
    const std::size_t p = n - kNear;
    std::size_t q = p;
    if (gbk_) {
      while (q > lead && !EndsSupersetUnits(direction_, buf[q - 1])) --q;
      from = q;
    } else {
      while (q > lead && IsLead(buf[q - 1])) --q;
      from = q + (p - q) / 2 * 2;
    }
  }
  const StandardCut c = vocabulary_
                            ? FindVocabularyCut(direction_, buf + from, n - from)
                            : FindStandardCut(direction_, buf + from, n - from, UnitPairing());
  return from + c.cut > lead ? ChunkEnd{from + c.cut, n, from + c.keep} : ChunkEnd{};
}

ChunkEnd CutRule::Cut(const std::uint8_t* buf, std::size_t n, std::size_t lead) const {
  if (!standard_)  // no context: lead is 0
    return NoContext(gbk_ ? SupersetEnd(buf, n) : PlainEnd(buf, n, 0));
  const std::size_t low = std::max(n > kStandardLookBack ? n - kStandardLookBack : 0, lead);
  if (const auto cut = CutInTail(buf + low, n - low)) return NoContext(low + *cut);
  return CutWithContext(buf, n, lead);
}

std::size_t ChunkConversion::OutsideCount(const std::uint8_t* p, std::size_t n) const {
  // UTF-8 text holds such bytes too, and GBK text is no UTF-8.
  if (gbk_ || !HoldsSupersetLead(p, n) || ReadsAsUtf8(p, n)) return 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < n;) {
    if (!IsSupersetPair(direction_, p[i], p[i + 1])) {
      // Text in a superset code holds no byte above 0x7F outside a pair and no control byte
      // of binary data: bytes that do are no such text, and nothing is told of them.
      if (p[i] >= 0x80 || IsBinaryControl(p[i])) return 0;
      ++i;
      continue;
    }
    // A pair of both codes' rows is the plain tables' own; GB2312's trails start at 0xA1.
    count += p[i] < kLowestLead || p[i + 1] < LowestTrail(direction_);
    i += 2;
  }
  return count;
}

std::span<const std::uint8_t> ChunkConversion::Convert(std::uint8_t* data, std::size_t n,
                                                       const ChunkPlace& at, std::uint8_t* spare,
                                                       std::uint8_t* room, ChunkText* text) const {
  const std::size_t from = at.lead;
  const std::size_t to = n - at.trail;
  const std::size_t own = to - from;
  // Line breaks lie below kBelowEveryPair, never in a pair nor in a context: both conversions
  // leave them as they are, and the breaks are divided after the conversion, which reads the
  // input's own bytes around the chunk.
  const bool endsInBreak = own > 0 ? IsBreak(data[to - 1]) : at.before && IsBreak(*at.before);
  const bool inputEmpty = own == 0 && !at.before;
  const bool addBreak = at.last && !endsInBreak && !inputEmpty;
  std::uint8_t* out = data + from;
  if (vocabulary_) return ConvertText(data, n, at, addBreak, *text);
  if (standard_) {
    StandardConvertRange(direction_, table_, data, n, from, to, spare,
                         gbk_ ? Pairing::Superset : Pairing::Plain);
    out = spare;
  } else if (gbk_) {
    SupersetLineConvert(direction_, table_, out, own, out);
  } else {
    LineConvert(direction_, table_, out, own, out);
  }
  if (!crlf_) return {out, own};
  std::size_t m = NormalizeLineBreaks(out, own, room, at.before == '\r');
  if (addBreak) {
    room[m++] = '\r';
    room[m++] = '\n';
  }
  return {room, m};
}

std::span<const std::uint8_t> ChunkConversion::ConvertText(const std::uint8_t* data, std::size_t n,
                                                           const ChunkPlace& at, bool addBreak,
                                                           ChunkText& text) const {
  text.converted.clear();
  VocabularyConvertRange(direction_, table_, data, n, at.lead, n - at.trail, text.converted);
  const auto bytes = [](std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); };
  if (!crlf_) return {bytes(text.converted), text.converted.size()};
  // A value of the vocabulary holds no line break: the breaks are those of the input.
  text.lines.resize(2 * text.converted.size() + 2);
  std::size_t m = NormalizeLineBreaks(bytes(text.converted), text.converted.size(),
                                      bytes(text.lines), at.before == '\r');
  if (addBreak) {
    text.lines[m++] = '\r';
    text.lines[m++] = '\n';
  }
  return {bytes(text.lines), m};
}

}  // namespace gbbig::cli
