// Conversion to standard forms by context, with the compiled-in tables and data: the words
// whose form depends on context, properties over every hanzi of each code and over random
// text, and pieces of a stream converted apart equal to the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/line_convert.h"
#include "conversion/standard.h"
#include "conversion/tables.h"

namespace gbbig {
namespace {

struct Case {
  const char* in;
  const char* want;
  const char* label;  // the input as text
};

const Case kGbToBigCases[] = {
    {"\xb7\xa2\xd5\xb9", "\xb5\x6f\xae\x69", "发展"},  // -> 發展
    {"\xcd\xb7\xb7\xa2", "\xc0\x59\xbe\x76", "头发"},  // -> 頭髮
    {"\xba\xf3\xc0\xb4", "\xab\xe1\xa8\xd3", "后来"},  // -> 後來
    {"\xbb\xca\xba\xf3", "\xac\xd3\xa6\x5a", "皇后"},  // -> 皇后
    {"\xb8\xc9\xd4\xef", "\xb0\xae\xc0\xea", "干燥"},  // -> 乾燥
    {"\xb8\xc9\xb2\xbf", "\xb7\x46\xb3\xa1", "干部"},  // -> 幹部
    {"\xb8\xc9\xc9\xe6", "\xa4\x7a\xaf\x41", "干涉"},  // -> 干涉
    {"\xc0\xef\xc3\xe6", "\xb8\xcc\xad\xb1", "里面"},  // -> 裡面
    {"\xb9\xab\xc0\xef", "\xa4\xbd\xa8\xbd", "公里"},  // -> 公里
    {"\xb8\xb4\xd4\xd3", "\xbd\xc6\xc2\xf8", "复杂"},  // -> 複雜
    {"\xbb\xd6\xb8\xb4", "\xab\xec\xb4\x5f", "恢复"},  // -> 恢復
    {"\xba\xcf\xb2\xa2", "\xa6\x58\xa8\xd6", "合并"},  // -> 合併
    {"\xb2\xa2\xc7\xd2", "\xa8\xc3\xa5\x42", "并且"},  // -> 並且
    {"\xd6\xd3\xb1\xed", "\xc4\xc1\xbf\xf6", "钟表"},  // -> 鐘錶
    {"\xd6\xd3\xc7\xe9", "\xc1\xe9\xb1\xa1", "钟情"},  // -> 鍾情
    {"\xcf\xb5\xcd\xb3", "\xa8\x74\xb2\xce", "系统"},  // -> 系統
    {"\xb9\xd8\xcf\xb5", "\xc3\xf6\xab\x59", "关系"},  // -> 關係
    {"\xc1\xaa\xcf\xb5", "\xc1\x70\xc3\xb4", "联系"},  // -> 聯繫
    {"\xc3\xe6\xcc\xf5", "\xc4\xd1\xb1\xf8", "面条"},  // -> 麵條
    {"\xc3\xe6\xd7\xd3", "\xad\xb1\xa4\x6c", "面子"},  // -> 面子
    {"\xc7\xa9\xc3\xfb", "\xc3\xb1\xa6\x57", "签名"},  // -> 簽名
    {"\xb1\xea\xc7\xa9", "\xbc\xd0\xc5\xd2", "标签"},  // -> 標籤
    {"\xcc\xe5\xbb\xfa\xd3\xeb\xcd\xf8\xd6\xa4\xd7\xbc\xc8\xb7\xb7\xb6\xc0\xeb",
     "\xc5\xe9\xbe\xf7\xbb\x50\xba\xf4\xc3\xd2\xb7\xc7\xbd\x54\xbd\x64\xc2\xf7",
     "体机与网证准确范离"},  // -> 體機與網證準確範離
    {"\xc0\xed\xb7\xa2\xb5\xea", "\xb2\x7a\xbe\x76\xa9\xb1", "理发店"},  // -> 理髮店
    {"\xc8\xf4\xb8\xc9\xb2\xbf\xb7\xd6", "\xad\x59\xa4\x7a\xb3\xa1\xa4\xc0",
     "若干部分"},                                                        // -> 若干部分
    {"\xd2\xbb\xd6\xbb\xc3\xa8", "\xa4\x40\xb0\xa6\xbf\xdf", "一只猫"},  // -> 一隻貓
    {"\xbf\xb4\xd7\xc5", "\xac\xdd\xb5\xdb", "看着"},                    // -> 看著
    {"\xcd\xb7\x20\xb7\xa2", "\xc0\x59\x20\xb5\x6f", "头 发"},           // -> 頭 發
    {"\xcd\xb7\xb7\xa2\xa3\xac\xb7\xa2\xd5\xb9", "\xc0\x59\xbe\x76\xa1\x41\xb5\x6f\xae\x69",
     "头发，发展"},                                             // -> 頭髮，發展
    {"\xc3\xe6\x41\xcc\xf5", "\xad\xb1\x41\xb1\xf8", "面A条"},  // -> 面A條
    // Words, not the longest phrase, decide: 制成 and 系结 cross the words here.
    {"\xbf\xd8\xd6\xc6\xb3\xc9\xb1\xbe", "\xb1\xb1\xa8\xee\xa6\xa8\xa5\xbb",
     "控制成本"},                                                        // -> 控制成本
    {"\xd6\xc6\xb3\xc9\xc6\xb7", "\xbb\x73\xa6\xa8\xab\x7e", "制成品"},  // -> 製成品
    {"\xcc\xe5\xcf\xb5\xbd\xe1\xb9\xb9", "\xc5\xe9\xa8\x74\xb5\xb2\xba\x63",
     "体系结构"},  // -> 體系結構
    {"\xd5\xe2\xc0\xef\xc3\xe6\xb0\xfc\xc0\xa8", "\xb3\x6f\xb8\xcc\xad\xb1\xa5\x5d\xac\x41",
     "这里面包括"},  // -> 這裡面包括
};
const Case kBigToGbCases[] = {
    {"\xab\xe1\xa8\xd3", "\xba\xf3\xc0\xb4", "後來"},                    // -> 后来
    {"\xa9\xf3\xac\x4f", "\xd3\xda\xca\xc7", "於是"},                    // -> 于是
    {"\xb0\xae\xc0\xea", "\xb8\xc9\xd4\xef", "乾燥"},                    // -> 干燥
    {"\xb0\xae\xb6\xa9", "\xc7\xac\xc2\xa1", "乾隆"},                    // -> 乾隆
    {"\xac\xdd\xb5\xdb", "\xbf\xb4\xd7\xc5", "看著"},                    // -> 看着
    {"\xb5\xdb\xa6\x57", "\xd6\xf8\xc3\xfb", "著名"},                    // -> 著名
    {"\xc5\xe3\xb5\xdb", "\xcf\xd4\xd6\xf8", "顯著"},                    // -> 显著
    {"\xbc\x78\xa8\x44", "\xd5\xf7\xc7\xf3", "徵求"},                    // -> 征求
    {"\xc0\x59\xbe\x76", "\xcd\xb7\xb7\xa2", "頭髮"},                    // -> 头发
    {"\xb8\xcc\xad\xb1", "\xc0\xef\xc3\xe6", "裡面"},                    // -> 里面
    {"\xbb\x4f\xc6\x57", "\xcc\xa8\xcd\xe5", "臺灣"},                    // -> 台湾
    {"\xc3\xf6\xab\x59", "\xb9\xd8\xcf\xb5", "關係"},                    // -> 关系
    {"\xc1\x70\xc3\xb4", "\xc1\xaa\xcf\xb5", "聯繫"},                    // -> 联系
    {"\xc4\xd1\xb1\xf8", "\xc3\xe6\xcc\xf5", "麵條"},                    // -> 面条
    {"\xc4\xc1\xbf\xf6", "\xd6\xd3\xb1\xed", "鐘錶"},                    // -> 钟表
    {"\xa4\x40\xb0\xa6", "\xd2\xbb\xd6\xbb", "一隻"},                    // -> 一只
    {"\xc1\x41\xb8\xd1", "\xc1\xcb\xbd\xe2", "瞭解"},                    // -> 了解
    {"\xc2\x69\xbf\x4f", "\xcc\xa8\xb5\xc6", "檯燈"},                    // -> 台灯
    {"\xb0\xae\x20\xb6\xa9", "\xb8\xc9\x20\xc2\xa1", "乾 隆"},           // -> 干 隆
    {"\xb5\xdb\xa1\x41\xa6\x57", "\xd7\xc5\xa3\xac\xc3\xfb", "著，名"},  // -> 着，名
};

const std::uint8_t* Table(Direction d, Pairing p = Pairing::Plain) {
  if (p == Pairing::Superset) return SupersetTable(d);
  return EmbeddedBlock(d == Direction::GbToBig ? "GBTOBIG" : "BIGTOGB").data;
}

std::string Plain(Direction d, std::string_view s) {
  return d == Direction::GbToBig ? GbToBigLine(Table(d), s) : BigToGbLine(Table(d), s);
}

std::string Standard(Direction d, std::string_view s, Pairing p = Pairing::Plain) {
  return StandardConvert(d, Table(d, p), s, p);
}

bool IsHanzi(Direction d, std::uint8_t lead, std::uint8_t trail) {
  const unsigned c = lead << 8 | trail;
  if (d == Direction::GbToBig) return c >= 0xB0A1 && c <= 0xF7FE && trail >= 0xA1 && trail < 0xFF;
  return ((c >= 0xA440 && c <= 0xC67E) || (c >= 0xC940 && c <= 0xF9D5)) &&
         (trail <= 0x7E || (trail >= 0xA1 && trail < 0xFF));
}

std::vector<unsigned> HanziCodes(Direction d) {
  std::vector<unsigned> out;
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
      if (IsHanzi(d, static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)))
        out.push_back(lead << 8 | trail);
  return out;
}

void Expect(Direction d, const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Standard(d, c.in), c.want) << c.label;
    // The same in a line of other text: the context is the run of hanzi only.
    EXPECT_EQ(Standard(d, std::string("x ") + c.in + "\n"), std::string("x ") + c.want + "\n")
        << c.label;
  }
}

