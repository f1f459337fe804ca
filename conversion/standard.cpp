#include "conversion/standard.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/embedded.h"
#include "conversion/line_convert.h"

GBBIG_EMBEDDED_BLOCK(STDGTOB)
GBBIG_EMBEDDED_BLOCK(STDBTOG)

namespace gbbig {
namespace {

// The layout of the blocks is described in tools/gen_standard.py, which writes them.
constexpr std::uint32_t kMagic = 0x44534247;  // "GBSD"
constexpr std::uint32_t kHashMult = 0x9E3779B1u;
constexpr std::size_t kHeaderWords = 8;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);  // the blocks are little-endian, as the targets built for
  return v;
}
std::uint16_t CodeAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Entries cover every pair: GB2312 lead and trail 0xA1-0xFF, Big5 lead 0xA1-0xFF and trail
// 0x40-0xFF.  An entry is 0 for a pair that is not a hanzi, kTableDecides for a hanzi that the
// table converts, a code (0x8000 and above) or else the number of a rule of phrases.
constexpr std::uint16_t kTableDecides = 0x7FFF;
constexpr std::size_t kGbColumns = 95;
constexpr std::size_t kBigColumns = 192;

template <Direction D>
std::size_t EntryIndex(std::uint8_t lead, std::uint8_t trail) {
  return D == Direction::GbToBig ? (lead - 0xA1u) * kGbColumns + (trail - 0xA1u)
                                 : (lead - 0xA1u) * kBigColumns + (trail - 0x40u);
}

std::size_t EntryIndex(Direction d, std::uint8_t lead, std::uint8_t trail) {
  return d == Direction::GbToBig ? EntryIndex<Direction::GbToBig>(lead, trail)
                                 : EntryIndex<Direction::BigToGb>(lead, trail);
}

struct StandardData {
  const std::uint8_t* entries = nullptr;  // u16 per pair; null: no data, the plain tables only
  const std::uint8_t* rules = nullptr;    // kRuleBytes per rule
  const std::uint8_t* slots = nullptr;    // u16 neighbour part, u16 offset of the bucket
  const std::uint8_t* stream = nullptr;   // the buckets of candidates
};

constexpr std::size_t kRuleBytes = 12;

StandardData Parse(BlockBytes block, std::uint32_t codes) {
  StandardData d;
  const std::uint8_t* p = block.data;
  if (block.size < 4 * kHeaderWords || Le32(p) != kMagic || Le32(p + 4) != codes) return d;
  const std::uint32_t rules = Le32(p + 8);
  const std::uint32_t slots = Le32(p + 12);
  const std::uint32_t streamSize = Le32(p + 16);
  const std::uint32_t longest = Le32(p + 20);
  std::size_t at = 4 * kHeaderWords + 2 * std::size_t{codes};
  at += at % 4;
  const std::size_t need =
      at + kRuleBytes * (std::size_t{rules} + 1) + 4 * std::size_t{slots} + streamSize;
  if (longest > kStandardLongest || need != block.size) return d;
  const std::uint8_t* ruleInfo = p + at;
  for (std::uint32_t r = 1; r <= rules; ++r) {
    const std::uint8_t* info = ruleInfo + kRuleBytes * r;
    if (info[10] > 16 || Le32(info) + (1u << info[10]) > slots || Le32(info + 4) > streamSize)
      return d;
  }
  d.entries = p + 4 * kHeaderWords;
  d.rules = ruleInfo;
  d.slots = ruleInfo + kRuleBytes * (std::size_t{rules} + 1);
  d.stream = d.slots + 4 * std::size_t{slots};
  return d;
}

const StandardData& Data(Direction d) {
  static const StandardData gbToBig = Parse(EmbeddedBlock_STDGTOB(), 95 * kGbColumns);
  static const StandardData bigToGb = Parse(EmbeddedBlock_STDBTOG(), 95 * kBigColumns);
  return d == Direction::GbToBig ? gbToBig : bigToGb;
}

// The candidates of a rule under the neighbour part of a key, or null.
const std::uint8_t* Bucket(const std::uint8_t* slots, const std::uint8_t* stream,
                           const std::uint8_t* info, std::uint16_t part) {
  const unsigned bits = info[10];
  const std::uint32_t mask = (1u << bits) - 1;
  std::uint32_t slot = bits ? (part * kHashMult) >> (32 - bits) : 0;
  const std::uint8_t* table = slots + 4 * std::size_t{Le32(info)};
  for (;;) {
    const std::uint16_t k = Le16(table + 4 * slot);
    if (k == part) return stream + Le32(info + 4) + Le16(table + 4 * slot + 2);
    if (k == 0) return nullptr;
    slot = (slot + 1) & mask;
  }
}

struct Choice {
  unsigned length = 0;
  unsigned place = 0;
  std::uint16_t out = 0;
};

// Tries a bucket's candidates (best first) for the hanzi at p of the run that starts at run,
// in a window of n bytes; keeps the first that matches if it beats best.
void TryBucket(const std::uint8_t* bucket, const std::uint8_t* w, std::size_t run, std::size_t p,
               std::size_t n, Choice& best) {
  unsigned count = Le16(bucket);
  const std::uint8_t* r = bucket + 2;
  for (; count > 0; --count) {
    const std::uint8_t* rec = r;
    const unsigned length = rec[0];
    const unsigned place = rec[1];
    r = rec + 4 + 2 * (length - 2);
    if (length < best.length || (length == best.length && place <= best.place)) return;
    const std::size_t back = 2 * std::size_t{place};
    if (back > p - run || p - back + 2 * std::size_t{length} > n) continue;
    const std::uint8_t* start = w + p - back;
    const std::uint8_t* rest = rec + 4;
    const unsigned neighbour = place > 0 ? place - 1 : 1;
    bool match = true;
    for (unsigned i = 0; i < length && match; ++i) {
      if (i == place || i == neighbour) continue;
      match = CodeAt(start + 2 * i) == Le16(rest);
      rest += 2;
    }
    if (match) {
      best = {length, place, Le16(rec + 2)};
      return;
    }
  }
}

