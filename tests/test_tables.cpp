// Content of the two compiled-in code tables: named entries, rule-defined groups swept whole,
// and the entry-byte bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion/block_store.h"
#include "conversion/code_table.h"

namespace gbbig {
namespace {

using Code = std::uint16_t;

// Plays two parts: it is the filler for GB codes without a counterpart, and also the true image of
// the ideographic space A1A1. Seeing it in a result does not by itself say which of the two is
// meant.
constexpr Code kBig5Space = 0xA140;
// The same double role in the other direction: filler of BIGTOGB, and the real counterpart of Big5
// A140. SupersetTablesExtendThePlainOnes has to tell the two apart.
constexpr Code kGbSpace = 0xA1A1;

// Gives the tests both plain tables as 16-bit codes. GoogleTest builds a new fixture object for
// each test, so the blocks are looked up again before each body and no state passes between tests.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    const BlockBytes gb = EmbeddedBlock("GBTOBIG");
    const BlockBytes big = EmbeddedBlock("BIGTOGB");
    // The sizes are checked before the pointers are stored, because the lookups index by lead and
    // trail and the fixture keeps no size. A fatal failure in SetUp makes GoogleTest skip the test
    // body, so no test reads through a null pointer or a table of the wrong size.
    ASSERT_EQ(gb.size, kGbToBigSize);
    ASSERT_EQ(big.size, kBigToGbSize);
    gb_ = gb.data;
    big_ = big.data;
  }
  // Splits the code into lead and trail and joins the two entry bytes with the first one high:
  // D6D0 is looked up as D6, D0, and the entry bytes A4, A4 become A4A4. The code is handed on
  // without a range check here, so callers must keep to leads and trails that the table covers.
  Code GbToBig(Code code) const {
    const Entry e = LookupGbToBig(gb_, code >> 8, code & 0xFF);
    return static_cast<Code>(e.first << 8 | e.second);
  }
  // Works as GbToBig does, but the trail may also lie in 40-A0, where this table has entries too.
  Code BigToGb(Code code) const {
    const Entry e = LookupBigToGb(big_, code >> 8, code & 0xFF);
    return static_cast<Code>(e.first << 8 | e.second);
  }

  // Borrowed from the embedded blocks; the fixture does not free them. They stay null until SetUp
  // has accepted both sizes.
  const std::uint8_t* gb_ = nullptr;
  const std::uint8_t* big_ = nullptr;
};

// Turns a code into text so that a failed comparison prints "A4A4" and not a decimal number. A
// 16-bit value has at most four hex digits, so the buffer has room for them and the terminating
// zero.
std::string Hex(Code code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", code);
  return buf;
}

// Steps through codes in the order of a code: GB2312 trails A1-FE, Big5 trails 40-7E, A1-FE.
Code NextGb(Code code) { return (code & 0xFF) == 0xFE ? ((code & 0xFF00) + 0x1A1) : code + 1; }
// Skips the trails 7F-A0 and carries into the next lead: C67E goes to C6A1, and C6FE to C600 + 140
// = C740. After FEFE comes FF40, which does not wrap to zero, so a loop with the condition c <=
// 0xFEFE still ends.
Code NextBig5(Code code) {
  if ((code & 0xFF) == 0x7E) return (code & 0xFF00) | 0xA1;
  return (code & 0xFF) == 0xFE ? ((code & 0xFF00) + 0x140) : code + 1;
}

// One expected mapping; the direction depends on the test that uses it. The text in what only
// appears in the message of a failure.
struct Named {
  Code from;
  Code to;
  const char* what;
};

