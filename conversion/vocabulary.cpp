#include "conversion/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "conversion/embedded.h"
#include "conversion/simd.h"
#include "conversion/standard_block.h"

GBBIG_EMBEDDED_BLOCK(VOCGTOB)
GBBIG_EMBEDDED_BLOCK(VOCBTOG)

namespace gbbig {
namespace {

std::uint32_t CodeAt(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }

// A term and its replacement.
struct Record {
  const std::uint8_t* key;  // the codes, two bytes each, lead byte first
  const std::uint8_t* value;
  std::uint8_t chars;
  std::uint8_t valueBytes;
};

// The entries whose keys start with the same two codes, longest first, found by those codes.
class PrefixIndex {
 public:
  void Build(std::vector<Record> entries) {
    // Grouped by their first two codes, longest first within a group.
    std::stable_sort(entries.begin(), entries.end(), [](const Record& a, const Record& b) {
      const std::uint32_t pa = Prefix(a.key), pb = Prefix(b.key);
      return pa != pb ? pa < pb : a.chars > b.chars;
    });
    entries_ = std::move(entries);
    std::size_t groups = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      groups += i == 0 || Prefix(entries_[i].key) != Prefix(entries_[i - 1].key);
    bits_ = 4;
    while ((std::size_t{1} << bits_) < 2 * groups) ++bits_;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    for (std::size_t i = 0; i < entries_.size();) {
      const std::uint32_t prefix = Prefix(entries_[i].key);
      std::size_t j = i;
      while (j < entries_.size() && Prefix(entries_[j].key) == prefix) ++j;
      std::size_t s = Home(prefix);
      while (slots_[s].prefix != 0) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = {prefix, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j - i)};
      const std::uint32_t bit = Filter(prefix);
      filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      i = j;
    }
  }

  // Whether some key may start with the two codes at p (false: none does).
  bool MayStart(const std::uint8_t* p) const {
    const std::uint32_t bit = Filter(Prefix(p));
    return filter_[bit >> 6] >> (bit & 63) & 1;
  }

