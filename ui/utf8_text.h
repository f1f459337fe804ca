// UTF-8 in the window's input side: strict validity (what a paste of plain bytes checks), and
// whether a loaded file is UTF-8 text that the input box takes as characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbbig::ui {

// True when the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.  Empty and ASCII bytes are.
bool ValidUtf8(const std::uint8_t* data, std::size_t n);

// True when a loaded file is UTF-8 text: well-formed, with at least one CJK character of three
// bytes (U+2E80-U+9FFF, U+F900-U+FAFF, U+FF00-U+FFEF).  A leading byte-order mark counts as
// no character.
bool LooksLikeUtf8Text(const std::uint8_t* data, std::size_t n);

// The byte-order mark that a UTF-8 file may begin with.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace gbbig::ui