TEST(Standard, GbToBigByContext) {
  Expect(Direction::GbToBig, kGbToBigCases, std::size(kGbToBigCases));
}

TEST(Standard, BigToGbByContext) {
  Expect(Direction::BigToGb, kBigToGbCases, std::size(kBigToGbCases));
}

// Every hanzi alone, and between ASCII bytes: the length stays, the ASCII stays, the form is
// the data's or else the table's entry, and no hanzi becomes the filler where the table
// gives it a character.
TEST(Standard, EveryHanzi) {
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::uint8_t* filler = Filler(d);
    for (unsigned code : HanziCodes(d)) {
      const std::uint8_t lead = static_cast<std::uint8_t>(code >> 8);
      const std::uint8_t trail = static_cast<std::uint8_t>(code);
      const std::string in = {'a', static_cast<char>(lead), static_cast<char>(trail), '@'};
      const std::string out = Standard(d, in);
      const std::string plain = Plain(d, in);
      ASSERT_EQ(out.size(), 4u);
      EXPECT_EQ(out[0], 'a');
      EXPECT_EQ(out[3], '@');
      const unsigned got =
          static_cast<std::uint8_t>(out[1]) << 8 | static_cast<std::uint8_t>(out[2]);
      const unsigned def = StandardDefault(d, lead, trail);
      EXPECT_EQ(
          got, def ? def
                   : static_cast<std::uint8_t>(plain[1]) << 8 | static_cast<std::uint8_t>(plain[2]))
          << std::hex << code;
      const bool plainFiller = static_cast<std::uint8_t>(plain[1]) == filler[0] &&
                               static_cast<std::uint8_t>(plain[2]) == filler[1];
      const bool outFiller = static_cast<std::uint8_t>(out[1]) == filler[0] &&
                             static_cast<std::uint8_t>(out[2]) == filler[1];
      if (!plainFiller) {
        EXPECT_FALSE(outFiller) << std::hex << code;
      }
    }
  }
}

