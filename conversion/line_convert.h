// The two line converters: a byte walk that replaces every double-byte character by its table
// entry and copies every other byte unchanged.  Output length always equals input length.
//
// A double-byte character is a byte >= 0xA1 that is not the last byte, followed by a byte >=
// 0xA1 (GB2312) or >= 0x40 (Big5).  Decisions beyond the classic 255-byte line:
//  - any length converts whole;
//  - 0x00 is a single byte like any other below 0xA1 and passes through;
//  - a pair with a 0xFF lead or trail byte is copied unchanged (the walk still moves on by two);
//  - with a null table every double-byte character is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gbbig {

// Converts n bytes from in to out (out may equal in, but must not overlap it otherwise).
void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);

// Convenience forms over strings of bytes.
std::string GbToBigLine(const std::uint8_t* table, std::string_view line);
std::string BigToGbLine(const std::uint8_t* table, std::string_view line);

// Streaming form: converts a piece of a longer byte stream that starts at a character
// boundary.  When last is false and the walk would end on a byte that could still pair with
// the next piece's first byte, that byte is left unconverted; the return value is the number
// of bytes converted (n or n - 1).  With last true it equals the line converters.
std::size_t GbToBigPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last);
std::size_t BigToGbPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last);

// The piece converters without processor-specific instructions: the walk that builds use where
// SSE2 is missing.  Results are identical to GbToBigPiece and BigToGbPiece; tests and benchmarks
// run both.
std::size_t GbToBigPiecePortable(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                                 std::uint8_t* out, bool last);
std::size_t BigToGbPiecePortable(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                                 std::uint8_t* out, bool last);

}  // namespace gbbig
