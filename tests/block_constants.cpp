// Prints the figures of the block layouts as the C++ readers hold them, one "NAME value" a line
// under the names of tools/gbtools/blocks.py, for tests/check_block_constants.py to compare.
// GB_LEADS prints the lead byte of each row of GBTOBIG, in row order.
#include <cstdio>

#include "conversion/code_table.h"
#include "conversion/direction.h"
#include "conversion/freq_block.h"
#include "conversion/standard.h"
#include "conversion/standard_block.h"
#include "conversion/vocabulary.h"

int main() {
  using namespace gbbig;
  const struct {
    const char* name;
    unsigned long long value;
  } figures[] = {
      {"LOWEST_LEAD", kLowestLead},
      {"GB_LOWEST_TRAIL", kGbLowestTrail},
      {"BIG5_LOWEST_TRAIL", kBigLowestTrail},
      {"UNCOVERED", kUncovered},
      {"GB_ROWS", kGbToBigRows},
      {"GB_COLS", kGbToBigCols},
      {"BIG_ROWS", kBigToGbRows},
      {"BIG_COLS", kBigToGbCols},
      {"BIG5_FILLER", unsigned{kBig5Filler[0]} << 8 | kBig5Filler[1]},
      {"GB_FILLER", unsigned{kGbFiller[0]} << 8 | kGbFiller[1]},
      {"COVERED_LEADS", kCoveredLeads},
      {"GB_COVERED_TRAILS", CoveredTrails(Direction::GbToBig)},
      {"BIG5_COVERED_TRAILS", CoveredTrails(Direction::BigToGb)},
      {"NOT_A_CHARACTER", kNotACharacter},
      {"STANDARD_MAGIC", kStandardMagic},
      {"STANDARD_HEADER_BYTES", kStandardHeaderBytes},
      {"STANDARD_RULE_BYTES", kStandardRuleBytes},
      {"LONGEST", kStandardLongest},
      {"HASH_MULT", kStandardHashMult},
      {"TABLE_DECIDES", kTableDecides},
      {"FIRST_CODE", kFirstCode},
      {"STANDARD_ROWS", kStandardRows},
      {"STANDARD_GB_COLS", StandardColumns(Direction::GbToBig)},
      {"STANDARD_BIG5_COLS", StandardColumns(Direction::BigToGb)},
      {"SUPERSET_LOWEST_LEAD", kSupersetLowestLead},
      {"SUPERSET_LOWEST_TRAIL", kSupersetLowestTrail},
      {"SUPERSET_ROWS", kSupersetRows},
      {"SUPERSET_COLS", kSupersetCols},
      {"VOCABULARY_MAGIC", kVocabularyMagic},
      {"VOCABULARY_HEADER_BYTES", kVocabularyHeaderBytes},
      {"VOCABULARY_LONGEST", kVocabularyLongest},
  };
  for (const auto& f : figures) std::printf("%s %llu\n", f.name, f.value);
  // The lead of each row.  GBTOBIG gives leads 0xAA-0xAF, which GB2312 leaves unassigned,
  // the rows of 0xB0-0xB5, so a row's lead is the highest that reads it.
  std::printf("GB_LEADS");
  for (std::size_t row = 0; row < kGbToBigRows; ++row) {
    unsigned lead = 0;
    for (unsigned l = kLowestLead; l < kUncovered; ++l)
      if (GbToBigOffset(static_cast<std::uint8_t>(l), kGbLowestTrail) == 2 * row * kGbToBigCols)
        lead = l;
    std::printf(" %u", lead);
  }
  std::printf("\n");
  return 0;
}
