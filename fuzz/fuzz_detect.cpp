// The code detector: any bytes, fed in pieces of any size, give the same answers (the view
// guess and the identified code) as fed whole; the answer is ASCII exactly when no byte is above
// 0x7F.
#include <algorithm>
#include <vector>

#include "conversion/detect.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  const std::vector<std::uint8_t> bytes(data, data + size);
  const gbbig::CodeGuess whole = gbbig::DetectCode(bytes.data(), bytes.size());
  const gbbig::CodeAnswer answer = gbbig::IdentifyCode(bytes.data(), bytes.size());
  gbbig::CodeDetector detector;
  for (std::size_t done = 0; done < size;) {
    std::size_t len = 1 + steer.Next(200);
    if (len > size - done) len = size - done;
    // Each piece in a buffer of its own, so that reading past a piece is caught.
    const std::vector<std::uint8_t> piece(bytes.begin() + done, bytes.begin() + done + len);
    detector.Feed(piece.data(), piece.size());
    done += len;
  }
  gbbig::fuzz::Check(detector.Result() == whole);
  gbbig::fuzz::Check(detector.Answer() == answer);
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
  gbbig::fuzz::Check((answer == gbbig::CodeAnswer::Ascii) == ascii);
  return 0;
}
