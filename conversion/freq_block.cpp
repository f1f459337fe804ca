/*
 * Hands out the compiled-in cost tables as views that borrow the bytes, checked by size alone.
 */
#include "conversion/freq_block.h"

#include "conversion/embedded.h"

GBBIG_EMBEDDED_BLOCK(FREQGB)
GBBIG_EMBEDDED_BLOCK(FREQBIG)

namespace gbbig {

FrequencyBlock ParseFrequencyBlock(BlockBytes block, Direction d) {
  FrequencyBlock f;
  f.direction = d;
  // Cost never checks the size itself, so only an exact fit passes: 94 x 94 = 8836 bytes for
  // GbToBig, 94 x 191 = 17954 for BigToGb.
  if (block.data != nullptr && block.size == kCoveredLeads * CoveredTrails(d)) f.costs = block.data;
  return f;
}

FrequencyBlock EmbeddedFrequencyBlock(Direction d) {
  return ParseFrequencyBlock(
      d == Direction::GbToBig ? EmbeddedBlock_FREQGB() : EmbeddedBlock_FREQBIG(), d);
}

}  // namespace gbbig
