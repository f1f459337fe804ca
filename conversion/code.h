// The two codes of Chinese text that gbbig converts between: the one type that every layer
// names them by (the directions of conversion, the detector, the memo boxes' view codes).
#pragma once

namespace gbbig {

enum class Code { Gb2312, Big5 };

// The other of the two codes.
constexpr Code OtherCode(Code code) { return code == Code::Gb2312 ? Code::Big5 : Code::Gb2312; }

}  // namespace gbbig