// Single entries picked for the choices they pin down. The user area rows show the change of trail
// ranges: FADF is 62 codes after FAA1 and lands on 40 + 3E = 7E, so FAE0 must jump to FAA1.
TEST_F(Tables, NamedGbToBigEntries) {
  const Named cases[] = {
      // Same character, also for simplified forms that Big5 has.
      {0xD6D0, 0xA4A4, "中"},
      {0xB9FA, 0xB0EA, "国 -> 國"},
      {0xBCF2, 0xC2B2, "简 -> 簡"},
      {0xCCE5, 0xCA5E, "体"},
      {0xBAF3, 0xA65A, "后"},
      {0xB8C9, 0xA47A, "干"},
      {0xCCA8, 0xA578, "台"},
      {0xC0EF, 0xA8BD, "里"},
      {0xC3E6, 0xADB1, "面"},
      {0xD6BB, 0xA575, "只"},
      {0xCFB5, 0xA874, "系"},
      {0xB8B4, 0xCE60, "复"},
      {0xBAE3, 0xF9DA, "恒, in code page 950's additions"},
      // Traditional counterparts, the one of everyday use among several.
      {0xB7A2, 0xB56F, "发 -> 發"},
      {0xD6D3, 0xC4C1, "钟 -> 鐘"},
      {0xBBE3, 0xB6D7, "汇 -> 匯"},
      {0xC0FA, 0xBEFA, "历 -> 歷"},
      {0xBEA1, 0xBAC9, "尽 -> 盡"},
      {0xBBF1, 0xC0F2, "获 -> 獲"},
      {0xD4E0, 0xC5A6, "脏 -> 臟"},
      {0xB3E5, 0xBDC4, "冲 -> 衝"},
      {0xB5B1, 0xB7ED, "当 -> 當"},
      {0xD6A4, 0xB5FD, "证 -> 証"},
      {0xC0A1, 0xF558, "馈 -> 饋"},
      {0xCCD0, 0xB86C, "绦 -> 絛"},
      {0xF6F3, 0xF3CE, "鲶 -> 鯰"},
      {0xC8FE, 0xB0D1, "叁 -> 參, the financial numeral, not the plain 三"},
      {0xB2CE, 0xB0D1, "参 -> 參"},
      {0xBEBB, 0xB262, "净 -> 淨, not the rare variant 凈"},
      // Unihan's counterpart comes before OpenCC's first candidate.
      {0xBCF8, 0xC5B3, "鉴 -> 鑒 (OpenCC: 鑑 first)"},
      {0xC7A9, 0xC3B1, "签 -> 簽 (OpenCC: 籤 first)"},
      // OpenCC's candidates where Unihan has none.
      {0xD8A8, 0xA5E5, "亘 -> 亙"},
      {0xE4D9, 0xF9D0, "滟 -> 灩"},
      {0xEFE3, 0xF9C1, "镢 -> 钁"},
      // Four pairs that share one entry.
      {0xD7C5, 0xB5DB, "着 -> 著"},
      {0xD6F8, 0xB5DB, "著"},
      {0xBCEE, 0xC650, "碱 -> 鹼"},
      {0xBCEF, 0xC650, "硷 -> 鹼"},
      {0xD9DB, 0xC9F8, "氽 -> 汆"},
      {0xD9E0, 0xC9F8, "汆"},
      {0xC0FC, 0xE0F4, "傈 -> 僳"},
      {0xCBDB, 0xE0F4, "僳"},
      // Hanzi without a counterpart in Big5.
      {0xC3B8, kBig5Space, "酶"},
      {0xC7A5, kBig5Space, "钎"},
      {0xD8AD, kBig5Space, "丨"},
      {0xD8AF, kBig5Space, "丿"},
      {0xD8BC, kBig5Space, "丶"},
      {0xD8E9, kBig5Space, "亻"},
      // Symbols.
      {0xA1A1, 0xA140, "ideographic space"},
      {0xA2B1, kBig5Space, "⒈"},
      {0xA2C4, kBig5Space, "⒛"},
      {0xA2CF, kBig5Space, "⑾"},
      {0xA2D8, kBig5Space, "⒇"},
      {0xA2FB, kBig5Space, "Ⅺ"},
      {0xA2FC, kBig5Space, "Ⅻ"},
      {0xA8A1, kBig5Space, "pinyin ā"},
      {0xA8BA, kBig5Space, "pinyin ü"},
      {0xA2A1, kBig5Space, "ⅰ, unassigned in GB2312"},
      {0xA2AA, kBig5Space, "ⅹ, unassigned in GB2312"},
      {0xA8BB, kBig5Space, "ɑ, unassigned in GB2312"},
      {0xA8C0, kBig5Space, "ɡ, unassigned in GB2312"},
      {0xA6E0, 0xA15F, "︵"},
      {0xA6F2, 0xA157, "︱"},
      {0xA6F5, 0xA15B, "︴"},
      {0xA9B3, 0xA27A, "┏ -> ┌"},
      {0xA9EF, 0xA271, "╋ -> ┼"},
      // Extension area: the last four rows of its table.
      {0xA1A7, 0xC6D8, "¨"},
      {0xA1ED, 0xC8D2, "№"},
      {0xA7A1, 0xC7F3, "А"},
      {0xA7A4, 0xC7F6, "Г"},
      {0xA7AF, 0xC842, "Н"},
      {0xA7B4, 0xC847, "Т"},
      // Leads without rows of their own, and the rows of leads F8-FE.
      {0xAAA1, 0xB0DA, "AAA1 reads the entry of B0A1 啊"},
      {0xF8A1, kBig5Space, "lead F8"},
      {0xFAA1, 0xFA40, "user area"},
      {0xFADF, 0xFA7E, "user area"},
      {0xFAE0, 0xFAA1, "user area"},
      {0xFAFE, 0xFABF, "user area"},
      {0xFBA1, 0xFAC0, "user area"},
      {0xFDFE, 0xFC7D, "user area"},
      {0xFEA1, 0xF354, "蹻"},
      {0xFEA5, 0xC4BE, "躂"},
      {0xFEE1, 0xA8AE, "車"},
      {0xFEFE, 0xDC46, "軨"},
      {0xFEA2, kBig5Space, "GBK DC47, which Big5 lacks"},
  };
  // EXPECT and not ASSERT, so one run reports all entries that differ.
  for (const Named& c : cases)
    EXPECT_EQ(Hex(GbToBig(c.from)), Hex(c.to)) << Hex(c.from) << " " << c.what;
}

