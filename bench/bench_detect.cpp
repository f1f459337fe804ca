// Throughput of the code detector over 4 MiB of each kind of input: text as in documents
// (Chinese with ASCII words between), pure double-byte text, ASCII only, and random bytes.  The
// double-byte characters are drawn from the common characters of each code: GB2312, Big5, or
// half of the text each (the view guess's harder case); in UTF-8, CJK ideographs.  DetectCode
// reads the legacy codes only; IdentifyCode, which gbbig detect runs, also the UTF-8 reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "conversion/detect.h"

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSize = 4 << 20;

void AddGb(std::mt19937& rng, Bytes& b) {  // GB2312 level 1: lead B0-D7, trail A1-FE
  b.push_back(static_cast<std::uint8_t>(0xB0 + rng() % 0x28));
  b.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x5E));
}

void AddUtf8(std::mt19937& rng, Bytes& b) {  // CJK ideographs U+4E00-U+9FA5
  const unsigned c = 0x4E00 + rng() % 0x51A6;
  b.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
  b.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
  b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
}

void AddBig(std::mt19937& rng, Bytes& b) {  // Big5 common: lead A4-C6, trail 40-7E or A1-FE
  b.push_back(static_cast<std::uint8_t>(0xA4 + rng() % 0x23));
  const unsigned t = rng() % 157;
  b.push_back(static_cast<std::uint8_t>(t < 63 ? 0x40 + t : 0xA1 + (t - 63)));
}

enum class Script { Gb2312, Big5, Half, Utf8 };

// asciiPercent: the share of runs that are ASCII words rather than Chinese characters.
Bytes MakeText(unsigned asciiPercent, std::uint32_t seed, Script script = Script::Half) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(kSize + 64);
  while (b.size() < kSize) {
    const bool big = script == Script::Big5 || (script == Script::Half && b.size() >= kSize / 2);
    if (rng() % 100 < asciiPercent) {
      const unsigned len = 1 + rng() % 8;
      for (unsigned i = 0; i < len; ++i) b.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
      b.push_back(rng() % 8 == 0 ? '\n' : ' ');
    } else {
      const unsigned len = 1 + rng() % 12;
      for (unsigned i = 0; i < len; ++i)
        script == Script::Utf8 ? AddUtf8(rng, b) : big ? AddBig(rng, b) : AddGb(rng, b);
    }
  }
  // The end of a whole character.
  while (b.size() > kSize || (script == Script::Utf8 && b.back() >= 0x80 && b.size() > kSize - 3))
    b.pop_back();
  return b;
}

Bytes RandomBytes(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(kSize);
  for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// One input, made before the timing starts, through one of the two detectors.
template <typename Detect>
void BM_Bytes(benchmark::State& state, const Bytes& text, Detect detect) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect(text.data(), text.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

template <typename Detect>
void BM_Text(benchmark::State& state, unsigned asciiPercent, std::uint32_t seed, Script script,
             Detect detect) {
  BM_Bytes(state, MakeText(asciiPercent, seed, script), detect);
}

void BM_Random(benchmark::State& state) { BM_Bytes(state, RandomBytes(5), IdentifyCode); }

BENCHMARK_CAPTURE(BM_Text, DetectMixed, 40, 1, Script::Half, DetectCode);
BENCHMARK_CAPTURE(BM_Text, DetectChinese, 0, 2, Script::Half, DetectCode);
BENCHMARK_CAPTURE(BM_Text, DetectAscii, 100, 3, Script::Half, DetectCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyMixed, 40, 1, Script::Half, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyGb2312, 40, 6, Script::Gb2312, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyBig5, 40, 7, Script::Big5, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyChinese, 0, 2, Script::Half, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyUtf8Mixed, 40, 4, Script::Utf8, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyUtf8Chinese, 0, 8, Script::Utf8, IdentifyCode);
BENCHMARK_CAPTURE(BM_Text, IdentifyAscii, 100, 3, Script::Half, IdentifyCode);
BENCHMARK(BM_Random);

// IdentifyCode's reading with masks from 64-bit words (builds without the vectors of
// conversion/simd.h) and one unit at a time (the reference), on GB2312 text.
void BM_Walk(benchmark::State& state, detail::DetectWalk walk) {
  BM_Bytes(state, MakeText(40, 6, Script::Gb2312), [walk](const std::uint8_t* data, std::size_t n) {
    CodeDetector detector(walk);
    detector.Feed(data, n);
    return detector.Answer();
  });
}
BENCHMARK_CAPTURE(BM_Walk, Gb2312Swar, detail::DetectWalk::Swar);
BENCHMARK_CAPTURE(BM_Walk, Gb2312Plain, detail::DetectWalk::Plain);

// The same mixed text fed in pieces of 4 KiB, as a reader of a stream does.
void BM_DetectMixedPieces(benchmark::State& state) {
  static const Bytes text = MakeText(40, 1);
  for (auto _ : state) {
    CodeDetector detector;
    for (std::size_t i = 0; i < text.size(); i += 4096) {
      detector.Feed(text.data() + i, std::min<std::size_t>(4096, text.size() - i));
    }
    benchmark::DoNotOptimize(detector.Answer());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DetectMixedPieces);

}  // namespace
}  // namespace gbbig

BENCHMARK_MAIN();
