// The code detector: any bytes, fed in pieces of any size, give the same answers (the view
// guess and the identified code) as fed whole; the fast readings (vector masks where the build
// has them, and 64-bit word masks) hold the same counts as the plain one after every piece; the
// answer is ASCII exactly when no byte is above 0x7F.
//
// The bytes are taken as they come, or (chosen by the seed) each byte picks a piece of text
// from a small set, so that long runs of well-formed UTF-8, GB2312, Big5, EUC-JP and EUC-KR are
// common and the fast readings' windows are reached with every kind of unit at every place.
#include <algorithm>
#include <string_view>
#include <vector>

#include "conversion/detect.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kTokens[] = {
    "a",
    "e ",
    "\n",
    "\r\n",
    "\t",
    "\x01",
    "\x1A",
    "\x7F",
    "\xB0\xA1",
    "\xD6\xD0",
    "\xA4\x40",
    "\xA1\x7E",
    "\xA4",
    "\xFF",
    "\x80",
    "\xA0",
    "\xC3\xA9",
    "\xC2\x80",
    "\xD0\x9F",
    "\xE4\xB8\xAD",
    "\xE4\xB7\xBF",
    "\xE9\xBF\xBF",
    "\xE3\x80\x82",
    "\xEF\xBC\x8C",
    "\xEF\xBB\xBF",
    "\xE2\x80\x9C",
    "\xEA\xB0\x80",
    "\xE0\xA0\x80",
    "\xED\x9F\xBF",
    "\xF0\x9F\x98\x80",
    "\xF4\x8F\xBF\xBF",
    "\xE0\x9F\xBF",
    "\xED\xA0\x80",
    "\xF0\x8F\xBF\xBF",
    "\xF4\x90\x80\x80",
    "\xC0\x80",
    "\xF5\x80",
    "\xE4\xB8",
    "\xBF",
    "\xA1\xA1\xA1",
    // EUC-JP kana and kanji, EUC-KR hangul and hanja, a Cyrillic letter of JIS X 0208, and the
    // empty cells and user rows of both sets.
    "\xA4\xCE",
    "\xA5\xAB",
    "\xC6\xFC",
    "\xC7\xD1",
    "\xCA\xA1",
    "\xA7\xA1",
    "\xC9\xA1",
    "\xAD\xA1",
    "\xF5\xFE",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  std::vector<std::uint8_t> bytes;
  if (steer.Next(2) == 0) {
    bytes.assign(data, data + size);
  } else {
    // Mostly ideographs, with the rest of the set among them.
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t pick = data[i] < 0x80 ? 19 : data[i] % std::size(kTokens);
      bytes.insert(bytes.end(), kTokens[pick].begin(), kTokens[pick].end());
    }
  }
  const std::size_t n = bytes.size();
  const gbbig::Code whole = gbbig::DetectCode(bytes.data(), n);
  const gbbig::CodeAnswer answer = gbbig::IdentifyCode(bytes.data(), n);
  gbbig::CodeDetector plain(gbbig::detail::DetectWalk::Plain);
  gbbig::CodeDetector fast(gbbig::detail::DetectWalk::Fast);
  gbbig::CodeDetector swar(gbbig::detail::DetectWalk::Swar);
  for (std::size_t done = 0; done < n;) {
    // Short pieces, and pieces long enough for many windows.
    std::size_t len = steer.Next(4) == 0 ? 1 + steer.Next(16) : 1 + steer.Next(600);
    if (len > n - done) len = n - done;
    // Each piece in a buffer of its own, so that reading past a piece is caught.
    const std::vector<std::uint8_t> piece(bytes.begin() + done, bytes.begin() + done + len);
    for (gbbig::CodeDetector* d : {&plain, &fast, &swar}) d->Feed(piece.data(), piece.size());
    gbbig::fuzz::Check(fast.SameCounts(plain) && swar.SameCounts(plain));
    done += len;
  }
  gbbig::fuzz::Check(plain.Result() == whole && fast.Result() == whole);
  gbbig::fuzz::Check(plain.Answer() == answer && fast.Answer() == answer);
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
  gbbig::fuzz::Check((answer == gbbig::CodeAnswer::Ascii) == ascii);
  return 0;
}
