// Breaks made CR LF: whole texts, and texts cut into pieces at every place, a CR LF pair split
// between two pieces included.
#include <gtest/gtest.h>

#include <string>

#include "conversion/line_breaks.h"

namespace {

std::string Pieces(const std::string& in, std::size_t cut) {
  std::string out(2 * in.size(), '\0');
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  std::size_t m = gbbig::NormalizeLineBreaks(p, cut, o, false);
  m += gbbig::NormalizeLineBreaks(p + cut, in.size() - cut, o + m, cut > 0 && in[cut - 1] == '\r');
  out.resize(m);
  return out;
}

TEST(LineBreaks, EveryBreakBecomesCrLf) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"x\r\ny", "x\r\ny"},
      {"x\ny", "x\r\ny"},
      {"x\ry", "x\r\ny"},
      {"x\n\ry", "x\r\n\r\ny"},
      {"x\r\r\ny", "x\r\n\r\ny"},
      {"\r\n", "\r\n"},
      {"\n\n\r\r", "\r\n\r\n\r\n\r\n"},
      {std::string("a\0b\r", 4), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gbbig::NormalizeLineBreaks(c.in), c.out) << testing::PrintToString(c.in);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut)
      EXPECT_EQ(Pieces(c.in, cut), c.out) << testing::PrintToString(c.in) << " cut " << cut;
  }
}

TEST(LineBreaks, LargeTextsAcrossTheInnerPieces) {
  // The whole-text form works through 64 KiB pieces: put breaks of every kind at their edges.
  for (const std::string brk : {"\r\n", "\r", "\n", "\n\r"}) {
    for (std::size_t before = 65534; before <= 65536; ++before) {
      const std::string in = std::string(before, 'x') + brk + std::string(70000, 'y') + brk;
      std::string expected = std::string(before, 'x') + (brk == "\n\r" ? "\r\n\r\n" : "\r\n") +
                             std::string(70000, 'y') + (brk == "\n\r" ? "\r\n\r\n" : "\r\n");
      EXPECT_EQ(gbbig::NormalizeLineBreaks(in), expected) << before;
    }
  }
}

}  // namespace
