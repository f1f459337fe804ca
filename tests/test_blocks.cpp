// The readers of the data blocks: the compiled-in blocks parse, and a block that is damaged
// anywhere the reader would follow an offset parses as none rather than being read out of
// bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/embedded.h"
#include "conversion/freq_block.h"
#include "conversion/standard_block.h"

// Works out where the fields of the compiled-in standard block lie, changes a fresh copy of its
// bytes for each case and expects the parser to refuse the copy. The positions come from the
// intact block's own header and rules, so the layout arithmetic here must agree with the reader's.
// The frequency test looks up costs directly, then parses the block with a wrong size and a wrong
// direction. The two macro lines name the blocks whose raw bytes the tests copy.
GBBIG_EMBEDDED_BLOCK(STDGTOB)
GBBIG_EMBEDDED_BLOCK(FREQGB)

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as the block stores its numbers: 0x1234 becomes 34 12. The caller
// must leave room for both bytes.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where the parts of a standard block start, from its header.
struct Parts {
  std::size_t rules, slots, candidates;
};
// Rule numbers start at 0 and the table holds ruleCount + 1 of them, so rule n lies at rules + n *
// kStandardRuleBytes. The entries take two bytes each, and their end is rounded up to a multiple
// of 4: 30 becomes 32.
Parts PartsOf(const StandardBlock& s, Direction d) {
  const std::size_t entries = kStandardRows * StandardColumns(d);
  const std::size_t rules = (kStandardHeaderBytes + 2 * entries + 3) / 4 * 4;
  const std::size_t slots = rules + kStandardRuleBytes * (s.Header().ruleCount + 1);
  return {rules, slots, slots + 4 * std::size_t{s.Header().slotCount}};
}

TEST(StandardBlock, CompiledInBlocksParse) {
  for (const Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const StandardBlock& s = EmbeddedStandardBlock(d);
    ASSERT_TRUE(s.Valid());
    EXPECT_GT(s.Header().ruleCount, 0u);
    EXPECT_LE(s.Header().longest, kStandardLongest);
  }
}

