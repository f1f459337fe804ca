// The line-break rule for text read from a file: a CR LF pair stays, a lone CR and a lone LF
// become CR LF (so LF CR is two breaks, and so is CR CR LF).  Every other byte, 0x00 included,
// is kept as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gbbig {

// Copies in to out with every break made CR LF.  prevCR tells that the byte before in was a CR
// (so a leading LF belongs to that break); the caller carries it from piece to piece.  out
// needs room for 2 * n bytes; returns the number of bytes written.
std::size_t NormalizeLineBreaks(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                bool prevCR);

// The whole of a text at once.
std::string NormalizeLineBreaks(std::string_view bytes);

}  // namespace gbbig