// This direction is not the inverse of the other. B56F and BE76 both give B7A2, while GBTOBIG
// gives only B56F for B7A2, so BE76 does not survive a round trip. A changed entry in one table
// therefore does not imply a change in the other.
TEST_F(Tables, NamedBigToGbEntries) {
  const Named cases[] = {
      {0xA140, 0xA1A1, "ideographic space"},
      {0xA440, 0xD2BB, "一"},
      {0xA4A4, 0xD6D0, "中"},
      // Traditional forms that GB2312 has.
      {0xABE1, 0xE1E1, "後"},
      {0xB0AE, 0xC7AC, "乾"},
      {0xA9F3, 0xECB6, "於"},
      {0xC2C7, 0xBDE5, "藉"},
      {0xBC78, 0xE1E7, "徵"},
      {0xB5DB, 0xD6F8, "著"},
      // Simplified counterparts, several codes sharing one entry.
      {0xC059, 0xCDB7, "頭 -> 头"},
      {0xBE76, 0xB7A2, "髮 -> 发"},
      {0xB56F, 0xB7A2, "發 -> 发"},
      {0xB746, 0xB8C9, "幹 -> 干"},
      {0xA47A, 0xB8C9, "干"},
      {0xBB4F, 0xCCA8, "臺 -> 台"},
      {0xA578, 0xCCA8, "台"},
      {0xC4D1, 0xC3E6, "麵 -> 面"},
      {0xADB1, 0xC3E6, "面"},
      {0xC350, 0xCBC9, "鬆 -> 松"},
      {0xAA51, 0xCBC9, "松"},
      {0xB8CC, 0xC0EF, "裡 -> 里"},
      {0xA8BD, 0xC0EF, "里"},
      {0xBB73, 0xD6C6, "製 -> 制"},
      {0xA8EE, 0xD6C6, "制"},
      {0xB74A, 0xBBE3, "彙 -> 汇"},
      {0xB6D7, 0xBBE3, "匯 -> 汇"},
      {0xAB59, 0xCFB5, "係 -> 系"},
      {0xC3B4, 0xCFB5, "繫 -> 系"},
      {0xA874, 0xCFB5, "系"},
      {0xA8C3, 0xB2A2, "並 -> 并"},
      {0xA8D6, 0xB2A2, "併 -> 并"},
      {0xA67D, 0xB2A2, "并"},
      {0xB45F, 0xB8B4, "復 -> 复"},
      {0xBDC6, 0xB8B4, "複 -> 复"},
      {0xCE60, 0xB8B4, "复"},
      {0xC1E9, 0xEFF1, "鍾 -> 锺 (Unihan; OpenCC: 钟 first)"},
      {0xC4C1, 0xD6D3, "鐘 -> 钟"},
      {0xBE6C, 0xE2C5, "餘 -> 馀 (Unihan; OpenCC: 余 first)"},
      {0xC650, 0xBCEF, "鹼 -> 硷"},
      {0xB86C, 0xCCF5, "絛 -> 条"},
      {0xF3CE, 0xF6D3, "鯰 -> 鲇"},
      // OpenCC's candidates where Unihan has none: the first that GB2312 has.
      {0xC5D2, 0xC7A9, "籤 -> 签"},
      {0xAA40, 0xC9FD, "昇 -> 升"},
      {0xA747, 0xB2BC, "佈 -> 布"},
      {0xA6FB, 0xD5BC, "佔 -> 占"},
      {0xACE9, 0xD6BB, "祇 -> 只 (OpenCC: 祇 first)"},
      {0xB857, 0xC0E2, "稜 -> 棱"},
      {0xB943, 0xD3CE, "遊 -> 游"},
      {0xBB60, 0xCBD1, "蒐 -> 搜"},
      {0xB158, 0xC0A5, "崑 -> 昆"},
      {0xB15B, 0xC2D8, "崙 -> 仑"},
      {0xC251, 0xCFF2, "嚮 -> 向"},
      {0xBA62, 0xB8DC, "槓 -> 杠"},
      {0xB055, 0xCDD0, "託 -> 托"},
      {0xC667, 0xD4DE, "讚 -> 赞"},
      {0xC676, 0xD1DE, "豔 -> 艳"},
      {0xC1E5, 0xC1B6, "鍊 -> 炼 (OpenCC: 炼 before 链)"},
      // Rules over the sources.
      {0xB564, 0xCBD5, "甦 -> 苏 (Unihan: 稣)"},
      {0xAFA5, 0xC5DA, "砲 -> 炮"},
      {0xABBF, 0xD6B6, "姪 -> 侄"},
      // Fillers, 兀 twice, and 蹧.
      {0xC269, kGbSpace, "檯"},
      {0xC141, kGbSpace, "瞭"},
      {0xBD5C, kGbSpace, "穀"},
      {0xF558, kGbSpace, "饋"},
      {0xA461, 0xD8A3, "兀"},
      {0xC94A, kGbSpace, "兀, second code"},
      {0xF0FE, 0xA1FE, "蹧 -> 〓"},
      // Symbols.
      {0xA157, 0xA6F2, "︱"},
      {0xA15F, 0xA6E0, "︵"},
      {0xA15B, 0xA6F5, "︴"},
      {0xA14D, kGbSpace, "﹐"},
      {0xA14E, kGbSpace, "﹑"},
      {0xA14F, kGbSpace, "﹒"},
      {0xA151, kGbSpace, "﹔, like the other small forms"},
      {0xA152, kGbSpace, "﹕"},
      {0xA154, kGbSpace, "﹗"},
      {0xA1F8, kGbSpace, "↖"},
      {0xA1FB, kGbSpace, "↘"},
      {0xA250, kGbSpace, "㎜"},
      {0xA252, kGbSpace, "㎞"},
      {0xA263, kGbSpace, "▂"},
      {0xA269, kGbSpace, "█"},
      {0xA2C3, kGbSpace, "〡"},
      {0xA2CB, kGbSpace, "〩"},
      {0xA3BB, kGbSpace, "˙"},
      {0xA3BD, kGbSpace, "ˊ"},
      {0xA3BF, kGbSpace, "ˋ"},
      {0xA1C3, kGbSpace, "￣"},
      {0xA1FE, kGbSpace, "／"},
      {0xA240, kGbSpace, "＼"},
      // Extension area.
      {0xC6D8, 0xA4D4, "ぴ"},
      {0xC7F3, 0xA2C5, "⑴"},
      {0xC8D2, kGbSpace, "№'s code"},
      {0xC842, kGbSpace, "Н's code"},
      // Identity columns.
      {0xA180, 0xA180, "identity"},
      {0xFE7F, 0xFE7F, "identity"},
      {0xFA40, kGbSpace, "user area"},
  };
  for (const Named& c : cases)
    EXPECT_EQ(Hex(BigToGb(c.from)), Hex(c.to)) << Hex(c.from) << " " << c.what;
}

