// The code detector: everyday phrases in each code, the cases with no double-byte characters,
// evidence from code ranges, the answers of IdentifyCode (UTF-8, ASCII, data of no code), and
// feeding in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conversion/detect.h"

namespace gbbig {
namespace {

Code Detect(const std::string& s) {
  return DetectCode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

const char* Name(Code g) { return g == Code::Big5 ? "Big5" : "GB2312"; }

struct Phrase {
  const char* text;  // the phrase in Unicode, for the failure message
  std::string bytes;
  Code code;
};

// Everyday phrases in GB2312 and in Big5.  The Big5 ones in the second group have only trail
// bytes of 0xA1 and above, so that every pair is also a GB2312 code: only how common the
// characters are tells them apart.
const std::vector<Phrase>& Phrases() {
  static const std::vector<Phrase> phrases = {
      {"中华人民共和国", "\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1\xB9\xB2\xBA\xCD\xB9\xFA", Code::Gb2312},
      {"我们今天去学校", "\xCE\xD2\xC3\xC7\xBD\xF1\xCC\xEC\xC8\xA5\xD1\xA7\xD0\xA3", Code::Gb2312},
      {"他说：“明天会下雨。”",
       "\xCB\xFB\xCB\xB5\xA3\xBA\xA1\xB0\xC3\xF7\xCC\xEC\xBB\xE1\xCF\xC2\xD3\xEA\xA1\xA3\xA1\xB1",
       Code::Gb2312},
      {"这本书很好看", "\xD5\xE2\xB1\xBE\xCA\xE9\xBA\xDC\xBA\xC3\xBF\xB4", Code::Gb2312},
      {"请打开 readme.txt 文件", "\xC7\xEB\xB4\xF2\xBF\xAA readme.txt \xCE\xC4\xBC\xFE",
       Code::Gb2312},
      {"电脑", "\xB5\xE7\xC4\xD4", Code::Gb2312},
      {"你好", "\xC4\xE3\xBA\xC3", Code::Gb2312},
      {"天气", "\xCC\xEC\xC6\xF8", Code::Gb2312},
      {"我們今天去學校", "\xA7\xDA\xAD\xCC\xA4\xB5\xA4\xD1\xA5\x68\xBE\xC7\xAE\xD5", Code::Big5},
      {"他說：「明天會下雨。」",
       "\xA5\x4C\xBB\xA1\xA1\x47\xA1\x75\xA9\xFA\xA4\xD1\xB7\x7C\xA4\x55\xAB\x42\xA1\x43\xA1\x76",
       Code::Big5},
      {"請打開 readme.txt 檔案", "\xBD\xD0\xA5\xB4\xB6\x7D readme.txt \xC0\xC9\xAE\xD7",
       Code::Big5},
      {"電腦", "\xB9\x71\xB8\xA3", Code::Big5},
      // Trail bytes of 0xA1 and above only.
      {"中華民國", "\xA4\xA4\xB5\xD8\xA5\xC1\xB0\xEA", Code::Big5},
      {"天氣", "\xA4\xD1\xAE\xF0", Code::Big5},
      {"學生", "\xBE\xC7\xA5\xCD", Code::Big5},
  };
  return phrases;
}

TEST(DetectCode, NamesTheCodeOfEverydayPhrases) {
  for (const Phrase& p : Phrases()) {
    EXPECT_EQ(Name(Detect(p.bytes)), std::string(Name(p.code))) << p.text;
  }
}

TEST(DetectCode, TextWithoutDoubleByteCharactersIsGb2312) {
  EXPECT_EQ(DetectCode(nullptr, 0), Code::Gb2312);
  EXPECT_EQ(Detect(std::string("Hello, world.\r\n\tx = 1; // @~\x7F")), Code::Gb2312);
  EXPECT_EQ(Detect(std::string("\0\0\0", 3)), Code::Gb2312);
  // A lone lead byte at the end is a single byte in both codes.
  EXPECT_EQ(Detect("abc\xA4"), Code::Gb2312);
  // A lead byte before a byte below 0x40 pairs in neither code.
  EXPECT_EQ(Detect("\xA4\x31\xA4\x0D\x0A"), Code::Gb2312);
}

TEST(DetectCode, CodeRangesDecide) {
  // Big5 trail bytes 0x40..0x7E do not exist in GB2312, whatever the rest of the text:
  // 一 (A4 40) after the GB2312 reading of 电脑.
  EXPECT_EQ(Detect("\xA4\x40"), Code::Big5);
  EXPECT_EQ(Detect("\xB5\xE7\xC4\xD4 \xA4\x40"), Code::Big5);
  // Lead bytes 0xAA..0xAF are empty rows of GB2312: Big5 的 (AA BA).
  EXPECT_EQ(Detect("\xAA\xBA"), Code::Big5);
  // A3 DA is the full-width Ｚ in GB2312 and no character of Big5.
  EXPECT_EQ(Detect("\xA3\xDA"), Code::Gb2312);
}

CodeAnswer Identify(const std::string& s) {
  return IdentifyCode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// This test program itself: an ELF file.
std::string ProgramBytes() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// これは日本語の文章です。ひらがなとカタカナを含みます。 in EUC-JP.
constexpr const char* kEucJpSentence =
    "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBE\xCF\xA4\xC7\xA4\xB9"
    "\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xC8\xA5\xAB\xA5\xBF\xA5\xAB\xA5\xCA\xA4\xF2"
    "\xB4\xDE\xA4\xDF\xA4\xDE\xA4\xB9\xA1\xA3";

// 이것은 한국어 문장입니다. 한글로 쓴 글은 중국어가 아닙니다. in EUC-KR.
constexpr const char* kEucKrSentence =
    "\xC0\xCC\xB0\xCD\xC0\xBA \xC7\xD1\xB1\xB9\xBE\xEE \xB9\xAE\xC0\xE5\xC0\xD4\xB4\xCF\xB4\xD9. "
    "\xC7\xD1\xB1\xDB\xB7\xCE \xBE\xB4 \xB1\xDB\xC0\xBA \xC1\xDF\xB1\xB9\xBE\xEE\xB0\xA1 "
    "\xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9.";

// The Cyrillic letters of JIS X 0208 (А..я, rows 0xA7A1..0xA7C1 and 0xA7D1..0xA7F1) in EUC-JP,
// then キリル文字の表.
std::string CyrillicTable() {
  std::string s;
  for (int first : {0xA1, 0xD1})
    for (int trail = first; trail <= first + 0x20; ++trail) s += {'\xA7', static_cast<char>(trail)};
  return s + "\xA5\xAD\xA5\xEA\xA5\xEB\xCA\xB8\xBB\xFA\xA4\xCE\xC9\xBD";
}

struct Identified {
  const char* what;
  std::string bytes;
  CodeAnswer answer;
};

const std::vector<Identified>& IdentifiedCases() {
  static const std::vector<Identified> cases = [] {
    std::vector<Identified> c = {
        {"empty", "", CodeAnswer::Ascii},
        {"ASCII text", "Hello, world.\r\n\tx = 1; // @~\x7F\f\x1B[0m\x1A", CodeAnswer::Ascii},
        {"no byte above 0x7F, even with NUL", std::string("\0\x01\0", 3), CodeAnswer::Ascii},
        {"UTF-8 中华人民共和国，你好。",
         "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1\xE5\x92\x8C\xE5\x9B"
         "\xBD\xEF\xBC\x8C\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82",
         CodeAnswer::Utf8},
        {"UTF-8 電腦", "\xE9\x9B\xBB\xE8\x85\xA6", CodeAnswer::Utf8},
        {"UTF-8 中 after a byte order mark", "\xEF\xBB\xBF\xE4\xB8\xAD\n", CodeAnswer::Utf8},
        {"UTF-8 café", "caf\xC3\xA9", CodeAnswer::Utf8},
        {"UTF-8 Привет", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", CodeAnswer::Utf8},
        {"UTF-8 emoji", "ok \xF0\x9F\x98\x80", CodeAnswer::Utf8},
        // GB2312 and Big5 codes that are also well-formed UTF-8: the hanzi are likelier.
        {"GB2312 楼 (UTF-8 ¥)", "\xC2\xA5", CodeAnswer::Gb2312},
        {"GB2312 一些 (UTF-8 һЩ)", "\xD2\xBB\xD0\xA9", CodeAnswer::Gb2312},
        {"GB2312 同时", "\xCD\xAC\xCA\xB1", CodeAnswer::Gb2312},
        {"Big5 聽覺 (UTF-8 ťı)", "\xC5\xA5\xC4\xB1", CodeAnswer::Big5},
        {"Big5 職", "\xC2\xBE", CodeAnswer::Big5},
        // Short words, and a stray byte among enough characters.
        {"GB2312 你好", "\xC4\xE3\xBA\xC3", CodeAnswer::Gb2312},
        {"Big5 一", "\xA4\x40", CodeAnswer::Big5},
        {"GB2312 with one stray byte",
         "\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1\xB9\xB2\xBA\xCD\xB9\xFA\xCE\xD2\x80",
         CodeAnswer::Gb2312},
        // Japanese and Korean: kana and hangul where Chinese text has hanzi, never GB2312 or
        // Big5.  These three would be Big5, GB2312 and unknown by the Chinese readings alone.
        {"EUC-JP これは日本語の文章です。ひらがなとカタカナを含みます。", kEucJpSentence,
         CodeAnswer::EucJp},
        {"EUC-KR 이것은 한국어 문장입니다. 한글로 쓴 글은 중국어가 아닙니다.", kEucKrSentence,
         CodeAnswer::EucKr},
        {"Shift_JIS これは日本語の文章です。ひらがなとカタカナを含みます。",
         "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96{\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\x81"
         "B\x82\xD0\x82\xE7\x82\xAA\x82\xC8\x82\xC6\x83J\x83^\x83J\x83i\x82\xF0\x8A\xDC\x82\xDD\x82"
         "\xDC\x82\xB7\x81"
         "B",
         CodeAnswer::Unknown},
        // A table of Cyrillic letters in EUC-JP reads as common hanzi of Big5, but Big5 text of
        // so many pairs has trail bytes below 0xA1.
        {"EUC-JP АБВ...эюя キリル文字の表", CyrillicTable(), CodeAnswer::EucJp},
        // Kana within Chinese text, and Japanese or Korean too short to be sure of.
        {"GB2312 日本的动画片（アニメ）在中国也很受欢迎。",
         "\xC8\xD5\xB1\xBE\xB5\xC4\xB6\xAF\xBB\xAD\xC6\xAC\xA3\xA8\xA5\xA2\xA5\xCB\xA5\xE1\xA3\xA9"
         "\xD4\xDA\xD6\xD0\xB9\xFA\xD2\xB2\xBA\xDC\xCA\xDC\xBB\xB6\xD3\xAD\xA1\xA3",
         CodeAnswer::Gb2312},
        {"EUC-KR 이것은 한국어", "\xC0\xCC\xB0\xCD\xC0\xBA \xC7\xD1\xB1\xB9\xBE\xEE",
         CodeAnswer::Gb2312},
        // GB2312 with pairs that only GBK has (lead 0x86, trail 0x46): the walk reads them
        // as strays and pairs out of step, yet most of the text is common hanzi.  Shift_JIS,
        // above, whose leads 0x81..0x9F are GBK's too, stays unknown.
        {"GBK 朱镕基和王喆在堃城。",
         "\xD6\xEC\xE9\x46\xBB\xF9\xBA\xCD\xCD\xF5\x86\xB4\xD4\xDA\x88\xD2\xB3\xC7\xA1\xA3",
         CodeAnswer::Gbk},
        {"GBK 他叫王喆。", "\xCB\xFB\xBD\xD0\xCD\xF5\x86\xB4\xA1\xA3", CodeAnswer::Gbk},
        // GBK whose GB2312 reading is plausible (one bad pair, 0xE9 0x46, among many hanzi),
        // and code page 950 with its extensions (碁 0xF9D6, 銹 0xF9D7, € 0xA3E1) and trail
        // bytes below 0xA1, which the GBK reading reads as hanzi of GBK/4 and user-defined cells.
        {"GBK 今天我们在北京见到了朱镕基总理。",
         "\xBD\xF1\xCC\xEC\xCE\xD2\xC3\xC7\xD4\xDA\xB1\xB1\xBE\xA9\xBC\xFB\xB5\xBD\xC1\xCB\xD6"
         "\xEC\xE9\x46\xBB\xF9\xD7\xDC\xC0\xED\xA1\xA3",
         CodeAnswer::Gbk},
        {"code page 950 這是碁與銹的說明，價格€五元。",
         "\xB3\x6F\xAC\x4F\xF9\xD6\xBB\x50\xF9\xD7\xAA\xBA\xBB\xA1\xA9\xFA\xA1\x41\xBB\xF9\xAE"
         "\xE6\xA3\xE1\xA4\xAD\xA4\xB8\xA1\x43",
         CodeAnswer::Big5},
        // No reading fits.
        {"Latin-1 café", "caf\xE9", CodeAnswer::Unknown},
        {"a lone lead byte", "abc\xA4", CodeAnswer::Unknown},
        {"leads before low bytes", "\xA4\x31\xA4\x0D\x0A", CodeAnswer::Unknown},
        {"UTF-8 surrogate", "\xED\xA0\x80", CodeAnswer::Unknown},
        {"GB2312 among binary controls", std::string("\xC4\xE3\x01\x02\x03", 5),
         CodeAnswer::Unknown},
        {"random bytes", RandomBytes(4096), CodeAnswer::Unknown},
        {"random bytes, short", RandomBytes(64), CodeAnswer::Unknown},
    };
    const std::string program = ProgramBytes();
    c.push_back({"ELF program", program, CodeAnswer::Unknown});
    c.push_back({"ELF program, first 4096 bytes", program.substr(0, 4096), CodeAnswer::Unknown});
    return c;
  }();
  return cases;
}

TEST(IdentifyCode, NamesTheCodeOrNone) {
  ASSERT_GT(ProgramBytes().size(), 4096u);
  for (const Identified& c : IdentifiedCases()) {
    EXPECT_STREQ(CodeAnswerName(Identify(c.bytes)), CodeAnswerName(c.answer)) << c.what;
  }
  EXPECT_EQ(IdentifyCode(nullptr, 0), CodeAnswer::Ascii);
}

TEST(IdentifyCode, AgreesWithDetectCodeOnGb2312AndBig5Text) {
  for (const Phrase& p : Phrases()) {
    const CodeAnswer want = AnswerOf(p.code);
    EXPECT_EQ(Identify(p.bytes), want) << p.text;
  }
}

TEST(CodeDetector, PiecesOfEverySizeGiveTheWholeResult) {
  std::vector<std::string> texts;
  for (const Phrase& p : Phrases()) texts.push_back("x " + p.bytes + "\r\n");
  texts.push_back("ab\xA4\x40");            // a Big5 low trail after a split
  texts.push_back("\xB0\xA1\xB0");          // lone last lead
  texts.push_back("\xA1\xA1\xA1\xA4\x40");  // three leads in a row, then a pair
  // A piece that ends on 0xFF, a lead byte of the plain walk and a single byte of GBK's.
  texts.push_back("\xC8\xCB\xC3\xF1\xFF\xC8\xCB\xC3\xF1\x32\xB8\xDD\xA1\xDC\xDC\xDC\xDC|");
  for (const Identified& c : IdentifiedCases())
    if (c.bytes.size() <= 64) texts.push_back(c.bytes);
  texts.push_back(
      "Gr\xC3\xB6\xC3\x9F"
      "e caf\xC3\xA9 na\xC3\xAF"
      "ve");                                    // letters across splits
  texts.push_back("\xF0\x9F\x98\xE4\xB8\xAD");  // a sequence cut short by another
  for (const std::string& text : texts) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const Code whole = DetectCode(bytes, text.size());
    const CodeAnswer answer = IdentifyCode(bytes, text.size());
    for (std::size_t size = 1; size <= text.size(); ++size) {
      CodeDetector detector;
      for (std::size_t i = 0; i < text.size(); i += size) {
        detector.Feed(bytes + i, std::min(size, text.size() - i));
        detector.Feed(bytes + i, 0);  // an empty piece changes nothing
      }
      EXPECT_EQ(detector.Result(), whole) << "piece size " << size << " of " << text.size();
      EXPECT_EQ(detector.Answer(), answer) << "piece size " << size << " of " << text.size();
    }
  }
  // The low trail split from its lead still counts: the split pair alone says Big5.
  CodeDetector split;
  split.Feed(reinterpret_cast<const std::uint8_t*>("\xA4"), 1);
  EXPECT_EQ(split.Result(), Code::Gb2312);
  split.Feed(reinterpret_cast<const std::uint8_t*>("\x40"), 1);
  EXPECT_EQ(split.Result(), Code::Big5);
}

// The fast readings against the plain one, the reference: bytes of every kind of unit placed at
// and around the edges of the 64-byte windows, in texts of each kind, fed whole and in pieces;
// after every piece the counts must be the same.
TEST(CodeDetector, FastReadingsCountAsThePlainOne) {
  const std::vector<std::string> fragments = {
      "\xA4",  // a lone lead byte
      "\xA4\x40", "\xB0\xA1", "\xA1\xA1\xA1", "\xA1\xFF", "\xFF\xFF", "\x80", "\xA0\xA1\x40",
      // UTF-8: Latin letters after a letter and not, a C1 control, the limits of the ranges
      // that the windows count at once, the first continuation byte's limits, each length
      "e\xC3\xA9", " \xC3\xA9", "\xC3\xB6\xC3\x9F", "\xC2\x80", "\xC2\xA5", "\xE4\xB7\xBF",
      "\xE4\xB8\x80", "\xE9\xBF\xBF", "\xEA\xB0\x80", "\xE3\x80\x82", "\xEF\xBC\x8C",
      "\xEF\xBB\xBF", "\xE2\x80\x9C", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80",
      // ill-formed UTF-8
      "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC0\x80",
      "\xC1\xBF", "\xF5\x80\x80\x80", "\xE4\xB8", "\xBF", "\xE4\xB8\xE4\xB8\xAD",
      // control bytes and the text bytes among them
      std::string("\0\x01", 2), "\x08\x09\x0D\x0E\x19\x1A\x1B\x1C\x1F\x20"};
  const auto repeat = [](const std::string& unit) {
    std::string s;
    while (s.size() < 400) s += unit;
    return s;
  };
  const std::vector<std::string> texts = {
      repeat("The quick brown fox jumps over the lazy dog.\n"),
      repeat(Phrases()[2].bytes),                           // GB2312 with punctuation
      repeat(Phrases()[9].bytes),                           // Big5 with low trail bytes
      repeat(IdentifiedCases()[3].bytes + "caf\xC3\xA9 "),  // UTF-8
      repeat(kEucJpSentence),
      repeat(std::string(kEucKrSentence) + " "),  // words between spaces: windows of mixed units
      RandomBytes(400),
  };
  const std::size_t pieceSizes[] = {0, 5, 64, 130};  // 0: whole
  for (const std::string& text : texts) {
    for (const std::string& fragment : fragments) {
      for (const std::size_t at : {0, 1, 2, 3, 60, 61, 62, 63, 64, 65, 66, 127, 128, 129}) {
        const std::string s = text.substr(0, at) + fragment + text.substr(at, 250);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
        for (const std::size_t size : pieceSizes) {
          CodeDetector plain(detail::DetectWalk::Plain);
          CodeDetector fast(detail::DetectWalk::Fast);
          CodeDetector swar(detail::DetectWalk::Swar);
          const std::size_t step = size == 0 ? s.size() : size;
          for (std::size_t i = 0; i < s.size(); i += step) {
            const std::size_t len = std::min(step, s.size() - i);
            for (CodeDetector* d : {&plain, &fast, &swar}) d->Feed(bytes + i, len);
            ASSERT_TRUE(fast.SameCounts(plain) && swar.SameCounts(plain))
                << "fragment at " << at << " of " << s.size() << ", pieces of " << size
                << ", after " << i + len;
          }
          ASSERT_EQ(fast.Answer(), plain.Answer());
          ASSERT_EQ(fast.Result(), plain.Result());
        }
        CodeDetector whole(detail::DetectWalk::Plain);
        whole.Feed(bytes, s.size());
        ASSERT_EQ(DetectCode(bytes, s.size()), whole.Result());
      }
    }
  }
}

}  // namespace
}  // namespace gbbig
