// Throughput of the conversion to standard forms and with the vocabulary beside the plain
// tables in the same run, over 1 MiB inputs in both directions:
//   mixed    ASCII words and runs of one to eight double-byte characters, with CR LF breaks;
//   chinese  double-byte characters only;
//   dense    slices of a sample of GB2312 prose crowded with the characters whose form depends
//            on context (about one hanzi in four, where real text has about one in eleven),
//            and with terms of the vocabulary (软件, 网络, 程序, 文件: one hanzi in eight is in
//            one).
// In mixed and chinese the characters are drawn by their frequency in ordinary text (the
// detector's frequency block), so about as many of them depend on context as in real text.
// The Big5 inputs are the GB2312 texts converted to standard Big5.  Real text can be given
// too: GBBIG_BENCH_GB=FILE and GBBIG_BENCH_BIG5=FILE add a "file" input for each code.  The
// word boundaries of the standard forms' word model are timed on the same inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/freq_block.h"
#include "conversion/line_convert.h"
#include "conversion/standard.h"
#include "conversion/vocabulary.h"

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;
enum class Kind { kMixed, kChinese, kDense, kFile };
enum class Mode { kPlain, kStandard, kVocabulary };

constexpr std::size_t kSize = 1 << 20;

// Ordinary prose in GB2312, hanzi and full-width punctuation.
const char kSample[] =
    "\xcd\xb7\xb7\xa2\xb5\xc4\xb7\xa2\xd5\xb9\xba\xf3\xc0\xb4\xbb\xca\xba\xf3\xb8\xc9\xd4\xef\xb5"
    "\xc4"
    "\xb8\xc9\xb2\xbf\xb2\xbb\xc4\xdc\xb8\xc9\xc9\xe6\xc0\xef\xc3\xe6\xd3\xd0\xd2\xbb\xb9\xab\xc0"
    "\xef"
    "\xb8\xb4\xd4\xd3\xb5\xd8\xbb\xd6\xb8\xb4\xba\xcf\xb2\xa2\xb2\xa2\xc7\xd2\xd6\xd3\xb1\xed\xd6"
    "\xd3"
    "\xc7\xe9\xcf\xb5\xcd\xb3\xb9\xd8\xcf\xb5\xc1\xaa\xcf\xb5\xc3\xe6\xcc\xf5\xc3\xe6\xd7\xd3\xc7"
    "\xa9"
    "\xc3\xfb\xb1\xea\xc7\xa9\xce\xd2\xc3\xc7\xd4\xda\xcf\xb5\xcd\xb3\xc0\xef\xc3\xe6\xb7\xa2\xcf"
    "\xd6"
    "\xc1\xcb\xd2\xbb\xb8\xf6\xce\xca\xcc\xe2\xa3\xac\xba\xf3\xc0\xb4\xcb\xfb\xc3\xc7\xb0\xd1\xd5"
    "\xe2"
    "\xb8\xf6\xb3\xcc\xd0\xf2\xb5\xc4\xb7\xb6\xce\xa7\xc8\xb7\xb6\xa8\xcf\xc2\xc0\xb4\xa3\xac\xb2"
    "\xa2"
    "\xc7\xd2\xd7\xbc\xb1\xb8\xb7\xa2\xb2\xbc\xd0\xc2\xb5\xc4\xb0\xe6\xb1\xbe\xa1\xa3\xd5\xe2\xcc"
    "\xa8"
    "\xbb\xfa\xc6\xf7\xb5\xc4\xcd\xf8\xc2\xe7\xc9\xe8\xd6\xc3\xd3\xeb\xd6\xa4\xca\xe9\xd3\xd0\xb9"
    "\xd8"
    "\xa3\xac\xb1\xd8\xd0\xeb\xd7\xbc\xc8\xb7\xb5\xd8\xbc\xec\xb2\xe9\xc3\xbf\xd2\xbb\xb8\xf6\xc5"
    "\xe4"
    "\xd6\xc3\xce\xc4\xbc\xfe\xa3\xac\xc8\xbb\xba\xf3\xd6\xd8\xd0\xc2\xc6\xf4\xb6\xaf\xb7\xfe\xce"
    "\xf1"
    "\xa1\xa3\xc8\xed\xbc\xfe\xb0\xfc\xb9\xdc\xc0\xed\xcf\xb5\xcd\xb3\xbf\xc9\xd2\xd4\xd7\xd4\xb6"
    "\xaf"
    "\xbd\xe2\xbe\xf6\xd2\xc0\xc0\xb5\xb9\xd8\xcf\xb5\xa3\xac\xd3\xc3\xbb\xa7\xd6\xbb\xd0\xe8\xd2"
    "\xaa"
    "\xd6\xb4\xd0\xd0\xd2\xbb\xcc\xf5\xc3\xfc\xc1\xee\xbe\xcd\xc4\xdc\xcd\xea\xb3\xc9\xb0\xb2\xd7"
    "\xb0"
    "\xba\xcd\xc9\xfd\xbc\xb6\xa1\xa3\xc8\xe7\xb9\xfb\xc4\xe3\xcf\xeb\xc1\xcb\xbd\xe2\xb8\xfc\xb6"
    "\xe0"
    "\xb5\xc4\xc4\xda\xc8\xdd\xa3\xac\xc7\xeb\xd4\xc4\xb6\xc1\xba\xf3\xc3\xe6\xb5\xc4\xd5\xc2\xbd"
    "\xda"
    "\xa3\xac\xc4\xc7\xc0\xef\xd3\xd0\xcf\xea\xcf\xb8\xb5\xc4\xcb\xb5\xc3\xf7\xba\xcd\xc0\xfd\xd7"
    "\xd3"
    "\xa1\xa3\xcb\xfb\xd4\xda\xc0\xfa\xca\xb7\xc9\xcf\xc1\xf4\xcf\xc2\xc1\xcb\xba\xdc\xb6\xe0\xd6"
    "\xf8"
    "\xd7\xf7\xa3\xac\xd5\xe2\xd0\xa9\xd7\xf7\xc6\xb7\xd6\xb1\xb5\xbd\xcf\xd6\xd4\xda\xbb\xb9\xb1"
    "\xbb"
    "\xc8\xcb\xc3\xc7\xb9\xe3\xb7\xba\xb5\xd8\xd4\xc4\xb6\xc1\xba\xcd\xcc\xd6\xc2\xdb\xa1\xa3\xc3"
    "\xe6"
    "\xb6\xd4\xb8\xb4\xd4\xd3\xb5\xc4\xc7\xe9\xbf\xf6\xa3\xac\xce\xd2\xc3\xc7\xd3\xa6\xb8\xc3\xc0"
    "\xe4"
    "\xbe\xb2\xb5\xd8\xb7\xd6\xce\xf6\xa3\xac\xd5\xd2\xb3\xf6\xce\xca\xcc\xe2\xb5\xc4\xd4\xad\xd2"
    "\xf2"
    "\xa3\xac\xc8\xbb\xba\xf3\xd6\xc6\xb6\xa8\xba\xcf\xc0\xed\xb5\xc4\xbc\xc6\xbb\xae\xa1\xa3";