// The two lists are checked separately because symbols need not map back to where they came from:
// A1AB goes to A1E3, but A1E3 goes to A3FE.
TEST_F(Tables, SymbolEntries) {
  const Named gb_to_big[] = {
      {0xA1A4, 0xA145, "·"},  {0xA1AA, 0xA158, "—"},  {0xA1AB, 0xA1E3, "～"},
      {0xA1AC, 0xA1FC, "‖"},  {0xA1C3, 0xA14A, "∶"},  {0xA1C6, 0xA355, "∑"},
      {0xA1C7, 0xA353, "∏"},  {0xA1D1, 0xA1F3, "⊙"},  {0xA1DC, 0xA1D8, "≤"},
      {0xA1DD, 0xA1D9, "≥"},  {0xA1E5, 0xA1B2, "″"},  {0xA1E9, 0xA246, "￠"},
      {0xA1EA, 0xA247, "￡"}, {0xA1FE, 0xF9FE, "〓"}, {0xA3A2, 0xA1A8, "＂"},
      {0xA3A4, 0xA244, "￥"}, {0xA3A7, 0xA1A6, "＇"}, {0xA3AF, 0xA241, "／"},
      {0xA3DB, 0xA165, "［"}, {0xA3DC, 0xA242, "＼"}, {0xA3DD, 0xA166, "］"},
      {0xA3DE, 0xA173, "＾"}, {0xA3E0, 0xA1A5, "｀"},
  };
  for (const Named& c : gb_to_big)
    EXPECT_EQ(Hex(GbToBig(c.from)), Hex(c.to)) << Hex(c.from) << " " << c.what;
  const Named big_to_gb[] = {
      {0xA145, 0xA1A4, "‧"},  {0xA14A, 0xA1CB, "︰"}, {0xA14C, 0xA1A7, "‥"},
      {0xA150, 0xA1A4, "·"},  {0xA155, 0xA9A6, "｜"}, {0xA158, 0xA1AA, "—"},
      {0xA1AA, 0xA1A8, "〞"}, {0xA1AB, 0xA3E0, "‵"},  {0xA1D8, 0xA1DC, "≦"},
      {0xA1D9, 0xA1DD, "≧"},  {0xA1DC, 0xA1D6, "≒"},  {0xA1E3, 0xA3FE, "～"},
      {0xA1F2, 0xA3AB, "⊕"},  {0xA1F3, 0xA1D1, "⊙"},  {0xA241, 0xA3AF, "∕"},
      {0xA242, 0xA3DC, "﹨"}, {0xA244, 0xA3A4, "￥"}, {0xA246, 0xA1E9, "￠"},
      {0xA247, 0xA1EA, "￡"}, {0xA262, 0xA3DF, "▁"},
  };
  for (const Named& c : big_to_gb)
    EXPECT_EQ(Hex(BigToGb(c.from)), Hex(c.to)) << Hex(c.from) << " " << c.what;
}