TEST(StandardBlock, DamageAnywhereGivesNoBlock) {
  const Direction d = Direction::GbToBig;
  const StandardBlock& good = EmbeddedStandardBlock(d);
  const Parts at = PartsOf(good, d);
  const StandardRule& rule1 = good.Rule(1);
  // The first slot of rule 1 that names a bucket.
  std::size_t bucketSlot = 0;
  for (std::uint32_t i = 0; i < 1u << rule1.slotBits; ++i) {
    // A slot with part 0 is empty, and a value from kFirstCode up does not name a bucket.
    const StandardSlot slot = StandardBlock::SlotAt(good.SlotAddress(rule1, i));
    if (slot.part != 0 && slot.value < kFirstCode) {
      bucketSlot = at.slots + 4 * (std::size_t{rule1.firstSlot} + i);
      break;
    }
  }
  // Zero means that no such slot was found; the bucket cases would then damage the header and pass
  // for the wrong reason.
  ASSERT_NE(bucketSlot, 0u);
  const std::size_t rule1At = at.rules + kStandardRuleBytes;
  const std::size_t candidateBytes = good.Header().candidateBytes;
  // The word model: its key table, its first non-empty slot and its first bucket.
  const std::size_t wordSlots =
      at.candidates + candidateBytes + (2 * kStandardRows * StandardColumns(d) + 3) / 4 * 4;
  // Word slots take 8 bytes each, so with 3 slot bits the buckets would start 64 bytes after the
  // slots.
  const std::size_t wordBuckets = wordSlots + (std::size_t{8} << good.Header().wordSlotBits);
  std::size_t wordSlot = wordSlots;
  // Steps over whole slots whose first two bytes are zero; it relies on the table having at least
  // one slot in use.
  while (EmbeddedBlock_STDGTOB().data[wordSlot] == 0 &&
         EmbeddedBlock_STDGTOB().data[wordSlot + 1] == 0)
    wordSlot += 8;
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"a byte short", [](Bytes& b) { b.pop_back(); }},
      {"a byte more", [](Bytes& b) { b.push_back(0); }},
      {"only the header", [](Bytes& b) { b.resize(kStandardHeaderBytes); }},
      {"another magic", [](Bytes& b) { b[0] ^= 1; }},
      {"the other direction's entry count",
       [](Bytes& b) { Put32(b, 4, kStandardRows * StandardColumns(Direction::BigToGb)); }},
      {"phrases longer than the reader takes",
       [](Bytes& b) { Put32(b, 20, kStandardLongest + 1); }},
      {"an entry naming a rule beyond the last",
       [&](Bytes& b) {
         Put16(b, kStandardHeaderBytes, static_cast<std::uint16_t>(good.Header().ruleCount + 1));
       }},
      {"a key table beyond the slots",
       [&](Bytes& b) { Put32(b, rule1At, good.Header().slotCount); }},
      {"more slots than the table has", [&](Bytes& b) { b[rule1At + 10] = 17; }},
      {"buckets beyond the candidates",
       [&](Bytes& b) { Put32(b, rule1At + 4, static_cast<std::uint32_t>(candidateBytes + 1)); }},
      {"a bucket beyond the candidates",
       [&](Bytes& b) { Put16(b, bucketSlot + 2, kFirstCode - 1); }},
      {"a key table without an empty slot",
       [&](Bytes& b) {
         for (std::uint32_t i = 0; i < 1u << rule1.slotBits; ++i) {
           const std::size_t slot = at.slots + 4 * (std::size_t{rule1.firstSlot} + i);
           // Fills only empty slots, with the bytes FF FF 00 80: part 0xFFFF, value 0x8000. The
           // used slots keep their keys.
           if (b[slot] == 0 && b[slot + 1] == 0) Put32(b, slot, 0x8000FFFFu);
         }
       }},
      {"a group longer than the longest phrase",
       [&](Bytes& b) {
         // The slot's value, low byte first, counts from the rule's own candidates, not from the
         // start of the section.
         const std::size_t bucket =
             at.candidates + rule1.candidates + (b[bucketSlot + 2] | b[bucketSlot + 3] << 8);
         b[bucket + 2] = static_cast<std::uint8_t>(good.Header().longest + 1);
       }},
      {"too many candidates in a group",
       [&](Bytes& b) {
         const std::size_t bucket =
             at.candidates + rule1.candidates + (b[bucketSlot + 2] | b[bucketSlot + 3] << 8);
         Put16(b, bucket + 4, 0xFFFF);
       }},
      {"a word key naming no bucket's start",
       [&](Bytes& b) {
         // Moves the offset one byte past a bucket's start. The top byte is widened before the
         // shift because 0x80 << 24 does not fit in an int.
         Put32(b, wordSlot + 4,
               (b[wordSlot + 4] | b[wordSlot + 5] << 8 | b[wordSlot + 6] << 16 |
                std::uint32_t{b[wordSlot + 7]} << 24) +
                   1);
       }},
      {"words longer than the longest phrase",
       [&](Bytes& b) { b[wordBuckets + 2] = kStandardLongest + 1; }},
      {"a word's forms beyond the block",
       [&](Bytes& b) { Put32(b, wordBuckets + 8, 0xFFFFFFF0u); }},
  };
  const BlockBytes raw = EmbeddedBlock_STDGTOB();
  const Bytes original(raw.data, raw.data + raw.size);
  // The untouched copy must parse, or the refusals below would prove nothing about the damage.
  ASSERT_TRUE(ParseStandardBlock({original.data(), original.size()}, d).Valid());
  for (const auto& c : cases) {
    Bytes b = original;
    c.damage(b);
    EXPECT_FALSE(ParseStandardBlock({b.data(), b.size()}, d).Valid()) << c.what;
  }
  EXPECT_FALSE(ParseStandardBlock({original.data(), original.size()}, Direction::BigToGb).Valid());
  EXPECT_FALSE(ParseStandardBlock({nullptr, 0}, d).Valid());
}

TEST(FrequencyBlock, CostsOfCoveredPairsOnly) {
  const FrequencyBlock gb = EmbeddedFrequencyBlock(Direction::GbToBig);
  const FrequencyBlock big = EmbeddedFrequencyBlock(Direction::BigToGb);
  ASSERT_TRUE(gb.Valid());
  ASSERT_TRUE(big.Valid());
  // 的 is the commonest hanzi of both scripts; 0xA1A1 is the ideographic space.
  EXPECT_LT(gb.Cost(0xB5, 0xC4), 80);
  // B5 C4 is 的 in GB2312 and AA BA is the same character in Big5.
  EXPECT_LT(big.Cost(0xAA, 0xBA), 80);
  EXPECT_LT(gb.Cost(0xA1, 0xA1), kNotACharacter);
  // Pairs that no table covers, and a GB2312 row that holds no character.
  EXPECT_EQ(kNotACharacter, gb.Cost(0xFF, 0xA1));
  EXPECT_EQ(kNotACharacter, big.Cost(0xA4, 0xFF));
  // Lead 0xAA is row 10 (0xAA - 0xA0), which GB2312 leaves unassigned.
  EXPECT_EQ(kNotACharacter, gb.Cost(0xAA, 0xA1));
  // A block of another size is none: every pair costs as no character.
  const BlockBytes raw = EmbeddedBlock_FREQGB();
  const FrequencyBlock shorter = ParseFrequencyBlock({raw.data, raw.size - 1}, Direction::GbToBig);
  EXPECT_FALSE(shorter.Valid());
  EXPECT_EQ(kNotACharacter, shorter.Cost(0xB5, 0xC4));
  EXPECT_FALSE(ParseFrequencyBlock(raw, Direction::BigToGb).Valid());
}

}  // namespace
}  // namespace gbbig