const std::uint8_t* Table(Direction d) {
  return EmbeddedBlock(d == Direction::GbToBig ? "GBTOBIG" : "BIGTOGB").data;
}

// Slices of the dense sample.
void AddDense(std::mt19937& rng, std::size_t n, Bytes& b) {
  const std::size_t pairs = (sizeof kSample - 1) / 2;
  const std::size_t at = rng() % pairs;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = 2 * ((at + i) % pairs);
    b.push_back(static_cast<std::uint8_t>(kSample[p]));
    b.push_back(static_cast<std::uint8_t>(kSample[p + 1]));
  }
}

// Draws GB2312 codes by their frequency: the detector's block holds round(-8 log2 p) per code.
class Frequencies {
 public:
  Frequencies() {
    const FrequencyBlock f = EmbeddedFrequencyBlock(Direction::GbToBig);
    double sum = 0;
    for (unsigned lead = kLowestLead; lead < kUncovered; ++lead) {
      for (unsigned trail = kGbLowestTrail; trail < kUncovered; ++trail) {
        const std::uint8_t cost =
            f.Cost(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
        if (cost == kNotACharacter) continue;
        sum += std::exp2(-cost / 8.0);
        codes_.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
        cumulative_.push_back(sum);
      }
    }
  }
  void Add(std::mt19937& rng, Bytes& b) const {
    const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng);
    const std::size_t i = static_cast<std::size_t>(
        std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
    const std::uint16_t c = codes_[std::min(i, codes_.size() - 1)];
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c));
  }

 private:
  std::vector<std::uint16_t> codes_;
  std::vector<double> cumulative_;
};

