// Conversion for readers of the other side: the standard forms (conversion/standard.h), and
// where a term of one side's vocabulary stands in the text as a whole word, the other side's
// term for it.  GB2312 text to Big5 takes Taiwan's terms (软件 -> 軟體, 网络 -> 網路, 内存 ->
// 記憶體), Big5 text to GB2312 the mainland's (軟體 -> 软件).  The terms are OpenCC's TWPhrases
// and TWPhrasesRev (resources/vocab_*.bin, tools/gen_vocabulary.py).
//
// The output may be longer or shorter than the input: a term and its replacement differ in
// length (内存 -> 記憶體).  Every byte outside the hanzi converts exactly as StandardConvert
// converts it, and so does every hanzi outside a replaced term.  A term is made of hanzi only,
// so it never spans anything but hanzi, like a phrase of the standard forms.
//
// The whole-word rule (WholeWord in vocabulary.cpp).  A term found in the text stands there as
// a whole word where no word of the segmentation that the word model of the standard forms
// makes (StandardWordEnds) crosses its start or its end, but for one word that holds the term
// whole and starts or ends with it: the term at the head or the tail of a compound.  So 软件
// stands whole in 软件, 应用软件 and 软件开发, and the term may hold several words, but 内存
// does not in 海内存知己 (one word around it) nor where a word ends or starts inside it.  A
// term is replaced where it stands whole and no other term that does and overlaps it is
// longer, or as long and starts earlier.  The terms replaced never overlap.
//
// Context.  Whether a term is replaced depends on the terms that overlap it, at most
// kVocabularyLongest - 1 hanzi beyond either of its ends, and on the word boundaries at their
// ends, which the word model decides from kStandardContext bytes around each; a replaced term
// may cover a hanzi kVocabularyLongest - 1 hanzi away.  Hence the same contract as the
// standard forms, with kVocabularyContext bytes of context in place of kStandardContext:
//  - a piece that starts at the stream's start or right after a byte below kBelowEveryPair and
//    ends at the stream's end or right after such a byte converts on its own;
//  - any other cut needs context: VocabularyConvertRange converts a range of a window that
//    reaches kVocabularyContext bytes beyond the range on both sides (or to the stream's ends);
//  - VocabularyStream does either on one thread in bounded memory.
// A range writes every unit that starts in it: a replaced term that starts in the range is
// written whole, also where it ends past the range, and the hanzi of a term that starts before
// the range are not written again.  So the outputs of ranges that follow each other, put
// together, are the whole stream's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/direction.h"
#include "conversion/standard.h"

namespace gbbig {

// Longest term, in characters, and the bytes of context a cut needs: a replaced term that
// covers a hanzi starts up to kVocabularyLongest - 1 hanzi before it, the terms that overlap
// it as far again, and the word model looks kStandardContext bytes beyond their ends.
inline constexpr std::size_t kVocabularyLongest = 8;
inline constexpr std::size_t kVocabularyContext = 4 * (kVocabularyLongest - 1) + kStandardContext;

// The vocabulary blocks' magic (the bytes GBVC read as a little-endian u32) and header
// (resources/FORMATS.md).
inline constexpr std::uint32_t kVocabularyMagic = 0x43564247;
inline constexpr std::size_t kVocabularyHeaderBytes = 16;

// Converts the n bytes at in and appends them to out.  table: as for StandardConvert.
void VocabularyConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                       std::size_t n, std::string& out);
std::string VocabularyConvert(Direction d, const std::uint8_t* table, std::string_view text);

// Appends to out the conversion of the units that start in [from, to) of a window of a
// stream, exactly as the whole stream's conversion writes them.  The conditions of
// StandardConvertRange, with kVocabularyContext bytes of context in place of kStandardContext.
void VocabularyConvertRange(Direction d, const std::uint8_t* table, const std::uint8_t* window,
                            std::size_t n, std::size_t from, std::size_t to, std::string& out);

// As FindStandardCut, with kVocabularyContext bytes on both sides of the cut: cut is the last
// character boundary with kVocabularyContext bytes after it, keep a character boundary
// kVocabularyContext bytes or more before the cut (the last one, or 0 where it lies below
// kStandardContext).
StandardCut FindVocabularyCut(Direction d, const std::uint8_t* buf, std::size_t n);

// As StandardStream, for this conversion.
class VocabularyStream {
 public:
  VocabularyStream(Direction d, const std::uint8_t* table, std::size_t hold = 64 * 1024);
  // Takes the next n bytes; appends to out what no later byte can change.
  void Feed(const std::uint8_t* data, std::size_t n, std::string& out);
  // The end of the stream: appends the rest.
  void Finish(std::string& out);

 private:
  Direction direction_;
  const std::uint8_t* table_;
  HeldStream held_;
};

// The keys of the direction's terms, in the input code (none where its block could not be
// read).  For tests and tools.
std::vector<std::string> VocabularyKeys(Direction d);

}  // namespace gbbig
