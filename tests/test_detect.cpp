// The code detector: everyday phrases in each code, the cases with no double-byte characters,
// evidence from code ranges, and feeding in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/detect.h"

namespace gbbig {
namespace {

CodeGuess Detect(const std::string& s) {
  return DetectCode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

const char* Name(CodeGuess g) { return g == CodeGuess::Big5 ? "Big5" : "GB2312"; }

struct Phrase {
  const char* text;  // the phrase in Unicode, for the failure message
  std::string bytes;
  CodeGuess code;
};

// Everyday phrases in GB2312 and in Big5.  The Big5 ones in the second group have only trail
// bytes of 0xA1 and above, so that every pair is also a GB2312 code: only how common the
// characters are tells them apart.
const std::vector<Phrase>& Phrases() {
  static const std::vector<Phrase> phrases = {
      {"中华人民共和国", "\xD6\xD0\xBB\xAA\xC8\xCB\xC3\xF1\xB9\xB2\xBA\xCD\xB9\xFA",
       CodeGuess::Gb2312},
      {"我们今天去学校", "\xCE\xD2\xC3\xC7\xBD\xF1\xCC\xEC\xC8\xA5\xD1\xA7\xD0\xA3",
       CodeGuess::Gb2312},
      {"他说：“明天会下雨。”",
       "\xCB\xFB\xCB\xB5\xA3\xBA\xA1\xB0\xC3\xF7\xCC\xEC\xBB\xE1\xCF\xC2\xD3\xEA\xA1\xA3\xA1\xB1",
       CodeGuess::Gb2312},
      {"这本书很好看", "\xD5\xE2\xB1\xBE\xCA\xE9\xBA\xDC\xBA\xC3\xBF\xB4", CodeGuess::Gb2312},
      {"请打开 readme.txt 文件", "\xC7\xEB\xB4\xF2\xBF\xAA readme.txt \xCE\xC4\xBC\xFE",
       CodeGuess::Gb2312},
      {"电脑", "\xB5\xE7\xC4\xD4", CodeGuess::Gb2312},
      {"你好", "\xC4\xE3\xBA\xC3", CodeGuess::Gb2312},
      {"天气", "\xCC\xEC\xC6\xF8", CodeGuess::Gb2312},
      {"我們今天去學校", "\xA7\xDA\xAD\xCC\xA4\xB5\xA4\xD1\xA5\x68\xBE\xC7\xAE\xD5",
       CodeGuess::Big5},
      {"他說：「明天會下雨。」",
       "\xA5\x4C\xBB\xA1\xA1\x47\xA1\x75\xA9\xFA\xA4\xD1\xB7\x7C\xA4\x55\xAB\x42\xA1\x43\xA1\x76",
       CodeGuess::Big5},
      {"請打開 readme.txt 檔案", "\xBD\xD0\xA5\xB4\xB6\x7D readme.txt \xC0\xC9\xAE\xD7",
       CodeGuess::Big5},
      {"電腦", "\xB9\x71\xB8\xA3", CodeGuess::Big5},
      // Trail bytes of 0xA1 and above only.
      {"中華民國", "\xA4\xA4\xB5\xD8\xA5\xC1\xB0\xEA", CodeGuess::Big5},
      {"天氣", "\xA4\xD1\xAE\xF0", CodeGuess::Big5},
      {"學生", "\xBE\xC7\xA5\xCD", CodeGuess::Big5},
  };
  return phrases;
}

TEST(DetectCode, NamesTheCodeOfEverydayPhrases) {
  for (const Phrase& p : Phrases()) {
    EXPECT_EQ(Name(Detect(p.bytes)), std::string(Name(p.code))) << p.text;
  }
}

TEST(DetectCode, TextWithoutDoubleByteCharactersIsGb2312) {
  EXPECT_EQ(DetectCode(nullptr, 0), CodeGuess::Gb2312);
  EXPECT_EQ(Detect(std::string("Hello, world.\r\n\tx = 1; // @~\x7F")), CodeGuess::Gb2312);
  EXPECT_EQ(Detect(std::string("\0\0\0", 3)), CodeGuess::Gb2312);
  // A lone lead byte at the end is a single byte in both codes.
  EXPECT_EQ(Detect("abc\xA4"), CodeGuess::Gb2312);
  // A lead byte before a byte below 0x40 pairs in neither code.
  EXPECT_EQ(Detect("\xA4\x31\xA4\x0D\x0A"), CodeGuess::Gb2312);
}

TEST(DetectCode, CodeRangesDecide) {
  // Big5 trail bytes 0x40..0x7E do not exist in GB2312, whatever the rest of the text:
  // 一 (A4 40) after the GB2312 reading of 电脑.
  EXPECT_EQ(Detect("\xA4\x40"), CodeGuess::Big5);
  EXPECT_EQ(Detect("\xB5\xE7\xC4\xD4 \xA4\x40"), CodeGuess::Big5);
  // Lead bytes 0xAA..0xAF are empty rows of GB2312: Big5 的 (AA BA).
  EXPECT_EQ(Detect("\xAA\xBA"), CodeGuess::Big5);
  // A3 DA is the full-width Ｚ in GB2312 and no character of Big5.
  EXPECT_EQ(Detect("\xA3\xDA"), CodeGuess::Gb2312);
}

TEST(CodeDetector, PiecesOfEverySizeGiveTheWholeResult) {
  std::vector<std::string> texts;
  for (const Phrase& p : Phrases()) texts.push_back("x " + p.bytes + "\r\n");
  texts.push_back("ab\xA4\x40");            // a Big5 low trail after a split
  texts.push_back("\xB0\xA1\xB0");          // lone last lead
  texts.push_back("\xA1\xA1\xA1\xA4\x40");  // three leads in a row, then a pair
  for (const std::string& text : texts) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const CodeGuess whole = DetectCode(bytes, text.size());
    for (std::size_t size = 1; size <= text.size(); ++size) {
      CodeDetector detector;
      for (std::size_t i = 0; i < text.size(); i += size) {
        detector.Feed(bytes + i, std::min(size, text.size() - i));
        detector.Feed(bytes + i, 0);  // an empty piece changes nothing
      }
      EXPECT_EQ(detector.Result(), whole) << "piece size " << size << " of " << text.size();
    }
  }
  // The low trail split from its lead still counts: the split pair alone says Big5.
  CodeDetector split;
  split.Feed(reinterpret_cast<const std::uint8_t*>("\xA4"), 1);
  EXPECT_EQ(split.Result(), CodeGuess::Gb2312);
  split.Feed(reinterpret_cast<const std::uint8_t*>("\x40"), 1);
  EXPECT_EQ(split.Result(), CodeGuess::Big5);
}

}  // namespace
}  // namespace gbbig
