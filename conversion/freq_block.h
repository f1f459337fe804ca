// The reader of the frequency blocks FREQGB and FREQBIG (resources/freq_*.bin, written by
// tools/gen_freq.py; their layout is in resources/FORMATS.md), which the code detector
// (conversion/detect.cpp) costs each reading of a pair with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/block_store.h"
#include "conversion/direction.h"

namespace gbbig {

// The stored cost of a code that is not a character of the set.
inline constexpr std::uint8_t kNotACharacter = 255;

// A parsed block: the costs of the codes of direction d's source code, one byte each in
// eighths of a bit.  A block of the wrong size parses as none (Valid() false), which costs
// every code as no character.
struct FrequencyBlock {
  Direction direction = Direction::GbToBig;
  // A byte for every pair the tables cover: kCoveredLeads rows of CoveredTrails(direction).
  const std::uint8_t* costs = nullptr;

  bool Valid() const { return costs != nullptr; }
  // The stored cost of a pair; kNotACharacter for a pair the block does not cover.
  std::uint8_t Cost(std::uint8_t lead, std::uint8_t trail) const {
    if (!Valid() || !Covers(direction, lead, trail)) return kNotACharacter;
    return costs[(lead - kLowestLead) * CoveredTrails(direction) +
                 (trail - LowestTrail(direction))];
  }
};

FrequencyBlock ParseFrequencyBlock(BlockBytes block, Direction d);

// The compiled-in block of direction d's source code: FREQGB for GbToBig, FREQBIG for BigToGb.
FrequencyBlock EmbeddedFrequencyBlock(Direction d);

}  // namespace gbbig
