// Small helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace gbbig::fuzz {

// Steers a target (cut points, sizes) from a seed taken off the front of the input, so that
// the rest of the input is left whole for the code under test.
class Steer {
 public:
  Steer(const std::uint8_t*& data, std::size_t& size) {
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) state_ = state_ * 257 + *data;
    if (state_ == 0) state_ = 0x9E3779B9u;
  }
  std::size_t Next(std::size_t limit) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return limit == 0 ? 0 : state_ % limit;
  }

 private:
  std::uint32_t state_ = 0;
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace gbbig::fuzz
