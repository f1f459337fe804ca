// The conversion to standard forms in pieces against the whole buffer: pieces cut after bytes
// below 0x40 converted on their own, ranges cut at any character boundary converted in a
// window of kStandardContext bytes on either side (and, for the plain pairing, their word
// boundaries, found in the same windows), and StandardStream fed in pieces.  Both directions
// and both pairings (the superset one of --gbk through its superset tables); the first input
// byte picks the direction and the pairing, the next four steer the cuts.
#include <algorithm>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/direction.h"
#include "conversion/standard.h"
#include "conversion/tables.h"
#include "fuzz/fuzz_support.h"

namespace {

using gbbig::Direction;
using gbbig::Pairing;
using gbbig::fuzz::Check;

void CheckDirection(Direction d, Pairing p, const std::uint8_t* in, std::size_t n,
                    gbbig::fuzz::Steer& steer) {
  const std::uint8_t* table =
      p == Pairing::Superset
          ? gbbig::SupersetTable(d)
          : gbbig::EmbeddedBlock(d == Direction::GbToBig ? "GBTOBIG" : "BIGTOGB").data;
  std::vector<std::uint8_t> whole(n + 1, 0x5A);
  gbbig::StandardConvert(d, table, in, n, whole.data(), p);
  Check(whole[n] == 0x5A);  // nothing written past the end
  whole.resize(n);

  // Pieces after bytes below 0x40.
  std::vector<std::uint8_t> out(n);
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (in[i] < gbbig::kBelowEveryPair && steer.Next(3) == 0) {
      gbbig::StandardConvert(d, table, in + start, i + 1 - start, out.data() + start, p);
      start = i + 1;
    }
  }
  gbbig::StandardConvert(d, table, in + start, n - start, out.data() + start, p);
  Check(out == whole);

  // Ranges between character boundaries, each in its window.
  std::vector<std::size_t> bounds;
  for (std::size_t i = 0; i < n; i += gbbig::UnitLength(d, p, in + i, n - i)) bounds.push_back(i);
  bounds.push_back(n);
  std::vector<std::uint8_t> ranges(n);
  std::vector<std::size_t> wholeEnds;
  if (p == Pairing::Plain) gbbig::StandardWordEnds(d, in, n, 0, n, wholeEnds);
  std::size_t a = 0;
  std::size_t first = 0;  // index in bounds of the window's start
  while (a < n) {
    std::size_t ia = std::lower_bound(bounds.begin(), bounds.end(), a) - bounds.begin();
    std::size_t ib = std::min(bounds.size() - 1, ia + 1 + steer.Next(40));
    const std::size_t b = bounds[ib];
    while (bounds[first + 1] + gbbig::kStandardContext <= a) ++first;
    const std::size_t w0 = bounds[first] + gbbig::kStandardContext <= a ? bounds[first] : 0;
    const std::size_t w1 = std::min(n, b + gbbig::kStandardContext + steer.Next(3));
    gbbig::StandardConvertRange(d, table, in + w0, w1 - w0, a - w0, b - w0, ranges.data() + a, p);
    if (p == Pairing::Plain) {
      // The word boundaries of the range, found in the same window.
      std::vector<std::size_t> ends;
      gbbig::StandardWordEnds(d, in + w0, w1 - w0, a - w0, b - w0, ends);
      std::vector<std::size_t> want;
      for (std::size_t e : wholeEnds)
        if (e >= a && e <= b) want.push_back(e - w0);
      Check(ends == want);
    }
    a = b;
  }
  Check(ranges == whole);

  // StandardStream fed in pieces, holding back little.
  gbbig::StandardStream stream(d, table, steer.Next(200), p);
  std::string streamed;
  for (std::size_t at = 0; at < n;) {
    const std::size_t k = std::min(n - at, 1 + steer.Next(64));
    stream.Feed(in + at, k, streamed);
    at += k;
  }
  stream.Finish(streamed);
  Check(streamed.size() == n && std::equal(whole.begin(), whole.end(),
                                           reinterpret_cast<const std::uint8_t*>(streamed.data())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Direction d = data[0] & 1 ? Direction::BigToGb : Direction::GbToBig;
  const Pairing p = data[0] & 2 ? Pairing::Superset : Pairing::Plain;
  ++data;
  --size;
  gbbig::fuzz::Steer steer(data, size);
  CheckDirection(d, p, data, size, steer);
  return 0;
}
