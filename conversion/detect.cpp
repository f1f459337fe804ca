#include "conversion/detect.h"

namespace gbbig {

// Placeholder until the frequency-based detector lands.
void CodeDetector::Feed(const std::uint8_t*, std::size_t) {}
CodeGuess CodeDetector::Result() const {
  return bigScore_ > gbScore_ ? CodeGuess::Big5 : CodeGuess::Gb2312;
}

CodeGuess DetectCode(const std::uint8_t* data, std::size_t n) {
  CodeDetector detector;
  detector.Feed(data, n);
  return detector.Result();
}

}  // namespace gbbig
