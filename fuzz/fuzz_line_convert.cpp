// Both line converters, whole and in pieces, against a plain one-byte-at-a-time walk.
#include <algorithm>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/line_convert.h"
#include "fuzz/fuzz_support.h"

namespace {

using Covers = bool (*)(std::uint8_t, std::uint8_t);
using Offset = std::size_t (*)(std::uint8_t, std::uint8_t);

std::vector<std::uint8_t> PlainWalk(const std::uint8_t* table, const std::uint8_t* in,
                                    std::size_t n, std::uint8_t lowestTrail, Covers covers,
                                    Offset offset) {
  std::vector<std::uint8_t> out(in, in + n);
  for (std::size_t i = 0; i < n;) {
    if (in[i] >= 0xA1 && i + 1 < n && in[i + 1] >= lowestTrail) {
      if (table != nullptr && covers(in[i], in[i + 1])) {
        out[i] = table[offset(in[i], in[i + 1])];
        out[i + 1] = table[offset(in[i], in[i + 1]) + 1];
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

using Line = void (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);
using Piece = std::size_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*,
                              bool);

void CheckDirection(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                    std::uint8_t lowestTrail, Covers covers, Offset offset, Line line, Piece piece,
                    gbbig::fuzz::Steer& steer) {
  const std::vector<std::uint8_t> expected = PlainWalk(table, in, n, lowestTrail, covers, offset);
  std::vector<std::uint8_t> out(n + 1, 0x5A);
  line(table, in, n, out.data());
  gbbig::fuzz::Check(std::equal(expected.begin(), expected.end(), out.begin()));
  gbbig::fuzz::Check(out[n] == 0x5A);  // nothing written past the end

  // In place.
  std::vector<std::uint8_t> inplace(in, in + n);
  line(table, inplace.data(), n, inplace.data());
  gbbig::fuzz::Check(inplace == expected);

  // In pieces, carrying the byte a piece leaves unconverted.
  std::vector<std::uint8_t> pieces(n);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t want = 1 + steer.Next(64);
    const std::size_t len = want < n - done ? want : n - done;
    const bool last = done + len == n;
    const std::size_t converted = piece(table, in + done, len, pieces.data() + done, last);
    gbbig::fuzz::Check(converted == len || (!last && converted + 1 == len));
    if (converted == 0 && !last) {
      // A lone leftover byte: give it the next piece as well.
      const std::size_t more = len + 1 <= n - done ? len + 1 : n - done;
      const bool lastMore = done + more == n;
      const std::size_t c2 = piece(table, in + done, more, pieces.data() + done, lastMore);
      gbbig::fuzz::Check(c2 > 0);
      done += c2;
      continue;
    }
    done += converted;
  }
  gbbig::fuzz::Check(pieces == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  const bool noTable = steer.Next(8) == 0;
  const std::uint8_t* gb = noTable ? nullptr : gbbig::EmbeddedBlock("GBTOBIG").data;
  const std::uint8_t* big = noTable ? nullptr : gbbig::EmbeddedBlock("BIGTOGB").data;
  // A copy of exactly the input's bytes, so that reading past them is caught.
  const std::vector<std::uint8_t> line(data, data + size);
  CheckDirection(gb, line.data(), line.size(), 0xA1, gbbig::GbToBigCovers, gbbig::GbToBigOffset,
                 gbbig::GbToBigLine, gbbig::GbToBigPiece, steer);
  CheckDirection(big, line.data(), line.size(), 0x40, gbbig::BigToGbCovers, gbbig::BigToGbOffset,
                 gbbig::BigToGbLine, gbbig::BigToGbPiece, steer);
  return 0;
}