Bytes MakeGb(Kind k) {
  static const Frequencies freq;
  std::mt19937 rng(k == Kind::kMixed ? 2 : 3);
  Bytes b;
  b.reserve(kSize + 64);
  std::size_t lineStart = 0;
  while (b.size() < kSize) {
    if (k == Kind::kDense) {
      AddDense(rng, 1 + rng() % 40, b);
    } else if (k == Kind::kChinese || rng() % 2 == 0) {
      for (std::size_t n = k == Kind::kChinese ? 40 : 1 + rng() % 8; n > 0; --n) freq.Add(rng, b);
    } else {
      for (unsigned n = 2 + rng() % 8; n > 0; --n)
        b.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
    }
    if (k == Kind::kMixed) b.push_back(' ');
    if (b.size() - lineStart > 70 && k != Kind::kChinese) {
      b.push_back('\r');
      b.push_back('\n');
      lineStart = b.size();
    }
  }
  b.resize(kSize);
  return b;
}

Bytes MakeText(Direction d, Kind k) {
  if (k == Kind::kFile) {
    const char* name = std::getenv(d == Direction::GbToBig ? "GBBIG_BENCH_GB" : "GBBIG_BENCH_BIG5");
    if (!name) return {};
    std::ifstream f(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  Bytes gb = MakeGb(k);
  if (d == Direction::GbToBig) return gb;
  Bytes big(gb.size());
  StandardConvert(Direction::GbToBig, Table(Direction::GbToBig), gb.data(), gb.size(), big.data());
  return big;
}

void BM_Convert(benchmark::State& state, Direction d, Kind k, Mode mode) {
  const Bytes in = MakeText(d, k);
  if (in.empty()) {
    state.SkipWithError("no file: set GBBIG_BENCH_GB or GBBIG_BENCH_BIG5");
    return;
  }
  Bytes out(in.size());
  std::string text;  // the vocabulary's output, of a length of its own
  text.reserve(2 * in.size());
  const std::uint8_t* table = Table(d);
  for (auto _ : state) {
    if (mode == Mode::kVocabulary) {
      text.clear();
      VocabularyConvert(d, table, in.data(), in.size(), text);
      benchmark::DoNotOptimize(text.data());
    } else if (mode == Mode::kStandard)
      StandardConvert(d, table, in.data(), in.size(), out.data());
    else if (d == Direction::GbToBig)
      GbToBigLine(table, in.data(), in.size(), out.data());
    else
      BigToGbLine(table, in.data(), in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}

#define GBBIG_BENCH_KIND(dir, dirName, kind, kindName)                                        \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_##kindName##_plain, dir, kind, Mode::kPlain);       \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_##kindName##_standard, dir, kind, Mode::kStandard); \
  BENCHMARK_CAPTURE(BM_Convert, dirName##_##kindName##_vocabulary, dir, kind, Mode::kVocabulary)
#define GBBIG_BENCH_STANDARD(dir, dirName)               \
  GBBIG_BENCH_KIND(dir, dirName, Kind::kMixed, mixed);     \
  GBBIG_BENCH_KIND(dir, dirName, Kind::kChinese, chinese); \
  GBBIG_BENCH_KIND(dir, dirName, Kind::kDense, dense);     \
  GBBIG_BENCH_KIND(dir, dirName, Kind::kFile, file)

GBBIG_BENCH_STANDARD(Direction::GbToBig, GbToBig);
GBBIG_BENCH_STANDARD(Direction::BigToGb, BigToGb);

// The word boundaries of the best segmentation over the whole input (StandardWordEnds), for
// the word replacements that use them.
void BM_WordEnds(benchmark::State& state, Direction d, Kind k) {
  const Bytes in = MakeText(d, k);
  if (in.empty()) {
    state.SkipWithError("no file: set GBBIG_BENCH_GB or GBBIG_BENCH_BIG5");
    return;
  }
  std::vector<std::size_t> ends;
  ends.reserve(in.size() + 1);
  for (auto _ : state) {
    ends.clear();
    StandardWordEnds(d, in.data(), in.size(), 0, in.size(), ends);
    benchmark::DoNotOptimize(ends.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.size()));
}
BENCHMARK_CAPTURE(BM_WordEnds, GbToBig_chinese, Direction::GbToBig, Kind::kChinese);
BENCHMARK_CAPTURE(BM_WordEnds, GbToBig_file, Direction::GbToBig, Kind::kFile);

// Several threads at once, each over its own copy: what the cores give together (the data is
// shared and read-only).
BENCHMARK_CAPTURE(BM_Convert, GbToBig_mixed_standard_threads, Direction::GbToBig, Kind::kMixed,
                  Mode::kStandard)
    ->ThreadRange(1, 8)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, BigToGb_mixed_standard_threads, Direction::BigToGb, Kind::kMixed,
                  Mode::kStandard)
    ->ThreadRange(1, 8)
    ->UseRealTime();

}  // namespace
}  // namespace gbbig

BENCHMARK_MAIN();
