// Throughput of the line converters over 1 MiB inputs, both directions, with the compiled-in
// tables: ASCII-heavy text, mixed text (about 40% of the bytes in double-byte characters) and
// pure Chinese text.  "fast" is the walk the program uses, "portable" the one without SSE2,
// "plain" a one-byte-at-a-time walk for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/line_convert.h"

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Dir { kGbToBig, kBigToGb };
enum class Kind { kAscii, kMixed, kChinese };
enum class Path { kFast, kPortable, kPlain };

constexpr std::size_t kSize = 1 << 20;

void AddChar(Dir d, std::mt19937& rng, Bytes& b) {
  if (d == Dir::kGbToBig) {  // GB2312 hanzi: lead B0-F7, trail A1-FE
    b.push_back(static_cast<std::uint8_t>(0xB0 + rng() % 0x48));
    b.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x5E));
  } else {  // Big5 hanzi: lead A4-F9, trail 40-7E or A1-FE
    b.push_back(static_cast<std::uint8_t>(0xA4 + rng() % 0x56));
    const unsigned t = rng() % 157;
    b.push_back(static_cast<std::uint8_t>(t < 63 ? 0x40 + t : 0xA1 + (t - 63)));
  }
}

// Words and runs of hanzi, lines of about 70 bytes ended by CR LF.  chineseShare is the chance
// that the next token is a run of one to four hanzi rather than an ASCII word.
Bytes MakeText(Dir d, Kind k) {
  std::mt19937 rng(k == Kind::kAscii ? 1 : k == Kind::kMixed ? 2 : 3);
  Bytes b;
  b.reserve(kSize + 16);
  std::size_t lineStart = 0;
  while (b.size() < kSize) {
    if (k == Kind::kChinese) {
      AddChar(d, rng, b);
      continue;
    }
    const unsigned share = k == Kind::kAscii ? 2 : 50;  // percent of tokens
    if (rng() % 100 < share) {
      for (unsigned n = 1 + rng() % 4; n > 0; --n) AddChar(d, rng, b);
    } else {
      for (unsigned n = 2 + rng() % 8; n > 0; --n)
        b.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
      b.push_back(rng() % 8 ? ' ' : ',');
    }
    if (b.size() - lineStart > 70) {
      b.push_back('\r');
      b.push_back('\n');
      lineStart = b.size();
    }
  }
  b.resize(kSize & ~std::size_t{1});
  return b;
}

double DoubleByteShare(Dir d, const Bytes& b) {
  const std::uint8_t lowestTrail = d == Dir::kGbToBig ? kGbLowestTrail : kBigLowestTrail;
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < b.size();) {
    if (b[i] >= kLowestLead && i + 1 < b.size() && b[i + 1] >= lowestTrail) {
      ++pairs;
      i += 2;
    } else {
      ++i;
    }
  }
  return 2.0 * static_cast<double>(pairs) / static_cast<double>(b.size());
}

// One byte at a time, with a test per byte.
template <Dir D>
void PlainWalk(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
               std::uint8_t* out) {
  constexpr std::uint8_t lowestTrail = D == Dir::kGbToBig ? kGbLowestTrail : kBigLowestTrail;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = in[i];
    if (lead < kLowestLead || i + 1 == n || in[i + 1] < lowestTrail) {
      out[i++] = lead;
      continue;
    }
    const std::uint8_t trail = in[i + 1];
    if (lead != 0xFF && trail != 0xFF) {
      const Entry e = D == Dir::kGbToBig ? LookupGbToBig(table, lead, trail)
                                         : LookupBigToGb(table, lead, trail);
      out[i] = e.first;
      out[i + 1] = e.second;
    } else {
      out[i] = lead;
      out[i + 1] = trail;
    }
    i += 2;
  }
}

void BM_Convert(benchmark::State& state, Dir d, Kind k, Path p) {
  const Bytes in = MakeText(d, k);
  Bytes out(in.size());
  const std::uint8_t* table = EmbeddedBlock(d == Dir::kGbToBig ? "GBTOBIG" : "BIGTOGB").data;
  for (auto _ : state) {
    if (d == Dir::kGbToBig) {
      if (p == Path::kFast)
        GbToBigLine(table, in.data(), in.size(), out.data());
      else if (p == Path::kPortable)
        GbToBigPiecePortable(table, in.data(), in.size(), out.data(), true);
      else
        PlainWalk<Dir::kGbToBig>(table, in.data(), in.size(), out.data());
    } else {
      if (p == Path::kFast)
        BigToGbLine(table, in.data(), in.size(), out.data());
      else if (p == Path::kPortable)
        BigToGbPiecePortable(table, in.data(), in.size(), out.data(), true);
      else
        PlainWalk<Dir::kBigToGb>(table, in.data(), in.size(), out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
  state.counters["dbcs_share"] = DoubleByteShare(d, in);
}

#define GBBIG_BENCH_ALL(dir, dirName)                                                              \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_fast, dir, Kind::kAscii, Path::kFast);             \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_fast, dir, Kind::kMixed, Path::kFast);             \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_fast, dir, Kind::kChinese, Path::kFast);         \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_portable, dir, Kind::kAscii, Path::kPortable);     \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_portable, dir, Kind::kMixed, Path::kPortable);     \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_portable, dir, Kind::kChinese, Path::kPortable); \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_plain, dir, Kind::kAscii, Path::kPlain);           \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_plain, dir, Kind::kMixed, Path::kPlain);           \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_plain, dir, Kind::kChinese, Path::kPlain)

GBBIG_BENCH_ALL(Dir::kGbToBig, GbToBig);
GBBIG_BENCH_ALL(Dir::kBigToGb, BigToGb);

}  // namespace
}  // namespace gbbig

BENCHMARK_MAIN();
