// The two line converters: a byte walk that replaces every double-byte character by its table
// entry and copies every other byte unchanged.  Output length always equals input length.
//
// The units are those of the pairing rule (conversion/direction.h); conversion/scalar_walk.h
// walks them one at a time and gives the same results.  Decisions beyond the classic 255-byte
// line:
//  - any length converts whole;
//  - 0x00 is a single byte like any other below the lowest lead byte and passes through;
//  - a pair with a kUncovered byte is copied unchanged (the walk still moves on by two);
//  - with a null table every double-byte character is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/direction.h"

namespace gbbig {

// Converts n bytes from in to out (out may equal in, but must not overlap it otherwise).
void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);

// Convenience forms over strings of bytes.
std::string GbToBigLine(const std::uint8_t* table, std::string_view line);
std::string BigToGbLine(const std::uint8_t* table, std::string_view line);

// The same over a direction, so that a caller holding one need not pick between the two.
void LineConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out);
std::string LineConvert(Direction d, const std::uint8_t* table, std::string_view line);

// Streaming form: converts a piece of a longer byte stream that starts at a character
// boundary.  When last is false and the walk would end on a byte that could still pair with
// the next piece's first byte, that byte is left over (out holds a copy of it); the return
// value is the number of bytes converted (n or n - 1).  With last true it equals the line
// converters.
std::size_t PieceConvert(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                         std::size_t n, std::uint8_t* out, bool last);

// The piece converter with its masks built eight bytes at a time in 64-bit words (SWAR) in
// place of processor-specific instructions: the walk that builds use where SSE2 is missing.
// Results are identical to PieceConvert; tests and benchmarks run both.
std::size_t PieceConvertSwar(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                             std::size_t n, std::uint8_t* out, bool last);

}  // namespace gbbig
