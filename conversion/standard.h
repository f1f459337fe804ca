// Conversion to the standard forms of the other side, chosen by context: GB2312 text to Big5
// in the traditional forms written in Taiwan (头发 -> 頭髮, 发展 -> 發展), Big5 text to GB2312
// in simplified forms (乾燥 -> 干燥, 乾隆 stays).  Beside the line converters, and like them
// a pure byte walk: no Unicode at run time.
//
// The output has the length of the input.  Every unit that is not a hanzi (ASCII, symbols,
// pairs outside the hanzi rows, bytes that pair with nothing) converts exactly as the plain
// line converters convert it, through the loaded table.  A hanzi takes the form that the
// standard data gives it in its context, or the plain table's entry where the data gives the
// other code no form of it.
//
// Context.  A hanzi's form depends only on the run of hanzi around it (a phrase or word never
// spans anything but hanzi), and within the run on at most kStandardReach hanzi on either
// side.  Hence, for a stream cut into pieces:
//  - a piece that starts at the stream's start or right after a byte below kBelowEveryPair
//    (conversion/direction.h) and ends at the stream's end or right after such a byte
//    converts on its own with StandardConvert, exactly as within the whole stream;
//  - any other cut needs context: StandardConvertRange converts a range of a window that
//    reaches kStandardContext bytes beyond the range on both sides (or to the stream's ends);
//  - StandardStream does either on one thread in bounded memory.
//
// The superset codes (--gbk: GBK and code page 950).  With Pairing::Superset the units are
// those of the superset pairing (conversion/direction.h) and the table is the direction's
// superset table (GBKTOBIG or BIGTOGBK, conversion/tables.h).  A pair of the plain code (lead
// and trail 0xA1 or above reading GBK, lead 0xA1 or above reading code page 950) converts as it
// does in the plain code's text; a pair that only the superset code has converts through the
// table and, like any unit that is no hanzi, ends the run of hanzi, so that no phrase spans
// it and the forms of its neighbours are those they take beside any other break.  The context
// rules above hold as they stand: every byte below kBelowEveryPair ends the superset units too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/direction.h"

namespace gbbig {

// Longest phrase or word of the data, in characters; the hanzi on either side of a hanzi that
// its form depends on (the word model segments a window of that many around it); and the bytes
// of context a cut needs.
inline constexpr std::size_t kStandardLongest = 8;
inline constexpr std::size_t kStandardReach = 8;
inline constexpr std::size_t kStandardContext = 2 * kStandardReach;

// Converts the n bytes at in to out (out must not overlap in).  table is the direction's
// loaded plain table (GBTOBIG for GbToBig, BIGTOGB for BigToGb); with a null table every pair
// that the data leaves to the table is copied, as the line converters do.
void StandardConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                     std::uint8_t* out, Pairing pairing = Pairing::Plain);
std::string StandardConvert(Direction d, const std::uint8_t* table, std::string_view text,
                            Pairing pairing = Pairing::Plain);

// Converts the bytes [from, to) of a window of a stream to out[0, to - from), exactly as the
// whole stream's conversion writes them.  Conditions:
//  - window[0] starts a character: the stream's start, the byte after one below
//    kBelowEveryPair, or a place that a walk from one of those reached;
//  - from and to are character boundaries in the window;
//  - before from: at least kStandardContext bytes of the window, or window[0] is the stream's
//    start, or from follows a byte below kBelowEveryPair;
//  - after to: at least kStandardContext bytes of the window (n - to), or window + n is the
//    stream's end, or to follows a byte below kBelowEveryPair.
// out must not overlap the window.
void StandardConvertRange(Direction d, const std::uint8_t* table, const std::uint8_t* window,
                          std::size_t n, std::size_t from, std::size_t to, std::uint8_t* out,
                          Pairing pairing = Pairing::Plain);

// Where to cut a buffer of a stream that starts at a character boundary, when no byte below
// kBelowEveryPair offers a cut: at the last character boundary with kStandardContext bytes
// after it (cut), converting [.., cut) in a window that reaches the buffer's end; the piece
// after the cut must then be converted in a window that starts at keep, the last character
// boundary kStandardContext bytes or more before the cut.  cut is 0 when the buffer is too
// short for both (below about 2 * kStandardContext bytes).
struct StandardCut {
  std::size_t cut = 0;
  std::size_t keep = 0;
};
StandardCut FindStandardCut(Direction d, const std::uint8_t* buf, std::size_t n,
                            Pairing pairing = Pairing::Plain);

