// Both directions' line and piece converters, the fast walk and the SWAR walk, whole, in place
// and in pieces, against the scalar walk.
#include <algorithm>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/direction.h"
#include "conversion/line_convert.h"
#include "conversion/scalar_walk.h"
#include "conversion/tables.h"
#include "fuzz/fuzz_support.h"

namespace {

using gbbig::Direction;
using Piece = std::size_t (*)(Direction, const std::uint8_t*, const std::uint8_t*, std::size_t,
                              std::uint8_t*, bool);

void CheckPieces(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 Piece piece, const std::vector<std::uint8_t>& expected,
                 gbbig::fuzz::Steer& steer) {
  // In pieces, carrying the byte a piece leaves unconverted.
  std::vector<std::uint8_t> pieces(n);
  std::size_t done = 0;
  while (done < n) {
    // Short pieces go to the scalar walk alone; the walks' own loops start past 64 bytes.
    const std::size_t want = 1 + steer.Next(steer.Next(2) == 0 ? 64 : 4096);
    const std::size_t len = want < n - done ? want : n - done;
    const bool last = done + len == n;
    const std::size_t converted = piece(d, table, in + done, len, pieces.data() + done, last);
    gbbig::fuzz::Check(converted == len || (!last && converted + 1 == len));
    if (converted == 0 && !last) {
      // A lone leftover byte: give it the next piece as well.
      const std::size_t more = len + 1 <= n - done ? len + 1 : n - done;
      const bool lastMore = done + more == n;
      const std::size_t c2 = piece(d, table, in + done, more, pieces.data() + done, lastMore);
      gbbig::fuzz::Check(c2 > 0);
      done += c2;
      continue;
    }
    done += converted;
  }
  gbbig::fuzz::Check(pieces == expected);
}

void CheckDirection(Direction d, const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                    gbbig::fuzz::Steer& steer) {
  std::vector<std::uint8_t> expected(n);
  gbbig::ScalarWalk(d, table, in, n, expected.data());

  std::vector<std::uint8_t> out(n + 1, 0x5A);
  gbbig::LineConvert(d, table, in, n, out.data());
  gbbig::fuzz::Check(std::equal(expected.begin(), expected.end(), out.begin()));
  gbbig::fuzz::Check(out[n] == 0x5A);  // nothing written past the end

  // The SWAR walk whole, as builds without the vectors of conversion/simd.h run it.
  std::vector<std::uint8_t> swar(n);
  gbbig::PieceConvertSwar(d, table, in, n, swar.data(), true);
  gbbig::fuzz::Check(swar == expected);

  // In place.
  std::vector<std::uint8_t> inplace(in, in + n);
  gbbig::LineConvert(d, table, inplace.data(), n, inplace.data());
  gbbig::fuzz::Check(inplace == expected);

  CheckPieces(d, table, in, n, gbbig::PieceConvert, expected, steer);
  CheckPieces(d, table, in, n, gbbig::PieceConvertSwar, expected, steer);
  CheckPieces(d, table, in, n, gbbig::ScalarWalk, expected, steer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  const bool noTable = steer.Next(8) == 0;
  // A copy of exactly the input's bytes, so that reading past them is caught.
  const std::vector<std::uint8_t> line(data, data + size);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::uint8_t* table = noTable ? nullptr : gbbig::EmbeddedBlock(gbbig::TableBlock(d)).data;
    CheckDirection(d, table, line.data(), line.size(), steer);
  }
  return 0;
}
