// The view codes of the memo boxes: how a line's bytes show as characters, and how typed
// characters become bytes.  Bytes pair by the conversion core's one pairing rule
// (conversion/direction.h, read as the direction that reads the view code), so a box shows
// what conversion reads.  Every unit, a pair
// or a single byte, shows as exactly one UTF-16 character:
//  - a pair the view code has: its character (code page 936 inside the GB2312 area, code page
//    950 for Big5, from the tables in resources/view_*.bin);
//  - a byte 0x20-0x7E: itself;
//  - a control byte 0x00-0x1F: its control picture U+2400-U+241F, 0x7F: U+2421;
//  - any other pair or byte: U+FFFD.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/direction.h"

namespace gbbig::ui {

// A memo box shows its bytes in, and encodes typed characters into, one of the two codes of
// conversion (Code in conversion/code.h, with OtherCode; conversion/direction.h relates them to
// the directions).

inline constexpr char16_t kUndecodable = u'\uFFFD';

// Bytes of the unit that starts at p, with n >= 1 bytes left in the line: 2 for a pair, else 1.
inline std::size_t UnitLength(Code code, const unsigned char* p, std::size_t n) {
  return gbbig::UnitLength(ReadingDirection(code), p, n);
}

// The character that shows the unit of len bytes at p.
char16_t ShownUnit(Code code, const unsigned char* p, std::size_t len);

// Appends the shown text of a line (bytes without their line break) to out.  With starts
// given, appends the byte offset of every unit in the line (one per appended character).
void DecodeLine(Code code, std::string_view line, QString& out,
                std::vector<std::uint32_t>* starts = nullptr);

// The shown text of bytes that start at a unit boundary, line by line: each CR LF shows as
// "\r\n", every line between as DecodeLine shows it.
QString DecodeText(Code code, std::string_view bytes);

// Appends the bytes of c in the view code; false (and nothing appended) when it has none.
// Characters below U+0080 are their own byte.
bool EncodeChar(Code code, char32_t c, std::string& out);

// The table under EncodeChar: for every character of the Basic Multilingual Plane from U+0080
// its pair in the code, lead byte high; 0 for none.  For walks over many characters.
const std::uint16_t* EncodeTableOf(Code code);

// "GB2312" or "Big5", and the clipboard type "text/plain;charset=GB2312" or "...=Big5".
const char* CharsetName(Code code);
QString CharsetMimeType(Code code);

}  // namespace gbbig::ui