  // The entries whose keys start with the two codes at p (empty where none).
  std::pair<const Record*, const Record*> Starting(const std::uint8_t* p) const {
    const std::uint32_t prefix = Prefix(p);
    for (std::size_t s = Home(prefix);; s = (s + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[s];
      if (slot.prefix == prefix)
        return {entries_.data() + slot.first, entries_.data() + slot.first + slot.count};
      if (slot.prefix == 0) return {nullptr, nullptr};
    }
  }

  const std::vector<Record>& Entries() const { return entries_; }

 private:
  struct Slot {
    std::uint32_t prefix = 0;  // 0: empty (no code is 0)
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  static std::uint32_t Prefix(const std::uint8_t* p) { return CodeAt(p) << 16 | CodeAt(p + 2); }
  static std::uint32_t Filter(std::uint32_t prefix) { return (prefix * 0x2545F491u) >> 16; }
  std::size_t Home(std::uint32_t prefix) const { return (prefix * 0x9E3779B1u) >> (32 - bits_); }

  std::vector<Record> entries_;
  std::vector<Slot> slots_{Slot{}};
  unsigned bits_ = 0;
  // A bit for the first two codes of each key, at a hash of them: few pairs of hanzi that start
  // no key find a bit set, so that the walk seldom looks further.
  std::uint64_t filter_[1024] = {};
};

// One direction's vocabulary block, read and checked whole: a block that fails reads as no
// terms.
PrefixIndex Read(Direction d, BlockBytes block) {
  PrefixIndex index;
  const std::uint8_t* p = block.data;
  const std::uint8_t* end = p + block.size;
  if (block.size < kVocabularyHeaderBytes || ReadLe32(p) != kVocabularyMagic) return index;
  const std::uint32_t count = ReadLe32(p + 4);
  const std::uint32_t longest = ReadLe32(p + 8);
  if (longest > kVocabularyLongest) return index;
  std::vector<Record> terms;
  p += kVocabularyHeaderBytes;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (end - p < 2) return index;
    Record e{p + 2, nullptr, p[0], p[1]};
    if (e.chars < 2 || e.chars > longest || e.valueBytes == 0 ||
        static_cast<std::size_t>(end - e.key) < 2 * std::size_t{e.chars} + e.valueBytes)
      return index;
    e.value = e.key + 2 * e.chars;
    for (unsigned c = 0; c < e.chars; ++c)  // pairs only: no code is 0
      if (!IsPair(d, e.key[2 * c], e.key[2 * c + 1])) return index;
    terms.push_back(e);
    p = e.value + e.valueBytes;
  }
  if (p != end) return index;
  index.Build(std::move(terms));
  return index;
}

const PrefixIndex& TermsOf(Direction d) {
  static const PrefixIndex gbToBig = Read(Direction::GbToBig, EmbeddedBlock_VOCGTOB());
  static const PrefixIndex bigToGb = Read(Direction::BigToGb, EmbeddedBlock_VOCBTOG());
  return d == Direction::GbToBig ? gbToBig : bigToGb;
}

// A term found in the text: its place, a character boundary kStandardContext bytes or more
// before it (or the window's start) from which the word model may look at it, and whether it
// stands there as a whole word.
struct Found {
  std::size_t at;
  std::size_t anchor;
  const Record* term;
  bool whole = false;
  std::size_t End() const { return at + 2 * std::size_t{term->chars}; }
};

bool Holds(const std::uint8_t* w, std::size_t n, std::size_t at, const Record& e) {
  return at + 2 * std::size_t{e.chars} <= n && std::memcmp(w + at, e.key, 2 * e.chars) == 0;
}

// Every term that starts at a unit before `to` of the window, walking its units from its
// start, in order of their places (and longest first at one place).
template <Direction D>
void FindTerms(const PrefixIndex& terms, const std::uint8_t* w, std::size_t n, std::size_t to,
               std::vector<Found>& found) {
  // Unit starts: mark the last one noted, anchor one kStandardContext bytes or more before it.
  std::size_t mark = 0;
  std::size_t anchor = 0;
  for (std::size_t i = 0; i < to;) {
    if (i - mark >= kStandardContext) {
      anchor = mark;
      mark = i;
    }
    if (w[i] < 0x80) {
      // Every byte of a run of ASCII starts a unit: the one kStandardContext bytes before the
      // run's end is marked instead of the last unit before the run, so that it becomes the
      // anchor at the run's end and the word model's walk to a term after a long run starts
      // near the term, not before the run.
      const std::size_t high = simd::NextHigh(w, i + 1, to);
      if (high - i > kStandardContext) mark = high - kStandardContext;
      i = high;
    } else if (i + 1 < n && IsPair(D, w[i], w[i + 1])) {
      if (i + 4 <= n && terms.MayStart(w + i)) {
        const auto [first, last] = terms.Starting(w + i);
        for (const Record* e = first; e != last; ++e)
          if (Holds(w, n, i, *e)) found.push_back({i, anchor, e});
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

// The whole-word check.  A term stands as a whole word where no word of the standard forms'
// segmentation crosses its start or its end, but for one word that holds the term whole and
// starts or ends with it (a compound with the term at its head or its tail: 应用软件, 软件开发):
// both ends are word boundaries, or one is and no boundary lies inside the term.  Neither
// (海内存知己, one word around 内存) is no whole word.  The word model gives the boundaries of
// the term's span in one call; the terms of a window, asked for in order, share its words.
bool StandsWhole(StandardWordBoundaries& words, const Found& f, std::vector<std::size_t>& ends) {
  ends.clear();
  words.Ends(f.anchor, f.at, f.End(), ends);
  const bool start = !ends.empty() && ends.front() == f.at;
  const bool end = !ends.empty() && ends.back() == f.End();
  if (start == end) return start;
  return ends.size() == 1;  // the one boundary at an end: none inside
}

// The whole-word rule: whether the term found[k] is replaced.  It stands as a whole word, and
// no other term that does and overlaps it is longer, or as long and starts earlier.  found is
// in order of places, its whole flags set for every term that may overlap found[k].
bool WholeWord(const std::vector<Found>& found, std::size_t k) {
  const Found& f = found[k];
  const auto beats = [&f](const Found& o) {
    return o.whole &&
           (o.term->chars > f.term->chars || (o.term->chars == f.term->chars && o.at < f.at));
  };
  if (!f.whole) return false;
  for (std::size_t j = k; j-- > 0 && found[j].at + 2 * kVocabularyLongest > f.at;)
    if (found[j].End() > f.at && beats(found[j])) return false;
  for (std::size_t j = k + 1; j < found.size() && found[j].at < f.End(); ++j)
    if (beats(found[j])) return false;
  return true;
}

template <Direction D>
void ConvertRange(const PrefixIndex& terms, const std::uint8_t* table, const std::uint8_t* w,
                  std::size_t n, std::size_t from, std::size_t to, std::string& out) {
  // The terms that may cover a unit of the range, and those that may overlap them.
  const std::size_t reach = 2 * (kVocabularyLongest - 1);
  std::vector<Found> found;
  FindTerms<D>(terms, w, n, std::min(n, to + reach), found);
  std::vector<std::size_t> ends;
  StandardWordBoundaries words(D, w, n);
  for (Found& f : found)
    if (f.End() + reach > from) f.whole = StandsWhole(words, f, ends);
  std::vector<const Found*> taken;
  for (std::size_t k = 0; k < found.size(); ++k)
    if (found[k].at < to && found[k].End() > from && WholeWord(found, k))
      taken.push_back(&found[k]);
  const std::size_t at = out.size();
  if (taken.empty()) {
    out.resize(at + (to - from));
    StandardConvertRange(D, table, w, n, from, to,
                         reinterpret_cast<std::uint8_t*>(out.data()) + at);
    return;
  }
  std::string forms(to - from, '\0');
  StandardConvertRange(D, table, w, n, from, to, reinterpret_cast<std::uint8_t*>(forms.data()));
  std::size_t next = from;  // the next byte of the range to write
  for (const Found* f : taken) {
    if (f->at > next) out.append(forms, next - from, f->at - next);
    // A term that starts before the range was written with the range before.
    if (f->at >= from)
      out.append(reinterpret_cast<const char*>(f->term->value), f->term->valueBytes);
    next = f->End();
  }
  if (next < to) out.append(forms, next - from, to - next);
}

}  // namespace

void VocabularyConvertRange(Direction d, const std::uint8_t* table, const std::uint8_t* window,
                            std::size_t n, std::size_t from, std::size_t to, std::string& out) {
  if (from >= to) return;
  const PrefixIndex& terms = TermsOf(d);
  if (d == Direction::GbToBig)
    ConvertRange<Direction::GbToBig>(terms, table, window, n, from, to, out);
  else
    ConvertRange<Direction::BigToGb>(terms, table, window, n, from, to, out);
}

void VocabularyConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                       std::size_t n, std::string& out) {
  VocabularyConvertRange(d, table, in, n, 0, n, out);
}

std::string VocabularyConvert(Direction d, const std::uint8_t* table, std::string_view text) {
  std::string out;
  VocabularyConvert(d, table, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
  return out;
}

StandardCut FindVocabularyCut(Direction d, const std::uint8_t* buf, std::size_t n) {
  // The standard forms' cut of a buffer that ends kVocabularyContext - kStandardContext bytes
  // early lies kVocabularyContext bytes before the end; that of the buffer up to as many bytes
  // before the cut is a boundary kVocabularyContext bytes before it, where to keep from.
  constexpr std::size_t kMore = kVocabularyContext - kStandardContext;
  if (n < kMore) return {};
  const StandardCut c = FindStandardCut(d, buf, n - kMore);
  if (c.cut < kVocabularyContext) return {};
  return {c.cut, FindStandardCut(d, buf, c.cut - kMore).cut};
}

VocabularyStream::VocabularyStream(Direction d, const std::uint8_t* table, std::size_t hold)
    : direction_(d),
      table_(table),
      held_(hold < 4 * kVocabularyContext ? 4 * kVocabularyContext : hold) {}

namespace {

// Appends to out the conversion of [from, to) of a window of n bytes.
auto AppendRange(Direction d, const std::uint8_t* table, std::string& out) {
  return [d, table, &out](const std::uint8_t* window, std::size_t n, std::size_t from,
                          std::size_t to) {
    VocabularyConvertRange(d, table, window, n, from, to, out);
  };
}

}  // namespace

void VocabularyStream::Feed(const std::uint8_t* data, std::size_t n, std::string& out) {
  held_.Feed(data, n, AppendRange(direction_, table_, out),
             [this](const std::uint8_t* window, std::size_t size) {
               return FindVocabularyCut(direction_, window, size);
             });
}

void VocabularyStream::Finish(std::string& out) {
  held_.Finish(AppendRange(direction_, table_, out));
}

std::vector<std::string> VocabularyKeys(Direction d) {
  std::vector<std::string> keys;
  for (const Record& e : TermsOf(d).Entries())
    keys.emplace_back(reinterpret_cast<const char*>(e.key), 2 * std::size_t{e.chars});
  return keys;
}

}  // namespace gbbig