TEST_F(Tables, ParenthesizedIdeographsBecomeNumerals) {
  // Ordered by value, so that index i belongs to code A2E5 + i: the first gives A440, and the
  // last, A2EE, gives A451. The ten codes share one lead, so plain addition is enough to step
  // through them.
  const Code numerals[] = {0xA440, 0xA447, 0xA454, 0xA57C, 0xA4AD,
                           0xA4BB, 0xA443, 0xA44B, 0xA445, 0xA451};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Hex(GbToBig(0xA2E5 + i)), Hex(numerals[i])) << Hex(0xA2E5 + i);
}

// Row A9 follows U+2500-U+254B: each line gives a group of consecutive codes and the light
// box drawing with the same arms (the dashed lines have none in Big5).
TEST_F(Tables, BoxDrawingsTakeTheLightFormWithTheSameArms) {
  // The codes first to first + count - 1 all expect the same entry. No group crosses the end of a
  // row, so the loop adds i without NextGb.
  struct Group {
    Code first;
    int count;
    Code entry;
  };
  const Group groups[] = {
      {0xA9A4, 2, 0xA277},      // ─ ━
      {0xA9A6, 2, 0xA278},      // │ ┃
      {0xA9A8, 8, kBig5Space},  // ┄ ... ┋
      {0xA9B0, 4, 0xA27A},      // ┌ ┍ ┎ ┏
      {0xA9B4, 4, 0xA27B},      // ┐ ...
      {0xA9B8, 4, 0xA27C},      // └ ...
      {0xA9BC, 4, 0xA27D},      // ┘ ...
      {0xA9C0, 8, 0xA275},      // ├ ...
      {0xA9C8, 8, 0xA274},      // ┤ ...
      {0xA9D0, 8, 0xA273},      // ┬ ...
      {0xA9D8, 8, 0xA272},      // ┴ ...
      {0xA9E0, 16, 0xA271},     // ┼ ... ╋
  };
  int codes = 0;
  for (const Group& g : groups)
    for (int i = 0; i < g.count; ++i, ++codes)
      EXPECT_EQ(Hex(GbToBig(g.first + i)), Hex(g.entry)) << Hex(g.first + i);
  // Guards the list itself: the counts must add up to the 76 codes from A9A4 to A9EF, so a group
  // left out or cut short fails here even if the entries that were tested are right.
  EXPECT_EQ(codes, 0xA9EF - 0xA9A4 + 1);
}

