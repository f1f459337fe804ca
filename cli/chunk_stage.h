// The one stage that every chunk of gbbig's streaming goes through, on whichever thread reads
// it (each thread reads a chunk, converts it and writes it in turn): where the stream is cut
// into chunks, and what a chunk becomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/direction.h"

namespace gbbig::cli {

// Where a chunk ends in a buffer of the stream.  Without context (the usual case) the chunk
// takes the buffer's first `cut` bytes and the next chunk starts there.  A cut with context
// keeps bytes on both sides of it: the chunk takes the buffer up to `end` but writes only up to
// `cut`, and the next chunk starts at `keep`, its bytes up to `cut` only context.
struct ChunkEnd {
  std::size_t cut = 0;
  std::size_t end = 0;
  std::size_t keep = 0;
};

// Where a stream may be cut so that every chunk converts exactly as it does within the whole
// stream.  Each mode has a rule of its own:
//
// - The plain tables (without --standard) cut at the last character boundary.  A byte that is
//   no lead byte (conversion/direction.h) ends a character in both directions, and within a run
//   of lead bytes the characters start at even distances from the run's start.  So the boundary
//   is found by looking back from the end to the last byte that is no lead byte, never by
//   walking the chunk; only a run longer than a chunk needs to know where its characters start
//   in the chunk, from the chunk before (PlainEnd's `first`).
// - The standard forms choose a hanzi by a phrase that may span any byte from kBelowEveryPair
//   on.  They cut after a byte below kBelowEveryPair, where no pair and no context spans the
//   cut, and elsewhere with kStandardContext bytes of context on both sides of the cut.
// - The vocabulary (--vocabulary) cuts as the standard forms do, its terms and the phrases
//   that decide them never spanning anything but hanzi, with kVocabularyContext bytes of
//   context on both sides of a cut that needs context.
// - The superset pairing (--gbk) has lead bytes that are no trail bytes (code page 950's
//   0x81-0xA0) and trail bytes below the lead bytes, so a run of bytes at or above 0x40 tells
//   nothing of where its characters start.  A byte that is neither a lead nor a trail byte
//   (conversion/direction.h: EndsSupersetUnits; every byte below kBelowEveryPair, 0x7F, 0xFF)
//   ends a unit whatever came before it: the cut looks back from the end to the last such
//   byte and walks the units from there to the end, or from the buffer's start, which starts
//   a character, where the buffer holds none.  A range of a file (cli/range_source.h) finds
//   where its characters start the same way in the bytes before it; where it holds no such
//   byte, the walks from its first and from its second byte tell whether a pair spans its end
//   as one spans its start, the other way round, or either way (PairAcrossEndFromStart), and
//   the range before tells the rest.  With the standard forms too (--gbk --standard) the
//   standard forms' rule applies, its walks by the superset pairing.
class CutRule {
 public:
  // How far back from the end of a buffer the standard forms look for a byte below
  // kBelowEveryPair before they cut with context.
  static constexpr std::size_t kStandardLookBack = 4096;

  // vocabulary: with standard, the wider context of the vocabulary.
  CutRule(Direction direction, bool standard, bool gbk = false, bool vocabulary = false)
      : direction_(direction), standard_(standard), gbk_(gbk), vocabulary_(vocabulary) {}

  // Where the chunk at the start of buf (which starts where a chunk may start, its first lead
  // bytes context only) ends now; the rest waits for more input.  A cut not past lead: all of
  // it waits (a lone lead byte, or too few bytes for a cut with context).
  ChunkEnd Cut(const std::uint8_t* buf, std::size_t n, std::size_t lead = 0) const;

  // The plain tables: where the characters of p[0, n) end when its first character starts at
  // first (0, or 1 where p[0] ends a pair that began before p): n where a character ends there,
  // else n - 1, a lead byte that may pair with the byte after p[n - 1].
  static std::size_t PlainEnd(const std::uint8_t* p, std::size_t n, std::size_t first);
  // The superset pairing: the same, from the last byte of p[first, n) that ends the units (a
  // walk of the units after it), or from first where there is none.
  std::size_t SupersetEnd(const std::uint8_t* p, std::size_t n, std::size_t first = 0) const;
  // Whether p[n - 1] and p[n] are a pair of the rule's pairing, the first character of p[0, n)
  // starting at first.
  bool PairAcrossEnd(const std::uint8_t* p, std::size_t n, std::size_t first) const {
    return gbk_ ? SupersetEnd(p, n, first) < n && IsSupersetPair(direction_, p[n - 1], p[n])
                : PlainEnd(p, n, first) < n && IsPair(direction_, p[n - 1], p[n]);
  }
  // The same where p[0, n) itself shows where its characters start, that is where it holds a
  // byte that is no lead byte (the superset pairing: a byte that ends the units); none where it
  // does not.
  std::optional<bool> PairAcrossEndSeen(const std::uint8_t* p, std::size_t n) const;
  // Where p[0, n) shows nothing of where its characters start: whether a pair spans its end
  // follows from whether one spans its start.  Either it is known all the same, or it is as at
  // the start (other false) or the other way round (other true).  The plain tables: a run of
  // lead bytes pairs from its start on, so an odd n turns it round.  The superset pairing: the
  // walks from p[0] and from p[1] tell.
  struct AcrossEnd {
    std::optional<bool> known;
    bool other = false;
  };
  AcrossEnd PairAcrossEndFromStart(const std::uint8_t* p, std::size_t n) const;

