// Throughput of the line converters over 1 MiB inputs, both directions, with the compiled-in
// tables: ASCII-heavy text, mixed text (about 40% of the bytes in double-byte characters) and
// pure Chinese text.  "fast" is the walk the program uses, "swar" the one of builds without
// the vectors of conversion/simd.h, "plain" the scalar walk, one unit at a time, for scale.
// "lines" converts the mixed text line by line, as the window's commands do.  "gbk" is the
// fast walk of --gbk, the superset pairing through the superset tables, on the same text.
// "mixedgbk" is the mixed text with one hanzi in eight one that only the superset code has
// (GBK: a lead byte 0x81-0xA0 or a trail byte 0x40-0xA0; code page 950: a lead byte 0x81-0xA0),
// through the plain tables ("fast") and through --gbk ("gbk"), whose speed is held to within 10%
// of the plain tables' on it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/direction.h"
#include "conversion/line_convert.h"
#include "conversion/scalar_walk.h"
#include "conversion/tables.h"

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kAscii, kMixed, kChinese, kMixedGbk };
enum class Path { kFast, kSwar, kPlain, kGbk };

constexpr std::size_t kSize = 1 << 20;

// A character of the superset code only: GBK/3 and GBK/4 (GbToBig), or code page 950's leads
// 0x81-0xA0 (BigToGb).
void AddSupersetChar(Direction d, std::mt19937& rng, Bytes& b) {
  const bool lowLead = d == Direction::BigToGb || rng() % 2;
  b.push_back(static_cast<std::uint8_t>(lowLead ? 0x81 + rng() % 0x20 : 0xAA + rng() % 0x54));
  const unsigned t = rng() % (lowLead ? 157 : 96);
  b.push_back(static_cast<std::uint8_t>(t < 63 ? 0x40 + t : lowLead ? 0xA1 + (t - 63) : t + 0x41));
}

void AddChar(Direction d, std::mt19937& rng, Bytes& b, bool superset = false) {
  if (superset && rng() % 8 == 0) return AddSupersetChar(d, rng, b);
  if (d == Direction::GbToBig) {  // GB2312 hanzi: lead B0-F7, trail A1-FE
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
Bytes MakeText(Direction d, Kind k) {
  std::mt19937 rng(k == Kind::kAscii ? 1 : k == Kind::kMixed ? 2 : k == Kind::kChinese ? 3 : 4);
  const bool superset = k == Kind::kMixedGbk;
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
      for (unsigned n = 1 + rng() % 4; n > 0; --n) AddChar(d, rng, b, superset);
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

double DoubleByteShare(Direction d, const Bytes& b) {
  std::size_t pairs = 0;
  for (std::size_t i = 0, len = 0; i < b.size(); i += len) {
    len = UnitLength(d, b.data() + i, b.size() - i);
    pairs += len - 1;
  }
  return 2.0 * static_cast<double>(pairs) / static_cast<double>(b.size());
}

void BM_Convert(benchmark::State& state, Direction d, Kind k, Path p) {
  const Bytes in = MakeText(d, k);
  Bytes out(in.size());
  const std::uint8_t* table =
      p == Path::kGbk ? SupersetTable(d) : EmbeddedBlock(TableBlock(d)).data;
  for (auto _ : state) {
    if (p == Path::kGbk)
      SupersetLineConvert(d, table, in.data(), in.size(), out.data());
    else if (p == Path::kFast)
      LineConvert(d, table, in.data(), in.size(), out.data());
    else if (p == Path::kSwar)
      PieceConvertSwar(d, table, in.data(), in.size(), out.data(), true);
    else
      ScalarWalk(d, table, in.data(), in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
  state.counters["dbcs_share"] = DoubleByteShare(d, in);
}

// The mixed text's lines (about 70 bytes each) converted one call a line, their breaks left.
void BM_ConvertLines(benchmark::State& state, Direction d) {
  const Bytes in = MakeText(d, Kind::kMixed);
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t start = 0, i = 0; i < in.size(); ++i)
    if (in[i] == '\n' || i + 1 == in.size()) {
      const std::size_t end = in[i] == '\n' ? i - 1 : i + 1;  // before the CR
      lines.emplace_back(start, end - start);
      start = i + 1;
    }
  Bytes out(in.size());
  const std::uint8_t* table = EmbeddedBlock(TableBlock(d)).data;
  for (auto _ : state) {
    for (const auto& [at, n] : lines) LineConvert(d, table, in.data() + at, n, out.data() + at);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
  state.counters["lines"] = static_cast<double>(lines.size());
}

#define GBBIG_BENCH_ALL(dir, dirName)                                                        \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_fast, dir, Kind::kAscii, Path::kFast);       \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_fast, dir, Kind::kMixed, Path::kFast);       \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_fast, dir, Kind::kChinese, Path::kFast);   \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_swar, dir, Kind::kAscii, Path::kSwar);       \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_swar, dir, Kind::kMixed, Path::kSwar);       \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_swar, dir, Kind::kChinese, Path::kSwar);   \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_plain, dir, Kind::kAscii, Path::kPlain);     \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_plain, dir, Kind::kMixed, Path::kPlain);     \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_plain, dir, Kind::kChinese, Path::kPlain); \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_ascii_gbk, dir, Kind::kAscii, Path::kGbk);         \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixed_gbk, dir, Kind::kMixed, Path::kGbk);         \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_chinese_gbk, dir, Kind::kChinese, Path::kGbk);     \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixedgbk_fast, dir, Kind::kMixedGbk, Path::kFast); \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_mixedgbk_gbk, dir, Kind::kMixedGbk, Path::kGbk)

GBBIG_BENCH_ALL(Direction::GbToBig, GbToBig);
GBBIG_BENCH_ALL(Direction::BigToGb, BigToGb);
BENCHMARK_CAPTURE(BM_ConvertLines, GbToBig_lines_fast, Direction::GbToBig);
BENCHMARK_CAPTURE(BM_ConvertLines, BigToGb_lines_fast, Direction::BigToGb);

}  // namespace
}  // namespace gbbig

BENCHMARK_MAIN();
