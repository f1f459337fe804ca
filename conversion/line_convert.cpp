#include "conversion/line_convert.h"

#include "conversion/code_table.h"

namespace gbbig {
namespace {

// Plain walk; the fast paths come later.
template <std::uint8_t LowestTrail, bool Covers(std::uint8_t, std::uint8_t),
          std::size_t Offset(std::uint8_t, std::uint8_t)>
std::size_t Walk(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out, bool last) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = in[i];
    if (lead < kLowestLead) {
      out[i++] = lead;
      continue;
    }
    if (i + 1 == n) {
      if (!last) return i;
      out[i++] = lead;
      continue;
    }
    const std::uint8_t trail = in[i + 1];
    if (trail < LowestTrail) {
      out[i++] = lead;
      continue;
    }
    if (table != nullptr && Covers(lead, trail)) {
      const std::uint8_t* e = table + Offset(lead, trail);
      out[i] = e[0];
      out[i + 1] = e[1];
    } else {
      out[i] = lead;
      out[i + 1] = trail;
    }
    i += 2;
  }
  return n;
}

}  // namespace

void GbToBigLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  Walk<kGbLowestTrail, GbToBigCovers, GbToBigOffset>(table, in, n, out, true);
}
void BigToGbLine(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                 std::uint8_t* out) {
  Walk<kBigLowestTrail, BigToGbCovers, BigToGbOffset>(table, in, n, out, true);
}
std::size_t GbToBigPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return Walk<kGbLowestTrail, GbToBigCovers, GbToBigOffset>(table, in, n, out, last);
}
std::size_t BigToGbPiece(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return Walk<kBigLowestTrail, BigToGbCovers, BigToGbOffset>(table, in, n, out, last);
}

std::string GbToBigLine(const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  GbToBigLine(table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
              reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}
std::string BigToGbLine(const std::uint8_t* table, std::string_view line) {
  std::string out(line.size(), '\0');
  BigToGbLine(table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
              reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

}  // namespace gbbig
