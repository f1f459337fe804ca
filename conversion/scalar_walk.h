// The line walk one unit at a time: the pairing rule of conversion/direction.h as plainly as it
// can be written.  It is the reference for the fast walk of line_convert.cpp, which hands it
// the last bytes of every input, and what tests, fuzz targets and benchmarks compare against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/direction.h"

namespace gbbig {

// Converts n bytes from in to out (out may equal in, but must not overlap it otherwise) by the
// table of direction d: each pair the table covers becomes its entry, every other byte and
// pair is copied.  With a null table every pair is copied.  When last is false and the walk
// ends on a lead byte that could still pair with the next piece's first byte, that byte is left
// over (out holds a copy of it).  Returns the number of bytes converted: n, or n - 1 for a byte
// left over.
std::size_t ScalarWalk(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                       std::size_t n, std::uint8_t* out, bool last = true);

// The same by the superset pairing of --gbk (conversion/direction.h) and a superset table
// (GBKTOBIG or BIGTOGBK), which covers every pair.
std::size_t SupersetScalarWalk(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                               std::size_t n, std::uint8_t* out, bool last = true);

}  // namespace gbbig
