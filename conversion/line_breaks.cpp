#include "conversion/line_breaks.h"

#include <cstring>

namespace gbbig {

std::size_t NormalizeLineBreaks(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                bool prevCR) {
  std::uint8_t* o = out;
  std::size_t i = prevCR && n > 0 && in[0] == '\n' ? 1 : 0;
  std::size_t nextLF = i;  // position of the next LF at or after i, or n; found lazily
  bool lfKnown = false;
  while (i < n) {
    if (!lfKnown || nextLF < i) {
      const void* lf = std::memchr(in + i, '\n', n - i);
      nextLF = lf ? static_cast<const std::uint8_t*>(lf) - in : n;
      lfKnown = true;
    }
    const void* cr = std::memchr(in + i, '\r', nextLF - i);
    const std::size_t brk = cr ? static_cast<const std::uint8_t*>(cr) - in : nextLF;
    std::memcpy(o, in + i, brk - i);
    o += brk - i;
    if (brk == n) break;
    *o++ = '\r';
    *o++ = '\n';
    i = in[brk] == '\r' && brk + 1 < n && in[brk + 1] == '\n' ? brk + 2 : brk + 1;
  }
  return static_cast<std::size_t>(o - out);
}

std::string NormalizeLineBreaks(std::string_view bytes) {
  // In pieces through a small buffer, so that a large text needs little more than its result.
  constexpr std::size_t kPiece = 64 * 1024;
  std::uint8_t buffer[2 * kPiece];
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16 + 2);
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  bool prevCR = false;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = bytes.size() - done < kPiece ? bytes.size() - done : kPiece;
    const std::size_t m = NormalizeLineBreaks(in + done, n, buffer, prevCR);
    out.append(reinterpret_cast<const char*>(buffer), m);
    prevCR = in[done + n - 1] == '\r';
    done += n;
  }
  return out;
}

}  // namespace gbbig
