// Reads samples from standard input, each a 4-byte little-endian length and that many bytes, and
// writes two lines to standard output: one letter per sample for DetectCode, G (GB2312) or
// B (Big5), and one for IdentifyCode, G, B, U (UTF-8), A (ASCII), N (unknown), J (EUC-JP) or
// K (EUC-KR).
// tools/eval_detect.py drives it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/detect.h"

int main() {
  std::string out;
  std::string identified;
  std::vector<std::uint8_t> sample;
  for (;;) {
    std::uint8_t head[4];
    if (std::fread(head, 1, 4, stdin) != 4) break;
    const std::uint32_t n =
        head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    sample.resize(n);
    if (n != 0 && std::fread(sample.data(), 1, n, stdin) != n) {
      std::fputs("detect_eval: truncated sample\n", stderr);
      return 1;
    }
    out += gbbig::DetectCode(sample.data(), n) == gbbig::Code::Big5 ? 'B' : 'G';
    identified += "GBUANJKC"[static_cast<int>(gbbig::IdentifyCode(sample.data(), n))];
  }
  out += '\n' + identified + '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
