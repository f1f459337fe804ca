// Tells which code bytes are in.  It only names a code: it never changes a byte or which
// conversion runs.
//
// Two questions with two answers:
//
// DetectCode (Code) picks GB2312 or Big5, the way to show a text in those codes.  The bytes
// are walked as the line converters walk them (conversion/direction.h): a byte of 0xA1 or above
// that is not the last begins a double-byte character with a trail byte of 0xA1 or above
// (GB2312) or 0x40 or above (Big5).  Each double-byte character is read both ways and costed by
// how common its character is in text of that script (frequency blocks FREQGB and FREQBIG, made
// by tools/gen_freq.py); a pair that is no character of a set costs that reading dearly.  The
// cheaper reading wins; a tie (no double-byte characters at all, such as empty or ASCII input)
// gives GB2312.
//
// IdentifyCode (CodeAnswer) names the code the text is in, UTF-8 and "none of them" included:
//  - Ascii: no byte above 0x7F (an empty text too).
//  - Utf8: the bytes are well-formed UTF-8 (decoded here by hand: shortest forms, no
//    surrogates, nothing above U+10FFFF, no sequence cut off at the end, control bytes as
//    rare as below), and cheaper than the legacy reading that would be named, if any.  Its
//    characters are costed by range: CJK ideographs and the punctuation of Chinese text cost
//    about what a hanzi does; a character of two bytes (Greek, Cyrillic, symbols, ...) costs
//    more than any GB2312 or Big5 code of the same bytes, for hundreds of hanzi are such pairs
//    (GB2312 C2 A5 is 楼, UTF-8 "¥").  Only an accented Latin letter right after another
//    letter, within a word ("café"), is cheap.
//  - Gb2312 or Big5: the one that DetectCode picks if its reading is plausible, else the other
//    one if that is.  Plausible: at most one bad unit (a pair that is no character of the set,
//    a byte above 0x7F outside a pair, a control byte of binary data) for every eight
//    characters of the set.
//  - EucJp or EucKr: the one of GB2312 and Big5 that would be named is plausible, but the text
//    reads far cheaper as Japanese in EUC-JP or as Korean in EUC-KR.  Those codes pair the same
//    bytes as GB2312 (94 x 94 cells, lead and trail 0xA1..0xFE), so their pairs are GB2312 and
//    Big5 codes too; their readings cost each pair by the class of its cell in JIS X 0208 or
//    KS X 1001 (kana, kanji of each level, hangul syllables, hanja, symbols), known from the
//    layout of the sets alone.  Kana are rare in Chinese text and cheap in Japanese; hangul
//    fill rows 0xB0..0xC8, and modern Korean has few hanja, so the Korean reading of Chinese
//    text pays dearly for the many hanzi of rows 0xC9 and above.  The other reading must be
//    cheaper than both Chinese ones by a margin that grows with the text, so that a few rare
//    hanzi never make Chinese text Japanese or Korean.
//  - Gbk: the text reads as GB2312 with a few characters that only GBK (code page 936) has,
//    such as names (朱镕基, 王喆).  The GBK reading walks the bytes by the superset pairing of
//    --gbk (conversion/direction.h) and costs a GB2312 character as the GB2312 reading does and
//    a pair of GBK's own rows by its place in GBK's layout: a hanzi of GBK/3 (leads 0x81..0xA0)
//    or GBK/4 (trails 0x40..0xA0 of leads 0xAA..0xFE), or a symbol of GBK/5 (leads 0xA8, 0xA9),
//    at the cost of a rare hanzi; the user-defined cells (trails 0x40..0xA0 of leads
//    0xA1..0xA7) as no character.  GBK is named when that reading holds at least one of GBK's
//    own characters and at most half as many as GB2312 characters, no control byte, at most one
//    bad unit for every eight characters, and costs less than the Big5 reading: so before
//    GB2312 or Big5, whose readings of such text are often plausible too.  Where no reading is
//    plausible, text with no control byte whose GB2312 reading finds more characters than bad
//    units, at the cost of Chinese text, is GBK as well.  Big5 covers code page 950: its
//    extensions are few and pair as Big5 does, and its text costs the GBK reading dearly (the
//    common hanzi of leads 0xA4..0xA7 with trails below 0xA1 are GBK's user-defined cells).
//  - Unknown: no reading is plausible (binary data, random bytes, another code: Shift_JIS, whose
//    lead bytes 0x81..0xA0 are single bytes of the walk, reads as too many stray bytes).
//
// No answer is known before the last byte: one more byte above 0x7F ends ASCII, one ill-formed
// sequence ends UTF-8, and the counts that weigh GB2312, Big5 and unknown can still turn either
// way.  So the detector reads every byte; only the UTF-8 reading stops at the first ill-formed
// sequence, after which the control bytes alone still count.  It reads 64 bytes at a time with
// the masks of the line walk (walk:: in conversion/line_convert.h); the plain form, one unit at
// a time, is kept as the reference that tests and the fuzz target hold it to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/code.h"