// The runs of the extension area: GBTOBIG maps each GB2312 run onto its Big5 run, BIGTOGB
// maps it back.
TEST_F(Tables, ExtensionAreaRunsBothWays) {
  // Start codes and length of a stretch in which both sides advance together, each by the stepping
  // rule of its own code.
  struct Run {
    Code gb;
    int count;
    Code big5;
  };
  // On the Big5 side the runs join without a gap from C6A4 to C7FC. The GB codes around them that
  // also lead into this area are one-way: A7A1 gives C7F3, but C7F3 belongs to the last run and
  // gives A2C5.
  const Run runs[] = {
      {0xA1A9, 1, 0xC6A4},  {0xA4A1, 83, 0xC6A5}, {0xA5A1, 86, 0xC6F8}, {0xA7A5, 10, 0xC7B1},
      {0xA7B5, 13, 0xC7BB}, {0xA7D1, 33, 0xC7C8}, {0xA2D9, 10, 0xC7E9}, {0xA2C5, 10, 0xC7F3},
  };
  for (const Run& r : runs) {
    Code gb = r.gb, big5 = r.big5;
    // The two codes need separate steppers because their rows end at different places. In the run
    // from A5A1, the Big5 side passes from C6FE to C740 after seven codes while the GB side stays
    // in row A5.
    for (int i = 0; i < r.count; ++i, gb = NextGb(gb), big5 = NextBig5(big5)) {
      EXPECT_EQ(Hex(GbToBig(gb)), Hex(big5)) << Hex(gb);
      EXPECT_EQ(Hex(BigToGb(big5)), Hex(gb)) << Hex(big5);
    }
  }
  // C6F7 is the last code of the 83 that start at C6A5, so this shows that the next run, from
  // C6F8, follows directly.
  EXPECT_EQ(Hex(NextBig5(0xC6F7)), "C6F8");
  // Everything else of the extension area is filler in BIGTOGB.
  for (Code c : {0xC6A1, 0xC6A2, 0xC6A3, 0xC7FD, 0xC7FE}) EXPECT_EQ(BigToGb(c), kGbSpace);
  // Covers the whole row C8. The step from C8FE gives exactly C940, which is what lets the loop
  // end on an inequality.
  for (Code c = 0xC840; c != 0xC940; c = NextBig5(c)) EXPECT_EQ(BigToGb(c), kGbSpace) << Hex(c);
}

