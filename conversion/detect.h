// Guesses whether bytes are GB2312 or Big5 text.  It only picks how a text is shown: it never
// changes a byte or which conversion runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbbig {

enum class CodeGuess { Gb2312, Big5 };

// Incremental form: bytes may come in pieces of any size.
class CodeDetector {
 public:
  void Feed(const std::uint8_t* data, std::size_t n);
  CodeGuess Result() const;

 private:
  double gbScore_ = 0;
  double bigScore_ = 0;
  int pending_ = -1;  // a lead byte left over from the previous piece, or -1
};

CodeGuess DetectCode(const std::uint8_t* data, std::size_t n);

}  // namespace gbbig