// Random text rich in the words above, in random hanzi and in bytes of every value.
std::string RandomText(Direction d, std::mt19937& rng, std::size_t n) {
  const Case* cases = d == Direction::GbToBig ? kGbToBigCases : kBigToGbCases;
  const std::size_t count =
      d == Direction::GbToBig ? std::size(kGbToBigCases) : std::size(kBigToGbCases);
  static const std::vector<unsigned> gb = HanziCodes(Direction::GbToBig);
  static const std::vector<unsigned> big = HanziCodes(Direction::BigToGb);
  const std::vector<unsigned>& hanzi = d == Direction::GbToBig ? gb : big;
  std::string s;
  while (s.size() < n) {
    switch (rng() % 6) {
      case 0:
      case 1:
        s += cases[rng() % count].in;
        break;
      case 2:
        for (unsigned k = 1 + rng() % 4; k > 0; --k) {
          const unsigned c = hanzi[rng() % hanzi.size()];
          s += static_cast<char>(c >> 8);
          s += static_cast<char>(c);
        }
        break;
      case 3:
        s += static_cast<char>(rng() % 0x80);
        break;
      default:
        s += static_cast<char>(0x40 + rng() % 0xC0);
        break;
    }
  }
  return s;
}

// Random text as above with pairs of the superset code only among it (GBK: a lead byte
// 0x81-0xA0 or a trail byte 0x40-0xA0; code page 950: a lead byte 0x81-0xA0), alone and in runs.
std::string SupersetText(Direction d, std::mt19937& rng, std::size_t n) {
  std::string s;
  while (s.size() < n) {
    s += RandomText(d, rng, rng() % 40);
    for (unsigned k = 1 + (rng() % 4 == 0 ? rng() % 6 : 0); k > 0; --k) {
      const bool lowLead = d == Direction::BigToGb || rng() % 2;
      const unsigned lead = lowLead ? 0x81 + rng() % 0x20 : 0xA1 + rng() % 0x5E;
      unsigned trail = rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E;  // no 0x7F
      if (d == Direction::GbToBig && !lowLead) trail = 0x40 + rng() % 0x61;
      if (trail == 0x7F) trail = 0x80;
      s += static_cast<char>(lead);
      s += static_cast<char>(trail);
    }
  }
  return s;
}

