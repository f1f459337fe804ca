#include "conversion/standard.h"

#include <cstring>
#include <memory>

#include "conversion/line_convert.h"
#include "conversion/simd.h"
#include "conversion/standard_block.h"

namespace gbbig {

// The word walk of one direction (WordWalkOf below).
class StandardWordBoundaries::Walk {
 public:
  virtual ~Walk() = default;
  virtual void Ends(std::size_t start, std::size_t from, std::size_t to,
                    std::vector<std::size_t>& ends) = 0;
};

namespace {

std::uint16_t CodeAt(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The slot value of a rule's key plus one, or 0 when the rule has no such key.  The value is
// the offset of the key's bucket among the rule's candidates, or (kFirstCode and above) the
// output code of a key that is its only phrase.
std::uint32_t Lookup(const StandardBlock& s, const StandardRule& rule, std::uint16_t part) {
  if (!rule.MayHave(part)) return 0;
  const std::uint32_t mask = (1u << rule.slotBits) - 1;
  for (std::uint32_t slot = rule.FirstProbe(part);; slot = (slot + 1) & mask) {
    const StandardSlot k = StandardBlock::SlotAt(s.SlotAddress(rule, slot));
    if (k.part == part) return k.value + 1u;
    if (k.part == 0) return 0;
  }
}

struct Choice {
  unsigned length = 0;
  unsigned place = 0;
  std::uint16_t out = 0;
};

// Compares the codes of a candidate (m little-endian u16) with those of the text.
int CompareCodes(const std::uint8_t* cand, const std::uint16_t* text, unsigned m) {
  for (unsigned i = 0; i < m; ++i) {
    const std::uint16_t c = ReadLe16(cand + 2 * i);
    if (c != text[i]) return c < text[i] ? -1 : 1;
  }
  return 0;
}

// Tries a bucket's groups of candidates (best first) for the hanzi at p of the run that starts
// at run, in a window of n bytes; keeps the first that matches if it beats best.
void TryBucket(const std::uint8_t* bucket, const std::uint8_t* w, std::size_t run, std::size_t p,
               std::size_t n, Choice& best) {
  const std::uint8_t* g = FirstGroup(bucket);
  for (unsigned groups = BucketGroups(bucket); groups > 0; --groups) {
    const CandidateGroup group = ReadGroup(g);
    g = group.Next();
    const unsigned length = group.length;
    const unsigned place = group.place;
    if (length < best.length || (length == best.length && place <= best.place)) return;
    const std::size_t back = 2 * std::size_t{place};
    if (back > p - run || p - back + 2 * std::size_t{length} > n) continue;
    // The text's codes at the places the candidates hold.  A code equal to a candidate's is a
    // hanzi, so the pairs after p that match are units of the walk.
    const std::uint8_t* start = w + p - back;
    const unsigned neighbour = place > 0 ? place - 1 : 1;
    const unsigned m = length - 2;  // codes a candidate holds
    std::uint16_t text[kStandardLongest];
    for (unsigned i = 0, k = 0; i < length; ++i)
      if (i != place && i != neighbour) text[k++] = CodeAt(start + 2 * i);
    const auto codes = [&](unsigned c) { return group.first + group.recordBytes * c + 2; };
    unsigned lo = 0;
    unsigned hi = group.count;
    while (lo < hi) {
      const unsigned mid = (lo + hi) / 2;
      if (CompareCodes(codes(mid), text, m) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < group.count && CompareCodes(codes(lo), text, m) == 0) {
      best = {length, place, ReadLe16(group.first + group.recordBytes * lo)};
      return;
    }
  }
}

// The best segmentation of the hanzi around a place of a window into words of the word model:
// the one of least cost, a word of one character costing what the block gives it.  The words
// that start at each place of the window are looked up once and kept for the windows of the
// next hanzi, which overlap.
template <Direction D>
class Segmenter {
 public:
  Segmenter(const StandardBlock& s, const std::uint8_t* w, std::size_t n) : s_(s), w_(w), n_(n) {}

  // Segments the hanzi within kStandardReach of the hanzi at p in the run that starts at run;
  // returns the index of p's hanzi in the lattice.
  unsigned Around(std::size_t run, std::size_t p) { return Between(run, p, p + 2); }
  // The same for the boundary before the hanzi at p: the hanzi within kStandardReach of it.
  unsigned AroundBoundary(std::size_t run, std::size_t p) { return Between(run, p, p); }
  // True when a word that starts in the run that starts at run before p ends after p: else
  // every segmentation has a boundary at p.
  bool Spanned(std::size_t run, std::size_t p) {
    const std::size_t back = 2 * (kStandardLongest - 1);
    for (std::size_t x = p - run > back ? p - back : run; x + 2 <= p; x += 2) {
      const Matches& found = At(x);
      for (unsigned k = 0; k < found.count; ++k)
        if (x + 2 * std::size_t{found.length[k]} > p) return true;
    }
    return false;
  }
  // True when the best path has a word boundary before hanzi k.
  bool BoundaryAt(unsigned k) const {
    unsigned end = count_;
    while (end > k) end = start_[end];
    return end == k;
  }
  // The word of the best path that holds hanzi k: its start, and its forms (null for the
  // hanzi alone, or a word without a hanzi that has a rule).
  const std::uint8_t* FormsAt(unsigned k, unsigned& start) const {
    unsigned end = count_;
    while (start_[end] > k) end = start_[end];
    start = start_[end];
    return forms_[end];
  }

 private:
  // Segments the hanzi [p - 2 * kStandardReach, after + 2 * kStandardReach) of the run (after
  // is p or the end of p's hanzi); returns p's index among them.  Where no word of those hanzi
  // spans a boundary, the best path passes through it and is the best path on either side:
  // only the hanzi between the nearest such boundaries around p are segmented, and hanzi
  // between the same two boundaries share one segmentation.
  unsigned Between(std::size_t run, std::size_t p, std::size_t after) {
    const std::size_t a = p - run > 2 * kStandardReach ? p - 2 * kStandardReach : run;
    std::size_t b = p;
    while (b < after + 2 * kStandardReach && b + 1 < n_ && IsPair(D, w_[b], w_[b + 1]) &&
           s_.Entry<D>(w_[b], w_[b + 1]) != 0)
      b += 2;
    std::size_t left = a;
    std::size_t right = b;
    std::size_t reach = a;  // the end of the words that start before x
    for (std::size_t x = a; x < b; x += 2) {
      if (x > a && reach <= x) {
        if (x > p) {
          right = x;
          break;
        }
        left = x;
      }
      if (x + 4 <= b) {
        const Matches& found = At(x);
        for (unsigned k = 0; k < found.count; ++k) {
          const std::size_t end = x + 2 * std::size_t{found.length[k]};
          if (end <= b && end > reach) reach = end;
        }
      }
      if (x + 2 > reach) reach = x + 2;
    }
    if (left != from_ || right != to_) {
      from_ = left;
      to_ = right;
      Segment(left, static_cast<unsigned>((right - left) / 2));
    }
    return static_cast<unsigned>((p - left) / 2);
  }

  static constexpr std::size_t kMost = 2 * kStandardReach + 1;
  // The words of two or more characters that match the text at a place.
  struct Matches {
    std::size_t at = SIZE_MAX;
    unsigned count = 0;
    std::uint8_t length[kStandardLongest];
    std::uint16_t cost[kStandardLongest];
    const std::uint8_t* forms[kStandardLongest];
  };

  const Matches& At(std::size_t x) {
    Matches& m = cache_[(x / 2) % kCache];
    if (m.at == x) return m;
    m.at = x;
    m.count = 0;
    if (x + 4 > n_) return m;
    const std::uint8_t* bucket = s_.WordBucket(CodeAt(w_ + x), CodeAt(w_ + x + 2));
    if (bucket == nullptr) return m;
    std::uint16_t text[kStandardLongest];
    unsigned have = 0;  // codes after the first two that the window holds
    while (have < kStandardLongest - 2 && x + 6 + 2 * have <= n_) {
      text[have] = CodeAt(w_ + x + 4 + 2 * have);
      ++have;
    }
    // At most one word of each length matches: search each group by halving.  A code equal to
    // a word's is a hanzi.
    const std::uint8_t* g = bucket + 2;
    for (unsigned groups = ReadLe16(bucket); groups > 0; --groups) {
      const unsigned length = g[0];
      const unsigned count = ReadLe16(g + 2);
      const std::uint8_t* first = g + 4;
      const std::size_t bytes = WordBytes(length);
      g = first + bytes * count;
      if (length - 2 > have) continue;
      unsigned lo = 0;
      unsigned hi = count;
      while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (CompareCodes(first + bytes * mid + 6, text, length - 2) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo == count) continue;
      const std::uint8_t* word = first + bytes * lo;
      if (CompareCodes(word + 6, text, length - 2) != 0) continue;
      m.length[m.count] = static_cast<std::uint8_t>(length);
      m.cost[m.count] = ReadLe16(word);
      m.forms[m.count] = s_.WordForms(ReadLe32(word + 2));
      ++m.count;
    }
    return m;
  }

  // The best path over the m hanzi from a.  start_[i] and forms_[i] tell how it reaches the
  // boundary before hanzi i (i = 0 .. m): the start of its last word and that word's forms.
  // Of paths of equal cost the first found is kept: the one whose words end earlier, with
  // longer words first at the same start.
  void Segment(std::size_t a, unsigned m) {
    count_ = m;
    cost_[0] = 0;
    for (unsigned i = 1; i <= m; ++i) cost_[i] = UINT32_MAX;
    for (unsigned i = 0; i < m; ++i) {
      const std::uint32_t base = cost_[i];
      const auto relax = [&](unsigned end, std::uint32_t cost, const std::uint8_t* forms) {
        if (base + cost < cost_[end]) {
          cost_[end] = base + cost;
          start_[end] = static_cast<std::uint8_t>(i);
          forms_[end] = forms;
        }
      };
      const std::size_t x = a + 2 * i;
      if (i + 1 < m) {
        const Matches& found = At(x);  // words that reach beyond the hanzi are left out below
        for (unsigned k = 0; k < found.count; ++k)
          if (i + found.length[k] <= m) relax(i + found.length[k], found.cost[k], found.forms[k]);
      }
      relax(i + 1, s_.CharCost<D>(w_[x], w_[x + 1]), nullptr);
    }
  }

  static constexpr std::size_t kCache = 64;  // a power of two above kMost
  const StandardBlock& s_;
  const std::uint8_t* w_;
  std::size_t n_;
  Matches cache_[kCache];
  std::size_t from_ = 0;  // the hanzi [from_, to_) that the lattice holds
  std::size_t to_ = 0;
  unsigned count_ = 0;
  std::uint32_t cost_[kMost + 1];
  std::uint8_t start_[kMost + 1];
  const std::uint8_t* forms_[kMost + 1];
};

// The form of the hanzi at p (with a rule) that the best segmentation gives: the form in the
// word that holds it, or the rule's output where that word is the hanzi alone.
template <Direction D>
std::uint16_t DecideByWords(Segmenter<D>& words, const StandardRule& rule, std::size_t run,
                            std::size_t p) {
  const unsigned k = words.Around(run, p);
  unsigned start = 0;
  const std::uint8_t* forms = words.FormsAt(k, start);
  return forms ? ReadLe16(forms + 2 * (k - start)) : rule.fallback;
}

template <Direction D>
std::uint16_t Decide(const StandardBlock& s, std::uint16_t r, const std::uint8_t* w,
                     std::size_t run, std::size_t p, std::size_t n, Segmenter<D>& words) {
  const StandardRule& rule = s.Rule(r);
  Choice best;
  // A key with its output inline is a phrase of two characters: place 1 before, 0 after.
  if (p >= run + 2) {
    if (const std::uint32_t v = Lookup(s, rule, CodeAt(w + p - 2) & 0x7FFFu)) {
      if (v > kFirstCode)
        best = {2, 1, static_cast<std::uint16_t>(v - 1)};
      else
        TryBucket(s.Bucket(rule, v - 1), w, run, p, n, best);
    }
  }
  if (p + 4 <= n && IsPair(D, w[p + 2], w[p + 3]) && s.Entry<D>(w[p + 2], w[p + 3]) != 0) {
    if (const std::uint32_t v = Lookup(s, rule, CodeAt(w + p + 2))) {
      if (v <= kFirstCode)
        TryBucket(s.Bucket(rule, v - 1), w, run, p, n, best);
      else if (best.length == 0)
        best = {2, 0, static_cast<std::uint16_t>(v - 1)};
    }
  }
  // Where no phrase that gives the hanzi another form than its rule's output matches, no word
  // can either: the words' forms come from the phrases within them.
  if (best.length == 0) return rule.fallback;
  return s.HasWords() ? DecideByWords<D>(words, rule, run, p) : best.out;
}

// Starts the loads of what deciding the hanzi at p will read: the first slots of its two keys,
// or with buckets the start of the buckets those slots name.
template <Direction D>
void Prefetch(const StandardBlock& s, const std::uint8_t* w, std::size_t p, std::size_t n,
              bool buckets) {
  const StandardRule& rule = s.Rule(s.Entry<D>(w[p], w[p + 1]));
  for (int side = 0; side < 2; ++side) {
    if (side == 0 ? p < 2 : p + 4 > n) continue;
    const std::uint16_t part =
        side == 0 ? static_cast<std::uint16_t>(CodeAt(w + p - 2) & 0x7FFFu) : CodeAt(w + p + 2);
    const std::uint8_t* at = s.SlotAddress(rule, rule.FirstProbe(part));
    if (!buckets) {
      __builtin_prefetch(at);
    } else if (const StandardSlot slot = StandardBlock::SlotAt(at);
               slot.part == part && slot.value < kFirstCode) {
      __builtin_prefetch(s.Bucket(rule, slot.value));
    }
  }
}

// True when the 16 bytes at p are 8 pairs of the plain code that the pairing P reads as pairs
// too: every lead byte (even offsets) 0xA1 or above and every trail byte at or above the
// direction's lowest trail; for the superset pairing no byte kUncovered (no lead nor trail
// byte there) and, reading code page 950, no trail byte 0x7F-0xA0 (which Big5's plain pairing
// takes).
template <Direction D, Pairing P>
bool EightPairs(const std::uint8_t* p) {
  constexpr bool kSuperset = P == Pairing::Superset;
  constexpr bool kTrailGap = kSuperset && D == Direction::BigToGb;
#if GBBIG_HAVE_SSE2
  const simd::Bytes16 x = simd::Load16(p);
  // The lowest lead byte at even places, the lowest trail byte at odd ones.
  if (simd::TopBits(simd::AtLeast(x, simd::SplatPair(kLowestLead, LowestTrail(D)))) != 0xFFFF)
    return false;
  if constexpr (kSuperset)
    if (simd::TopBits(simd::Equal(x, simd::Splat(kUncovered))) != 0) return false;
  return !kTrailGap || walk::Sse2::InRange<0x7F, kLowestLead - 1>(x) == 0;
#else
  for (int k = 0; k < 16; k += 2)
    if (p[k] < kLowestLead || p[k + 1] < LowestTrail(D) ||
        (kSuperset && (p[k] == kUncovered || p[k + 1] == kUncovered)) ||
        (kTrailGap && p[k + 1] < kLowestLead && p[k + 1] >= 0x7F))
      return false;
  return true;
#endif
}

// Writes the forms of the hanzi in [from, to) of the window; the units before from only tell
// where the run of hanzi at from starts.  The hanzi whose form depends on context are noted
// on the way and decided in batches, which keeps the walk itself tight.  The units are those of
// the pairing P; a pair that only the superset code has is no hanzi (entry 0).
template <Direction D, Pairing P>
void WriteForms(const StandardBlock& s, const std::uint8_t* w, std::size_t n, std::size_t from,
                std::size_t to, std::uint8_t* out) {
  struct Pending {
    std::size_t at;
    std::size_t run;
    std::uint16_t rule;
  };
  constexpr unsigned kBatch = 64;
  Pending pending[kBatch + 8];
  unsigned count = 0;
  Segmenter<D> words(s, w, n);
  const auto decide = [&] {
    // The data of a batch is spread over a few hundred kilobytes: ask for the slots of all
    // its keys first, so that their loads overlap, then for the buckets they name.
    for (unsigned k = 0; k < count; ++k) Prefetch<D>(s, w, pending[k].at, n, false);
    for (unsigned k = 0; k < count; ++k) Prefetch<D>(s, w, pending[k].at, n, true);
    for (unsigned k = 0; k < count; ++k) {
      const Pending& q = pending[k];
      const std::uint16_t e = Decide<D>(s, q.rule, w, q.run, q.at, n, words);
      if (e != 0) {
        out[q.at - from] = static_cast<std::uint8_t>(e >> 8);
        out[q.at - from + 1] = static_cast<std::uint8_t>(e);
      }
    }
    count = 0;
  };
  const auto isPair = [&](std::size_t i) { return UnitLength(D, P, w + i, n - i) == 2; };
  const auto entry = [&](std::size_t i) -> std::uint16_t {
    if (P == Pairing::Superset && !IsPair(D, w[i], w[i + 1])) return 0;
    return s.Entry<D>(w[i], w[i + 1]);
  };
  std::size_t i = 0;
  std::size_t run = 0;  // where the run of hanzi that reaches i starts
  while (i < from) {    // the context before the range: only where its run starts
    const std::size_t unit = isPair(i) ? 2 : 1;
    if (unit == 1 || entry(i) == 0) run = i + unit;
    i += unit;
  }
  // A pair at or after from: an output code replaces the table's, 0 ends the run of hanzi, a
  // rule is noted.
  const auto pair = [&](std::size_t at) {
    std::uint16_t e = entry(at);
    if (e >= kFirstCode) {
      out[at - from] = static_cast<std::uint8_t>(e >> 8);
      out[at - from + 1] = static_cast<std::uint8_t>(e);
    } else if (e == 0) {
      run = at + 2;
    } else if (e != kTableDecides) {
      pending[count++] = {at, run, e};
    }
  };
  while (i < to) {
    if (count >= kBatch) decide();
    if (i + 16 <= to && EightPairs<D, P>(w + i)) {
      for (std::size_t k = 0; k < 16; k += 2) pair(i + k);
      i += 16;
      continue;
    }
    if (w[i] < 0x80) {
      i = run = simd::NextHigh(w, i + 1, to);
    } else if (isPair(i)) {
      pair(i);
      i += 2;
    } else {
      run = ++i;
    }
  }
  decide();
}

// The walk of StandardWordEnds over one window, from a place where a walk may start to the end
// of a range, with one segmenter for every range asked for: the words it found at each place
// and its last segmentation serve the ranges that follow.
template <Direction D>
class WordWalkOf final : public StandardWordBoundaries::Walk {
 public:
  WordWalkOf(const StandardBlock& s, const std::uint8_t* w, std::size_t n)
      : s_(s), w_(w), n_(n), words_(s, w, n) {}

  void Ends(std::size_t start, std::size_t from, std::size_t to,
            std::vector<std::size_t>& ends) override {
    std::size_t run = start;  // where the run of hanzi that reaches i starts
    bool before = false;      // the unit before i is a hanzi
    for (std::size_t i = start;;) {
      // Between two hanzi, the boundary before the second as the best segmentation around it
      // has it (always one where no word spans it).
      const bool here = Hanzi(i);
      if (i >= from && (!before || !here || !s_.HasWords() || !words_.Spanned(run, i) ||
                        words_.BoundaryAt(words_.AroundBoundary(run, i))))
        ends.push_back(i);
      if (i >= to || i >= n_) return;
      const std::size_t unit = here ? 2 : UnitLength(D, w_ + i, n_ - i);
      if (!here) run = i + unit;
      before = here;
      i += unit;
    }
  }

 private:
  bool Hanzi(std::size_t i) const {
    return s_.Valid() && i + 1 < n_ && IsPair(D, w_[i], w_[i + 1]) &&
           s_.Entry<D>(w_[i], w_[i + 1]) != 0;
  }
  const StandardBlock& s_;
  const std::uint8_t* w_;
  std::size_t n_;
  Segmenter<D> words_;
};

std::unique_ptr<StandardWordBoundaries::Walk> MakeWordWalk(Direction d, const std::uint8_t* window,
                                                           std::size_t n) {
  const StandardBlock& s = EmbeddedStandardBlock(d);
  if (d == Direction::GbToBig)
    return std::make_unique<WordWalkOf<Direction::GbToBig>>(s, window, n);
  return std::make_unique<WordWalkOf<Direction::BigToGb>>(s, window, n);
}

}  // namespace

void StandardConvertRange(Direction d, const std::uint8_t* table, const std::uint8_t* window,
                          std::size_t n, std::size_t from, std::size_t to, std::uint8_t* out,
                          Pairing pairing) {
  if (from >= to) return;
  const bool superset = pairing == Pairing::Superset;
  if (superset)
    SupersetLineConvert(d, table, window + from, to - from, out);
  else
    LineConvert(d, table, window + from, to - from, out);
  const StandardBlock& s = EmbeddedStandardBlock(d);
  if (!s.Valid()) return;
  if (d == Direction::GbToBig)
    (superset ? WriteForms<Direction::GbToBig, Pairing::Superset>
              : WriteForms<Direction::GbToBig, Pairing::Plain>)(s, window, n, from, to, out);
  else
    (superset ? WriteForms<Direction::BigToGb, Pairing::Superset>
              : WriteForms<Direction::BigToGb, Pairing::Plain>)(s, window, n, from, to, out);
}

void StandardConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                     std::uint8_t* out, Pairing pairing) {
  StandardConvertRange(d, table, in, n, 0, n, out, pairing);
}

std::string StandardConvert(Direction d, const std::uint8_t* table, std::string_view text,
                            Pairing pairing) {
  std::string out(text.size(), '\0');
  StandardConvert(d, table, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                  reinterpret_cast<std::uint8_t*>(out.data()), pairing);
  return out;
}

StandardCut FindStandardCut(Direction d, const std::uint8_t* buf, std::size_t n, Pairing pairing) {
  const auto unit = [&](std::size_t i) { return UnitLength(d, pairing, buf + i, n - i); };
  StandardCut c;
  for (std::size_t i = 0; i + kStandardContext <= n; i += unit(i)) c.cut = i;
  if (c.cut < kStandardContext) return {};
  for (std::size_t i = 0; i + kStandardContext <= c.cut; i += unit(i)) c.keep = i;
  return c;
}

StandardStream::StandardStream(Direction d, const std::uint8_t* table, std::size_t hold,
                               Pairing pairing)
    : direction_(d),
      table_(table),
      pairing_(pairing),
      held_(hold < 4 * kStandardContext ? 4 * kStandardContext : hold) {}

namespace {

// Appends to out the standard forms of [from, to) of a window of n bytes.
auto AppendRange(Direction d, const std::uint8_t* table, Pairing pairing, std::string& out) {
  return [d, table, pairing, &out](const std::uint8_t* window, std::size_t n, std::size_t from,
                                   std::size_t to) {
    const std::size_t at = out.size();
    out.resize(at + (to - from));
    StandardConvertRange(d, table, window, n, from, to,
                         reinterpret_cast<std::uint8_t*>(out.data()) + at, pairing);
  };
}

}  // namespace

void StandardStream::Feed(const std::uint8_t* data, std::size_t n, std::string& out) {
  held_.Feed(data, n, AppendRange(direction_, table_, pairing_, out),
             [this](const std::uint8_t* window, std::size_t size) {
               return FindStandardCut(direction_, window, size, pairing_);
             });
}

void StandardStream::Finish(std::string& out) {
  held_.Finish(AppendRange(direction_, table_, pairing_, out));
}

void StandardWordEnds(Direction d, const std::uint8_t* window, std::size_t n, std::size_t from,
                      std::size_t to, std::vector<std::size_t>& ends) {
  MakeWordWalk(d, window, n)->Ends(0, from, to, ends);
}

StandardWordBoundaries::StandardWordBoundaries(Direction d, const std::uint8_t* window,
                                               std::size_t n)
    : walk_(MakeWordWalk(d, window, n)) {}

StandardWordBoundaries::~StandardWordBoundaries() = default;

void StandardWordBoundaries::Ends(std::size_t start, std::size_t from, std::size_t to,
                                  std::vector<std::size_t>& ends) {
  walk_->Ends(start, from, to, ends);
}

std::uint16_t StandardDefault(Direction d, std::uint8_t lead, std::uint8_t trail) {
  const StandardBlock& s = EmbeddedStandardBlock(d);
  if (!s.Valid() || !IsPair(d, lead, trail)) return 0;
  const std::uint16_t e = d == Direction::GbToBig ? s.Entry<Direction::GbToBig>(lead, trail)
                                                  : s.Entry<Direction::BigToGb>(lead, trail);
  if (e == 0 || e == kTableDecides) return 0;
  return e >= kFirstCode ? e : s.Rule(e).fallback;
}

}  // namespace gbbig
