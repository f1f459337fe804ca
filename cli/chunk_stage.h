// The one stage that every chunk of gbbig's streaming goes through, whether a worker thread or
// the reading thread runs it: where the stream is cut into chunks, and what a chunk becomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "conversion/direction.h"

namespace gbbig::cli {

// Where a stream may be cut so that every chunk converts on its own exactly as it does within
// the whole stream: after a byte below kBelowEveryPair (no pair spans it), or else at the last
// character boundary, found by walking the chunk from its start.
class CutRule {
 public:
  // How far back from the end of a buffer a cut is looked for before the buffer is walked.
  static constexpr std::size_t kWindow = 4096;

  explicit CutRule(Direction direction) : direction_(direction) {}

  // A cut found in the last n bytes before a possible cut alone, without knowing where their
  // characters begin: how many of them go before it.
  std::optional<std::size_t> CutInTail(const std::uint8_t* tail, std::size_t n) const;
  // How many bytes from the start of buf (which starts where a chunk may start) form a chunk
  // now; the rest waits for more input.  0 only for a lone lead byte (n == 1).
  std::size_t Cut(const std::uint8_t* buf, std::size_t n) const;

 private:
  Direction direction_;
};

// Where a chunk lies in its input, which is all that its conversion needs to know beyond its
// bytes.
struct ChunkPlace {
  // The input's byte before the chunk; none at the input's start.
  std::optional<std::uint8_t> before;
  bool last = false;  // the chunk ends the input
};

// What a chunk becomes: its bytes converted by the table and, with --crlf, its lines divided
// at CR LF, a lone CR or a lone LF and each ended by CR LF, the input's last included.
class ChunkConversion {
 public:
  ChunkConversion(Direction direction, const std::uint8_t* table, bool crlf)
      : direction_(direction), table_(table), crlf_(crlf) {}

  // Room that Convert needs beside a chunk of up to n bytes (none without --crlf).
  std::size_t Room(std::size_t n) const { return crlf_ ? 2 * n + 2 : 0; }
  // Converts data[0, n) in place and returns the bytes to write: data itself, or its --crlf
  // form written to room.
  std::span<const std::uint8_t> Convert(std::uint8_t* data, std::size_t n, const ChunkPlace& at,
                                        std::uint8_t* room) const;

 private:
  Direction direction_;
  const std::uint8_t* table_;  // null: double-byte characters are copied
  bool crlf_;
};

}  // namespace gbbig::cli
