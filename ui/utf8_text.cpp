/*
 * Both public checks share one strict decoder, Walk, which stops at the first malformed sequence
 * and notes whether a three-byte CJK character went by. ValidUtf8 ignores that note.
 * LooksLikeUtf8Text requires it, so empty or pure ASCII input passes the first check and fails the
 * second.
 */
#include "ui/utf8_text.h"

namespace gbbig::ui {
namespace {

bool Cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Walks the bytes; false at the first malformed sequence.  *cjk tells whether a CJK character
// of three bytes was met.
bool Walk(const std::uint8_t* p, std::size_t n, bool* cjk) {
  *cjk = false;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      len = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      len = 4, c = b & 0x07;
    else
      return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // The lead byte does not settle the range: E0 80 80 decodes to 0, under 0x800, and ED A0 80 to
    // the surrogate 0xD800, so both are refused only here.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    if (len == 3 && Cjk(c)) *cjk = true;
    i += len;
  }
  return true;
}

}  // namespace

bool ValidUtf8(const std::uint8_t* data, std::size_t n) {
  bool cjk = false;
  return Walk(data, n, &cjk);
}

bool LooksLikeUtf8Text(const std::uint8_t* data, std::size_t n) {
  bool cjk = false;
  return Walk(data, n, &cjk) && cjk;
}

}  // namespace gbbig::ui