std::string Text(Direction d, Pairing p, std::mt19937& rng, std::size_t n) {
  return p == Pairing::Superset ? SupersetText(d, rng, n) : RandomText(d, rng, n);
}

// Units of a text as the walk of the direction reads them: (start, length).
std::vector<std::pair<std::size_t, std::size_t>> Units(Direction d, std::string_view s,
                                                       Pairing p = Pairing::Plain) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t k =
        UnitLength(d, p, reinterpret_cast<const std::uint8_t*>(s.data()) + i, s.size() - i);
    out.emplace_back(i, k);
    i += k;
  }
  return out;
}

// Over random text: the length stays, every unit that is not a hanzi converts as the table
// converts it, and no hanzi becomes the filler where the table gives it a character.
TEST(Standard, RandomTextKeepsWhatIsNotHanzi) {
  std::mt19937 rng(13);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::uint8_t* filler = Filler(d);
    for (int round = 0; round < 50; ++round) {
      const std::string in = RandomText(d, rng, 1 + rng() % 3000);
      const std::string out = Standard(d, in);
      const std::string plain = Plain(d, in);
      ASSERT_EQ(out.size(), in.size());
      for (auto [at, len] : Units(d, in)) {
        const bool hanzi = len == 2 && IsHanzi(d, static_cast<std::uint8_t>(in[at]),
                                               static_cast<std::uint8_t>(in[at + 1]));
        if (!hanzi) {
          ASSERT_EQ(out.substr(at, len), plain.substr(at, len)) << "at " << at;
        } else if (plain.compare(at, 2, reinterpret_cast<const char*>(filler), 2) != 0) {
          ASSERT_NE(out.compare(at, 2, reinterpret_cast<const char*>(filler), 2), 0) << "at " << at;
        }
      }
    }
  }
}

// Pieces cut after a byte below 0x40 convert on their own; ranges at any character boundary
// convert within a window of kStandardContext bytes on either side; both equal the whole.
// Both pairings: the superset one's text holds pairs of the superset code only.
TEST(Standard, PiecesAndRangesEqualWhole) {
  std::mt19937 rng(7);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    for (Pairing p : {Pairing::Plain, Pairing::Superset}) {
      for (int round = 0; round < 200; ++round) {
        const std::string in = Text(d, p, rng, 1 + rng() % 600);
        const std::string whole = Standard(d, in, p);

        std::string pieces;
        std::size_t start = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
          if (static_cast<std::uint8_t>(in[i]) < kBelowEveryPair && rng() % 2) {
            pieces += Standard(d, std::string_view(in).substr(start, i + 1 - start), p);
            start = i + 1;
          }
        }
        pieces += Standard(d, std::string_view(in).substr(start), p);
        ASSERT_EQ(pieces, whole);

        const auto units = Units(d, in, p);
        std::vector<std::size_t> bounds;
        for (auto [at, len] : units) bounds.push_back(at);
        bounds.push_back(in.size());
        std::size_t a = bounds[rng() % bounds.size()];
        std::size_t b = bounds[rng() % bounds.size()];
        if (a > b) std::swap(a, b);
        std::size_t w0 = 0;  // the window starts at the last boundary kStandardContext before a
        for (std::size_t x : bounds)
          if (x + kStandardContext <= a) w0 = x;
        const std::size_t w1 = std::min(in.size(), b + kStandardContext);
        std::string out(b - a, '\0');
        StandardConvertRange(d, Table(d, p), reinterpret_cast<const std::uint8_t*>(in.data()) + w0,
                             w1 - w0, a - w0, b - w0, reinterpret_cast<std::uint8_t*>(out.data()),
                             p);
        ASSERT_EQ(out, whole.substr(a, b - a)) << "range " << a << "-" << b;
      }
    }
  }
}