namespace gbbig {

// The code IdentifyCode names, one of the two codes or not one of them.
enum class CodeAnswer { Gb2312, Big5, Utf8, Ascii, Unknown, EucJp, EucKr, Gbk };

// The answer that names the code.
constexpr CodeAnswer AnswerOf(Code code) {
  return code == Code::Gb2312 ? CodeAnswer::Gb2312 : CodeAnswer::Big5;
}

// The name that gbbig detect prints: "GB2312", "Big5", "UTF-8", "ASCII", "unknown", "EUC-JP",
// "EUC-KR" or "GBK".
const char* CodeAnswerName(CodeAnswer answer);

namespace detail {

// The GB2312 and Big5 readings over one walk.  Feed reads one unit at a time.
struct LegacyReading {
  void Feed(const std::uint8_t* data, std::size_t n);
  // Costs in eighths of a bit; a pair that is no character of the set costs kInvalidCost.
  std::int64_t gbCost = 0;
  std::int64_t bigCost = 0;
  std::uint64_t pairs = 0;       // double-byte units of the walk
  std::uint64_t gbInvalid = 0;   // of them, no GB2312 character
  std::uint64_t bigInvalid = 0;  // of them, no Big5 character
  std::uint64_t strays = 0;      // bytes above 0x7F outside a pair, the pending lead not counted
  // Costs of the EUC-JP and EUC-KR readings of the same pairs, in eighths of a bit (whole bits).
  std::int64_t jpCost = 0;
  std::int64_t krCost = 0;
  int pending = -1;              // a lead byte left over from the previous piece, or -1
};

// The UTF-8 reading, and the control bytes that only binary data holds.  Feed reads one
// character at a time.
struct Utf8Reading {
  void Feed(const std::uint8_t* data, std::size_t n);
  std::int64_t cost = 0;       // of the characters above U+007F, eighths of a bit
  std::uint64_t chars = 0;     // characters above U+007F
  std::uint64_t invalid = 0;   // ill-formed sequences
  std::uint64_t controls = 0;  // bytes 0x00-0x08, 0x0E-0x19, 0x1C-0x1F
  std::uint32_t code = 0;      // the character being decoded
  std::uint8_t need = 0;       // continuation bytes still to come
  std::uint8_t low = 0x80;     // the range of the next continuation byte
  std::uint8_t high = 0xBF;
  bool letter = false;       // the last character was a letter of the Latin script
  bool afterLetter = false;  // the character being decoded follows such a letter
};

// The GBK reading (IdentifyCode's Gbk above), by the superset pairing one unit at a time.  The
// detector feeds it only the pieces where the GB2312 reading finds a bad unit; elsewhere the
// two readings walk alike, and it takes the GB2312 reading's counts.  Big5 text, random bytes
// and binary data make it hopeless within a few hundred bytes.
struct GbkReading {
  // Past this many bad units the text is no GB2312 text with a few names of GBK, whatever
  // follows (the counts only grow): the reading stops, and IdentifyCode names no GBK by it.
  static constexpr std::uint64_t kMostBad = 64;
  bool Hopeless() const { return invalid + strays >= kMostBad; }

  void Feed(const std::uint8_t* data, std::size_t n);
  std::int64_t cost = 0;      // eighths of a bit; a pair that is no character: kInvalidCost
  std::uint64_t pairs = 0;    // double-byte units of the walk
  std::uint64_t invalid = 0;  // of them, no character of GBK
  std::uint64_t own = 0;      // of them, characters of GBK's own rows
  std::uint64_t strays = 0;   // bytes above 0x7F outside a pair, the pending lead not counted
  int pending = -1;           // a lead byte left over from the previous piece, or -1
};

// How the detector reads: 64 bytes at a time with masks from SSE2 where the processor has it
// (Fast), the same with masks from 64-bit words (Swar, what builds without SSE2 use), or one
// unit at a time (Plain, the reference).  All three give the same counts and answers.
enum class DetectWalk { Fast, Swar, Plain };

}  // namespace detail

// Incremental form: bytes may come in pieces of any size; both results are the same as for the
// bytes fed all at once.
class CodeDetector {
 public:
  CodeDetector() = default;
  explicit CodeDetector(detail::DetectWalk walk) : walk_(walk) {}
  void Feed(const std::uint8_t* data, std::size_t n);
  Code Result() const;   // as DetectCode
  CodeAnswer Answer() const;  // as IdentifyCode

  // True when both hold the same counts, and so give the same answers after any further bytes:
  // every count of the legacy reading; the control bytes; whether the bytes are still UTF-8 and,
  // if so, its counts and the state of a character begun.  Compares the ways of reading.
  bool SameCounts(const CodeDetector& other) const;

 private:
  detail::DetectWalk walk_ = detail::DetectWalk::Fast;
  // Feeds the legacy and UTF-8 readings by feed, and the GBK reading as GbkReading says.
  template <class FeedLegacyAndUtf8>
  void FeedReadings(const std::uint8_t* data, std::size_t n, FeedLegacyAndUtf8&& feed);

  detail::LegacyReading legacy_;
  detail::Utf8Reading utf8_;
  detail::GbkReading gbk_;
};

Code DetectCode(const std::uint8_t* data, std::size_t n);

CodeAnswer IdentifyCode(const std::uint8_t* data, std::size_t n);

}  // namespace gbbig