template <Direction D>
std::uint16_t Decide(const StandardData& s, std::uint16_t rule, const std::uint8_t* w,
                     std::size_t run, std::size_t p, std::size_t n) {
  const std::uint8_t* info = s.rules + kRuleBytes * rule;
  Choice best;
  if (p >= run + 2) {
    if (const std::uint8_t* b = Bucket(s.slots, s.stream, info, CodeAt(w + p - 2) & 0x7FFFu))
      TryBucket(b, w, run, p, n, best);
  }
  if (p + 4 <= n && w[p + 2] >= kLowestLead && w[p + 3] >= LowestTrail(D) &&
      Le16(s.entries + 2 * EntryIndex<D>(w[p + 2], w[p + 3])) != 0) {
    if (const std::uint8_t* b = Bucket(s.slots, s.stream, info, CodeAt(w + p + 2)))
      TryBucket(b, w, run, p, n, best);
  }
  return best.length ? best.out : Le16(info + 8);
}

void PlainConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                  std::uint8_t* out) {
  if (d == Direction::GbToBig)
    GbToBigLine(table, in, n, out);
  else
    BigToGbLine(table, in, n, out);
}

// The first byte of 0x80 or above in [i, end), or end.
std::size_t NextHigh(const std::uint8_t* w, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
  for (; i + 16 <= end; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  for (; i + 8 <= end; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, w + i, 8);
    if (x & 0x8080808080808080ull) break;
  }
#endif
  while (i < end && w[i] < 0x80) ++i;
  return i;
}

// True when the 16 bytes at p are 8 pairs: every lead byte (even offsets) 0xA1 or above and
// every trail byte at or above the direction's lowest trail.
template <Direction D>
bool EightPairs(const std::uint8_t* p) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = D == Direction::GbToBig ? _mm_set1_epi8(static_cast<char>(0xA1))
                                              : _mm_set1_epi16(0x40A1);  // lead A1, trail 40
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, low), x)) == 0xFFFF;
#else
  for (int k = 0; k < 16; k += 2)
    if (p[k] < kLowestLead || p[k + 1] < LowestTrail(D)) return false;
  return true;
#endif
}

// Writes the forms of the hanzi in [from, to) of the window; the units before from only tell
// where the run of hanzi at from starts.
template <Direction D>
void Walk(const StandardData& s, const std::uint8_t* w, std::size_t n, std::size_t from,
          std::size_t to, std::uint8_t* out) {
  std::size_t i = 0;
  std::size_t run = 0;  // where the run of hanzi that reaches i starts
  const auto pair = [&](std::size_t at) {
    std::uint16_t e = Le16(s.entries + 2 * EntryIndex<D>(w[at], w[at + 1]));
    if (e == 0) {
      run = at + 2;
      return;
    }
    if (e == kTableDecides || at < from) return;
    if (e < 0x8000) {
      e = Decide<D>(s, e, w, run, at, n);
      if (e == 0) return;
    }
    out[at - from] = static_cast<std::uint8_t>(e >> 8);
    out[at - from + 1] = static_cast<std::uint8_t>(e);
  };
  while (i < to) {
    if (i + 16 <= to && EightPairs<D>(w + i)) {
      for (std::size_t k = 0; k < 16; k += 2) pair(i + k);
      i += 16;
      continue;
    }
    const std::uint8_t b = w[i];
    if (b < 0x80) {
      i = run = NextHigh(w, i + 1, to);
    } else if (b < kLowestLead || i + 1 >= n || w[i + 1] < LowestTrail(D)) {
      run = ++i;
    } else {
      pair(i);
      i += 2;
    }
  }
}

}  // namespace

void StandardConvertRange(Direction d, const std::uint8_t* table, const std::uint8_t* window,
                          std::size_t n, std::size_t from, std::size_t to, std::uint8_t* out) {
  if (from >= to) return;
  PlainConvert(d, table, window + from, to - from, out);
  const StandardData& s = Data(d);
  if (!s.entries) return;
  if (d == Direction::GbToBig)
    Walk<Direction::GbToBig>(s, window, n, from, to, out);
  else
    Walk<Direction::BigToGb>(s, window, n, from, to, out);
}

void StandardConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                     std::uint8_t* out) {
  StandardConvertRange(d, table, in, n, 0, n, out);
}

std::string StandardConvert(Direction d, const std::uint8_t* table, std::string_view text) {
  std::string out(text.size(), '\0');
  StandardConvert(d, table, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                  reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

std::uint16_t StandardDefault(Direction d, std::uint8_t lead, std::uint8_t trail) {
  const StandardData& s = Data(d);
  if (!s.entries || lead < kLowestLead || trail < LowestTrail(d)) return 0;
  const std::uint16_t e = Le16(s.entries + 2 * EntryIndex(d, lead, trail));
  if (e >= 0x8000 || e == 0 || e == kTableDecides) return e == kTableDecides ? 0 : e;
  return Le16(s.rules + kRuleBytes * e + 8);
}

}  // namespace gbbig