// A stream fed in pieces of every size, with bytes below 0x40 and without, converts as the whole:
// the cuts after such bytes and the cuts with context both happen.
TEST(Standard, StreamEqualsWhole) {
  std::mt19937 rng(11);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    for (Pairing p : {Pairing::Plain, Pairing::Superset}) {
      for (int round = 0; round < 60; ++round) {
        std::string in = Text(d, p, rng, 1 + rng() % 5000);
        if (round % 2)
          for (char& c : in)
            if (static_cast<std::uint8_t>(c) < kBelowEveryPair) c = 'x';
        const std::string whole = Standard(d, in, p);
        StandardStream stream(d, Table(d, p), round % 3 == 0 ? 0 : 1 + rng() % 300, p);
        std::string out;
        for (std::size_t at = 0; at < in.size();) {
          const std::size_t k = std::min(in.size() - at, std::size_t{1} + rng() % 100);
          stream.Feed(reinterpret_cast<const std::uint8_t*>(in.data()) + at, k, out);
          at += k;
          // Nothing waits longer than it must: at most the hold and one piece.
          ASSERT_LE(at - out.size(), std::size_t{300} + 4 * kStandardContext + 100);
        }
        stream.Finish(out);
        ASSERT_EQ(out, whole) << "round " << round;
      }
    }
  }
}

// GBK's user-defined rows 0xAA-0xAF hold no hanzi and are GBK's own with --gbk, where the plain
// table reads them from the rows 0xB0-0xB5.
bool UserDefinedRow(Direction d, std::uint8_t lead) {
  return d == Direction::GbToBig && lead >= 0xAA && lead < 0xB0;
}

// The plain table in its layout with the superset table's entries for the pairs of both: they
// differ where BIGTOGB gives a traditional character that GB2312 lacks the filler.
std::vector<std::uint8_t> PlainLayoutOfSuperset(Direction d) {
  const std::uint8_t* plain = Table(d);
  std::vector<std::uint8_t> t(plain, plain + 2 * kCoveredLeads * CoveredTrails(d));
  for (unsigned lead = kLowestLead; lead < kUncovered; ++lead)
    for (unsigned trail = LowestTrail(d); trail < kUncovered; ++trail) {
      const auto l = static_cast<std::uint8_t>(lead);
      const auto r = static_cast<std::uint8_t>(trail);
      if (IsSupersetPair(d, l, r) && !UserDefinedRow(d, l))
        std::copy_n(SupersetTable(d) + SupersetOffset(l, r), 2, t.begin() + TableOffset(d, l, r));
    }
  return t;
}

// The superset pairing (--gbk): every pair of the plain code converts as the plain code's
// standard forms over the superset table's entries convert it where each other unit is a
// break (two spaces for a pair of the superset code only, a space for a byte above 0x7F that
// pairs with nothing), and every other unit as the superset table converts it.  Runs of pairs
// of the superset code only, pairs that fall out of step in the plain pairing (0x81 0xA4 0x40
// in code page 950) and trail bytes that the plain pairing takes and the superset one does not
// (0xA4 0x80) are among the text.
TEST(Standard, SupersetPairsAreBreaks) {
  std::mt19937 rng(936);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::vector<std::uint8_t> merged = PlainLayoutOfSuperset(d);
    for (int round = 0; round < 100; ++round) {
      const std::string in = SupersetText(d, rng, 1 + rng() % 3000);
      const std::string out = Standard(d, in, Pairing::Superset);
      const std::string table = SupersetLineConvert(d, SupersetTable(d), in);
      ASSERT_EQ(out.size(), in.size());
      std::string breaks = in;
      std::vector<std::size_t> plain;  // where the pairs of the plain code start
      for (auto [at, len] : Units(d, in, Pairing::Superset)) {
        const auto lead = static_cast<std::uint8_t>(in[at]);
        if (len == 2 && IsPair(d, lead, static_cast<std::uint8_t>(in[at + 1])) &&
            !UserDefinedRow(d, lead)) {
          plain.push_back(at);
          continue;
        }
        if (len == 2 || lead >= 0x80) breaks.replace(at, len, len, ' ');
        ASSERT_EQ(out.substr(at, len), table.substr(at, len)) << "at " << at;
      }
      const std::string standard = StandardConvert(d, merged.data(), breaks);
      for (std::size_t at : plain) ASSERT_EQ(out.substr(at, 2), standard.substr(at, 2)) << at;
    }
  }
  // A name of GBK between hanzi: 头镕发 is 頭鎔發, not 頭髮 (the pair 0xE9 0x46 ends the run).
  EXPECT_EQ(Standard(Direction::GbToBig, "\xcd\xb7\xe9\x46\xb7\xa2", Pairing::Superset),
            "\xc0\x59\xc2\xe8\xb5\x6f");
}

