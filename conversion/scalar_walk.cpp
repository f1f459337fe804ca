#include "conversion/scalar_walk.h"

#include <cstring>

namespace gbbig {
namespace {

// ScalarWalk for one direction: each unit in turn.
template <Direction D>
std::size_t ConvertUnits(const std::uint8_t* table, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  std::size_t i = 0;
  bool endsAlone = false;  // the last unit so far is a single byte
  while (i < n) {
    const std::uint8_t lead = in[i];
    endsAlone = UnitLength(D, in + i, n - i) == 1;
    if (endsAlone) {
      out[i++] = lead;
      continue;
    }
    const std::uint8_t trail = in[i + 1];
    if (table != nullptr && Covers(D, lead, trail)) {
      std::memcpy(out + i, table + TableOffset(D, lead, trail), 2);
    } else {
      out[i] = lead;
      out[i + 1] = trail;
    }
    i += 2;
  }
  // A lead byte that ends the piece alone may pair with the next piece's first byte.
  return !last && endsAlone && IsLead(in[n - 1]) ? n - 1 : n;
}

// SupersetScalarWalk for one direction.
template <Direction D>
std::size_t ConvertSupersetUnits(const std::uint8_t* table, const std::uint8_t* in,
                                 std::size_t n, std::uint8_t* out, bool last) {
  std::size_t i = 0;
  while (i + 1 < n) {
    const std::uint8_t lead = in[i];
    const std::uint8_t trail = in[i + 1];
    if (!IsSupersetPair(D, lead, trail)) {
      out[i++] = lead;
      continue;
    }
    if (table != nullptr) {
      std::memcpy(out + i, table + SupersetOffset(lead, trail), 2);
    } else {
      out[i] = lead;
      out[i + 1] = trail;
    }
    i += 2;
  }
  if (i == n) return n;
  // The last byte is a unit of its own, but a lead byte may pair with the next piece's first.
  out[i] = in[i];
  return !last && IsSupersetLead(in[i]) ? i : n;
}

}  // namespace

std::size_t SupersetScalarWalk(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                               std::size_t n, std::uint8_t* out, bool last) {
  return d == Direction::GbToBig
             ? ConvertSupersetUnits<Direction::GbToBig>(table, in, n, out, last)
             : ConvertSupersetUnits<Direction::BigToGb>(table, in, n, out, last);
}

std::size_t ScalarWalk(Direction d, const std::uint8_t* table, const std::uint8_t* in,
                       std::size_t n, std::uint8_t* out, bool last) {
  return d == Direction::GbToBig ? ConvertUnits<Direction::GbToBig>(table, in, n, out, last)
                                 : ConvertUnits<Direction::BigToGb>(table, in, n, out, last);
}

}  // namespace gbbig