TEST_F(Tables, LeadsAAToAFReadTheRowsOfB0ToB5) {
  // Adding 600 raises the lead by six and leaves the trail alone: AAA1 is compared with B0A1, and
  // AFFE with B5FE.
  for (Code c = 0xAAA1; c <= 0xAFFE; c = NextGb(c))
    EXPECT_EQ(GbToBig(c), GbToBig(c + 0x600)) << Hex(c);
}

TEST_F(Tables, UserAreaRowsFollowBig5Order) {
  Code big5 = 0xFA40;
  int n = 0;
  // Stops before row FE, whose entries do not follow this order. Big5 rows hold 157 codes against
  // 94 here, so the two sides change lead at different times, and the last pair is FDFE with FC7D.
  for (Code gb = 0xFAA1; gb != 0xFEA1; gb = NextGb(gb), big5 = NextBig5(big5), ++n)
    EXPECT_EQ(Hex(GbToBig(gb)), Hex(big5)) << Hex(gb);
  // Four rows of 94 codes; the count shows that the loop really went through all of them.
  EXPECT_EQ(n, 376);
}

TEST_F(Tables, FillerRanges) {
  // Both ends are included. The loops step by the rule of the code concerned, so trails that it
  // does not use are left out.
  struct Range {
    Code first, last;
  };
  for (Range r : {Range{0xF8A1, 0xF9FE}, Range{0xD7FA, 0xD7FE}})
    for (Code c = r.first; c <= r.last; c = NextGb(c)) EXPECT_EQ(GbToBig(c), kBig5Space) << Hex(c);
  int n = 0;
  // The last range is one-way: GBTOBIG sends its user area to codes from FA40 on, but BIGTOGB
  // gives the filler for them.
  for (Range r : {Range{0xA3C0, 0xA3FE}, Range{0xF9D6, 0xF9FE}, Range{0xFA40, 0xFEFE}})
    for (Code c = r.first; c <= r.last; c = NextBig5(c), ++n)
      EXPECT_EQ(BigToGb(c), kGbSpace) << Hex(c);
  // 63 codes in row A3, 41 in row F9, and five full rows of 157. Only the Big5 loop counts.
  EXPECT_EQ(n, 63 + 41 + 785);
}

// The trails 7F-A0 lie between the two Big5 trail ranges, so NextBig5 passes over them and the
// other sweeps do not see these columns. Here the entry is the code itself, for 94 leads times 34
// trails.
TEST_F(Tables, IdentityColumnsOfBigToGb) {
  int n = 0;
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x7F; trail <= 0xA0; ++trail, ++n) {
      const Code code = static_cast<Code>(lead << 8 | trail);
      EXPECT_EQ(BigToGb(code), code) << Hex(code);
    }
  EXPECT_EQ(n, 3196);
}

TEST_F(Tables, EntryBytesStayWithinBounds) {
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      // Looks up the full square of 94 by 94 codes, including the leads without rows of their own,
      // so the lower bounds hold for whatever the lookup does with those as well.
      const Entry e = LookupGbToBig(gb_, lead, trail);
      EXPECT_GE(e.first, 0xA1) << Hex(lead << 8 | trail);
      EXPECT_GE(e.second, 0x40) << Hex(lead << 8 | trail);
    }
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const Entry e = LookupBigToGb(big_, lead, trail);
      // Identity entries repeat their trail as the second byte, which can be as low as 7F: A180
      // gives A1, 80. They would fail the bound A1 that holds for the other entries, so they get
      // the looser one.
      const bool identity = trail >= 0x7F && trail <= 0xA0;
      EXPECT_GE(e.first, 0xA1) << Hex(lead << 8 | trail);
      EXPECT_GE(e.second, identity ? 0x40 : 0xA1) << Hex(lead << 8 | trail);
    }
}