// Without a table, what the data leaves to the table is copied, as the line converters do.
TEST(Standard, NullTableCopiesWhatTheDataLeaves) {
  std::mt19937 rng(3);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::string in = RandomText(d, rng, 2000);
    const std::string out = StandardConvert(d, nullptr, in);
    const std::string with = Standard(d, in);
    for (auto [at, len] : Units(d, in)) {
      const bool data = len == 2 && StandardDefault(d, static_cast<std::uint8_t>(in[at]),
                                                    static_cast<std::uint8_t>(in[at + 1])) != 0;
      if (data)
        EXPECT_EQ(out.substr(at, 2), with.substr(at, 2));
      else
        EXPECT_EQ(out.substr(at, len), in.substr(at, len));
    }
  }
}

// The word boundaries of the best segmentation: around what is not a hanzi always, between
// hanzi where one word ends.
TEST(Standard, WordEnds) {
  struct WordCase {
    const char* in;
    std::vector<std::size_t> ends;
    const char* label;
  };
  const WordCase cases[] = {
      {"\xbf\xd8\xd6\xc6\xb3\xc9\xb1\xbe", {0, 4, 8}, "控制|成本"},
      {"\xcd\xb7\xb7\xa2\xa3\xac\xb7\xa2\xd5\xb9", {0, 4, 6, 10}, "头发|，|发展"},
      {"a \xc8\xed\xbc\xfe", {0, 1, 2, 6}, "a| |软件"},
      {"", {0}, "nothing"},
  };
  for (const WordCase& c : cases) {
    const std::string_view in(c.in);
    std::vector<std::size_t> ends;
    StandardWordEnds(Direction::GbToBig, reinterpret_cast<const std::uint8_t*>(in.data()),
                     in.size(), 0, in.size(), ends);
    EXPECT_EQ(ends, c.ends) << c.label;
  }
}

// Text crowded with words whose forms depend on one another: ranges converted in windows of
// kStandardContext bytes, and the word boundaries of any range, equal those of the whole.
TEST(Standard, WordsInRangesEqualWhole) {
  std::mt19937 rng(5);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const Case* cases = d == Direction::GbToBig ? kGbToBigCases : kBigToGbCases;
    const std::size_t count =
        d == Direction::GbToBig ? std::size(kGbToBigCases) : std::size(kBigToGbCases);
    for (int round = 0; round < 100; ++round) {
      std::string in;
      while (in.size() < 400) in += cases[rng() % count].in;
      const std::string whole = Standard(d, in);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.data());
      std::vector<std::size_t> allEnds;
      StandardWordEnds(d, bytes, in.size(), 0, in.size(), allEnds);
      std::vector<std::size_t> bounds;
      for (auto [at, len] : Units(d, in)) bounds.push_back(at);
      bounds.push_back(in.size());
      std::size_t a = bounds[rng() % bounds.size()];
      std::size_t b = bounds[rng() % bounds.size()];
      if (a > b) std::swap(a, b);
      std::size_t w0 = 0;
      for (std::size_t x : bounds)
        if (x + kStandardContext <= a) w0 = x;
      const std::size_t w1 = std::min(in.size(), b + kStandardContext);
      std::string out(b - a, '\0');
      StandardConvertRange(d, Table(d), bytes + w0, w1 - w0, a - w0, b - w0,
                           reinterpret_cast<std::uint8_t*>(out.data()));
      ASSERT_EQ(out, whole.substr(a, b - a)) << "range " << a << "-" << b;
      std::vector<std::size_t> ends;
      StandardWordEnds(d, bytes + w0, w1 - w0, a - w0, b - w0, ends);
      std::vector<std::size_t> want;
      for (std::size_t e : allEnds)
        if (e >= a && e <= b) want.push_back(e - w0);
      ASSERT_EQ(ends, want) << "range " << a << "-" << b;
    }
  }
}

}  // namespace
}  // namespace gbbig