// What a stream converted with context holds back, and when it lets go: the part that
// StandardStream and VocabularyStream share.  Bytes are held until a byte below
// kBelowEveryPair follows them, or until more than `hold` bytes wait; then cut(window, n)
// gives a StandardCut of the held bytes.  convert(window, n, from, to) converts the units of
// [from, to) of a window of n held bytes, as the conversion's range function does.
class HeldStream {
 public:
  explicit HeldStream(std::size_t hold) : hold_(hold) {}

  template <class Convert, class Cut>
  void Feed(const std::uint8_t* data, std::size_t n, Convert convert, Cut cut) {
    // The bytes held hold no byte below kBelowEveryPair: look for the last one among the new.
    const std::size_t old = buffer_.size();
    buffer_.append(reinterpret_cast<const char*>(data), n);
    const std::size_t size = buffer_.size();
    std::size_t low = size;
    while (low > old && static_cast<std::uint8_t>(buffer_[low - 1]) >= kBelowEveryPair) --low;
    if (low > old) {
      // Everything up to it converts now; nothing after it matters, and what follows it needs
      // nothing before.
      convert(Held(), low, context_, low);
      buffer_.erase(0, low);
      context_ = 0;
      return;
    }
    if (size - context_ <= hold_) return;
    // Too much waits: cut with context on both sides.
    const StandardCut c = cut(Held(), size);
    if (c.cut <= context_) return;
    convert(Held(), size, context_, c.cut);
    buffer_.erase(0, c.keep);
    context_ = c.cut - c.keep;
  }

  template <class Convert>
  void Finish(Convert convert) {
    convert(Held(), buffer_.size(), context_, buffer_.size());
    buffer_.clear();
    context_ = 0;
  }

 private:
  const std::uint8_t* Held() const { return reinterpret_cast<const std::uint8_t*>(buffer_.data()); }

  std::size_t hold_;
  std::string buffer_;       // from a character boundary: context, then bytes not written
  std::size_t context_ = 0;  // bytes at the front of buffer_ already written
};

// Converts a stream fed in pieces of any size, on one thread, in memory bounded by the pieces
// and `hold` bytes: the output is the whole stream's conversion.  Bytes are held back until a
// byte below kBelowEveryPair follows them, or until more than `hold` bytes wait; then the
// stream is cut at a character boundary with kStandardContext bytes kept on both sides.
class StandardStream {
 public:
  StandardStream(Direction d, const std::uint8_t* table, std::size_t hold = 64 * 1024,
                 Pairing pairing = Pairing::Plain);
  // Takes the next n bytes; appends to out what no later byte can change.
  void Feed(const std::uint8_t* data, std::size_t n, std::string& out);
  // The end of the stream: appends the rest.
  void Finish(std::string& out);

 private:
  Direction direction_;
  const std::uint8_t* table_;
  Pairing pairing_;
  HeldStream held_;
};

// The word boundaries of the best segmentation of the bytes [from, to] of a window, under the
// conditions of StandardConvertRange: appends to ends, in order, every character boundary b
// with from <= b <= to at which one word ends and the next starts.  A unit that is not a hanzi
// is a word of its own, so the boundaries on both sides of it are always given, as are the
// window's start and end; between two hanzi, the word model decides, from at most
// kStandardReach hanzi on either side (without a word model every boundary is given).  The
// same stream gives the same boundaries however it is cut.  A boundary between hanzi costs a
// segmentation of its window: ask for the ranges that matter.
void StandardWordEnds(Direction d, const std::uint8_t* window, std::size_t n, std::size_t from,
                      std::size_t to, std::vector<std::size_t>& ends);

// StandardWordEnds for many ranges of one window: Ends(start, from, to, ends) appends what
// StandardWordEnds(d, window + start, n - start, from - start, to - start, ends) would append,
// plus start (places in the whole window): start is a place of the window that meets the
// conditions on the start of a window.  The words found at each place and the last
// segmentation are kept for the ranges that follow, which is cheapest for ranges asked for in
// order.
class StandardWordBoundaries {
 public:
  StandardWordBoundaries(Direction d, const std::uint8_t* window, std::size_t n);
  ~StandardWordBoundaries();
  StandardWordBoundaries(const StandardWordBoundaries&) = delete;
  StandardWordBoundaries& operator=(const StandardWordBoundaries&) = delete;
  void Ends(std::size_t start, std::size_t from, std::size_t to, std::vector<std::size_t>& ends);

  class Walk;

 private:
  std::unique_ptr<Walk> walk_;
};

// The data's form of one hanzi without context: its output code, or 0 where the table decides.
// For tests and tools.
std::uint16_t StandardDefault(Direction d, std::uint8_t lead, std::uint8_t trail);

}  // namespace gbbig