// The superset tables of --gbk take every entry of the plain tables' GB2312 rows and every
// Big5 entry that is not the filler; no Big5 hanzi is the filler there; and the names and
// extensions that only the superset codes have convert.
TEST_F(Tables, SupersetTablesExtendThePlainOnes) {
  const BlockBytes gbk = EmbeddedBlock("GBKTOBIG");
  const BlockBytes big = EmbeddedBlock("BIGTOGBK");
  ASSERT_EQ(gbk.size, kSupersetSize);
  ASSERT_EQ(big.size, kSupersetSize);
  // SupersetOffset gives the position of the entry's first byte, and the second follows it. Both
  // superset tables share this layout and size, so one helper serves both; it relies on the size
  // checks above.
  const auto entry = [](const BlockBytes& b, Code code) {
    const std::uint8_t* p = b.data + SupersetOffset(code >> 8, code & 0xFF);
    return static_cast<Code>(p[0] << 8 | p[1]);
  };
  // ASSERT ends the test at the first difference, since a shifted table would otherwise report
  // thousands of them.
  for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
    if (lead >= 0xAA && lead <= 0xAF) continue;  // GBTOBIG reads them from other rows
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      const auto code = static_cast<Code>(lead << 8 | trail);
      ASSERT_EQ(entry(gbk, code), GbToBig(code)) << Hex(code);
    }
  }
  int hanziKept = 0;
  // Ends at F9FE, the step after it being FA40, so neither the user area nor the identity columns
  // are compared with the superset table.
  for (Code code = 0xA140; code <= 0xF9FE; code = NextBig5(code)) {
    // A140 is named separately because its A1A1 is a real mapping and not the filler. Without the
    // exception the ideographic space would go unchecked.
    if (BigToGb(code) != kGbSpace || code == kBig5Space) {
      ASSERT_EQ(entry(big, code), BigToGb(code)) << Hex(code);
    } else if (code >= 0xA440 && code <= 0xF9D5 && (code < 0xC6A1 || code > 0xC8FE)) {
      // C269, for example, is filler in BIGTOGB and must be something else here. Filler entries
      // outside the hanzi ranges, such as symbols and the extension area, reach neither branch and
      // are not checked.
      EXPECT_NE(entry(big, code), kGbSpace) << Hex(code);  // a hanzi that GBK has
      ++hanziKept;
    }
  }
  // Keeps the check above from passing without having tested anything. The counter goes up whether
  // or not the expectation held, so it tells how many codes were examined, not how many converted.
  EXPECT_GT(hanziKept, 1000);
  // The table is held by reference, which works because gbk and big live until the end of the
  // test. Each row carries its own table, so both directions share one loop.
  const struct {
    const BlockBytes& table;
    Code from;
    Code to;
    const char* what;
  } named[] = {
      {gbk, 0xE946, 0xC2E8, "镕, a GBK hanzi, to its traditional form 鎔"},
      {gbk, 0x88D2, 0xA95B, "堃 to its variant 坤"},
      {gbk, 0xF377, 0xC5E9, "體 inside GBK, a trail byte below 0xA1, to the same character"},
      {gbk, 0xB39E, 0xF9D6, "碁 to code page 950's extension"},
      {big, 0xF9D6, 0xB39E, "碁 of code page 950's extension to GBK"},
      {big, 0xF9D7, 0xE450, "銹"},
      {big, 0xF9D8, 0xD159, "裏"},
      {big, 0xA3E1, kGbSpace, "€, a single byte in GBK, to the filler"},
  };
  for (const auto& n : named) EXPECT_EQ(Hex(entry(n.table, n.from)), Hex(n.to)) << n.what;
}

}  // namespace
}  // namespace gbbig
