// Guesses whether bytes are GB2312 or Big5 text.  It only picks how a text is shown: it never
// changes a byte or which conversion runs.
//
// The bytes are walked as the line converters walk them (conversion/direction.h): a byte of 0xA1 or
// above that is not the last begins a double-byte character with a trail byte of 0xA1 or above
// (GB2312) or 0x40 or above (Big5).  Each double-byte character is read both ways and costed by how
// common its character is in text of that script (frequency blocks FREQGB and FREQBIG, made by
// tools/gen_freq.py); a pair that is no character of a set costs that reading dearly.  The
// cheaper reading wins; a tie (no double-byte characters at all, such as empty or ASCII input)
// gives GB2312.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbbig {

enum class CodeGuess { Gb2312, Big5 };

// Incremental form: bytes may come in pieces of any size; the result is the same as for the
// bytes fed all at once.
class CodeDetector {
 public:
  void Feed(const std::uint8_t* data, std::size_t n);
  CodeGuess Result() const;

 private:
  // Cost of the GB2312 reading minus the cost of the Big5 reading, in eighths of a bit.
  std::int64_t gbMinusBig_ = 0;
  int pending_ = -1;  // a lead byte left over from the previous piece, or -1
};

CodeGuess DetectCode(const std::uint8_t* data, std::size_t n);

}  // namespace gbbig