 private:
  // The standard forms: a cut after the last byte below kBelowEveryPair in tail[0, n), if any:
  // how many bytes go before it.
  static std::optional<std::size_t> CutInTail(const std::uint8_t* tail, std::size_t n);
  // The standard forms: a cut with context, where no byte below kBelowEveryPair offers one.
  ChunkEnd CutWithContext(const std::uint8_t* buf, std::size_t n, std::size_t lead) const;

  Pairing UnitPairing() const { return gbk_ ? Pairing::Superset : Pairing::Plain; }

  Direction direction_;
  bool standard_;
  bool gbk_;
  bool vocabulary_;
};

// Where a chunk lies in its input, which is all that its conversion needs to know beyond its
// bytes.  The chunk's bytes are a window of the input: `lead` bytes of context at its front
// and `trail` at its end (a cut with context) around the bytes that the chunk writes.
struct ChunkPlace {
  // The input's byte before the bytes the chunk writes; none at the input's start.
  std::optional<std::uint8_t> before;
  bool last = false;  // the chunk ends the input
  std::size_t lead = 0;
  std::size_t trail = 0;
};

// Where the vocabulary's conversion of a chunk goes, whose length is not the chunk's: grown as
// it needs.
struct ChunkText {
  std::string converted;
  std::string lines;  // with --crlf
};

// What a chunk becomes: its bytes converted by the table, to the standard forms or with the
// vocabulary and, with --crlf, its lines divided at CR LF, a lone CR or a lone LF and each
// ended by CR LF, the input's last included.
class ChunkConversion {
 public:
  // vocabulary: with standard, the vocabulary's terms too (conversion/vocabulary.h).
  ChunkConversion(Direction direction, const std::uint8_t* table, bool crlf, bool standard,
                  bool gbk = false, bool vocabulary = false)
      : direction_(direction),
        table_(table),
        crlf_(crlf),
        standard_(standard),
        gbk_(gbk),
        vocabulary_(vocabulary) {}

  // Room that Convert needs beside a chunk of up to n bytes (none for the plain tables
  // without --crlf, nor for the vocabulary, which writes to a ChunkText).
  std::size_t Room(std::size_t n) const { return crlf_ && !vocabulary_ ? 2 * n + 2 : 0; }
  // Whether Convert needs a spare buffer as large as the chunk: the standard forms are
  // converted out of the window, not in place.
  bool NeedsSpare() const { return standard_ && !vocabulary_; }
  // Without --gbk: how many of the n bytes at p are characters that only the superset codes
  // have (GBK or code page 950, conversion/direction.h), which the tables copied as bytes.
  // Counted where the bytes hold one of 0x81-0xA0, which no GB2312 or Big5 text holds and
  // nearly every such character does, and do not read as UTF-8, by the superset pairing from
  // p[0] on; 0 with --gbk, and 0 for bytes that read as no text in a superset code (a byte
  // above 0x7F outside a pair, a control byte of binary data).
  std::size_t OutsideCount(const std::uint8_t* p, std::size_t n) const;
  // Converts the chunk data[0, n) (context as at tells) and returns the bytes to write: in
  // data itself, in spare (the standard forms, without --crlf), in room (--crlf), or in text
  // (the vocabulary, which needs one).
  std::span<const std::uint8_t> Convert(std::uint8_t* data, std::size_t n, const ChunkPlace& at,
                                        std::uint8_t* spare, std::uint8_t* room,
                                        ChunkText* text = nullptr) const;

 private:
  // The vocabulary's conversion of the chunk, into text; addBreak: the input's last line ends
  // here without a break, which --crlf adds.
  std::span<const std::uint8_t> ConvertText(const std::uint8_t* data, std::size_t n,
                                            const ChunkPlace& at, bool addBreak,
                                            ChunkText& text) const;

  Direction direction_;
  const std::uint8_t* table_;  // null: double-byte characters are copied
  bool crlf_;
  bool standard_;
  bool gbk_;  // the superset pairing, through a superset table
  bool vocabulary_;
};

}  // namespace gbbig::cli
