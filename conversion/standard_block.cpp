#include "conversion/standard_block.h"

#include <cstring>

#include "conversion/embedded.h"

GBBIG_EMBEDDED_BLOCK(STDGTOB)
GBBIG_EMBEDDED_BLOCK(STDBTOG)

namespace gbbig {
namespace {

StandardBlockHeader ReadHeader(const std::uint8_t* p) {
  return {ReadLe32(p),      ReadLe32(p + 4),  ReadLe32(p + 8),  ReadLe32(p + 12),
          ReadLe32(p + 16), ReadLe32(p + 20), ReadLe32(p + 24), ReadLe32(p + 28)};
}

StandardRule ReadRule(const std::uint8_t* p) {
  StandardRule r;
  r.firstSlot = ReadLe32(p);
  r.candidates = ReadLe32(p + 4);
  r.fallback = ReadLe16(p + 8);
  r.slotBits = p[10];
  std::memcpy(r.filter, p + 12, sizeof r.filter);
  return r;
}

// True when the bucket at offset `at` of the candidate bytes lies within them, with every
// group's phrase length within the header's longest and the rule's hanzi inside the phrase.
bool BucketFits(const std::uint8_t* candidates, std::size_t size, std::size_t at,
                unsigned longest) {
  if (at + 2 > size) return false;
  const std::uint8_t* bucket = candidates + at;
  const std::uint8_t* end = candidates + size;
  const std::uint8_t* g = FirstGroup(bucket);
  for (unsigned groups = BucketGroups(bucket); groups > 0; --groups) {
    if (end - g < 4) return false;
    const CandidateGroup group = ReadGroup(g);
    if (group.length < 2 || group.length > longest || group.place >= group.length ||
        static_cast<std::size_t>(end - group.first) < group.recordBytes * group.count)
      return false;
    g = group.Next();
  }
  return true;
}

// True when the rule's key table lies within the slots, holds an empty slot (so that a search
// for an absent key ends) and names buckets within the candidate bytes.
bool RuleFits(const StandardRule& rule, const std::uint8_t* slots, std::size_t slotCount,
              const std::uint8_t* candidates, std::size_t candidateBytes, unsigned longest) {
  if (rule.slotBits > 16 || rule.firstSlot + (std::size_t{1} << rule.slotBits) > slotCount ||
      rule.candidates > candidateBytes)
    return false;
  bool empty = false;
  for (std::size_t i = 0; i < std::size_t{1} << rule.slotBits; ++i) {
    const StandardSlot slot = StandardBlock::SlotAt(slots + 4 * (rule.firstSlot + i));
    if (slot.part == 0) {
      empty = true;
    } else if (slot.value < kFirstCode &&
               !BucketFits(candidates, candidateBytes, std::size_t{rule.candidates} + slot.value,
                           longest)) {
      return false;
    }
  }
  return empty;
}

// True when the word model's key table holds an empty slot and names only buckets that lie
// within the buckets, with groups of words of two to kStandardLongest characters whose forms
// lie within the buckets too.  The buckets are read in their order, one per key (the order
// the block is read fastest in), and every key must name the start of one of them.
bool WordsFit(const std::uint8_t* slots, std::size_t slotCount, const std::uint8_t* buckets,
              std::size_t size) {
  std::size_t keys = 0;
  for (std::size_t i = 0; i < slotCount; ++i) keys += ReadLe16(slots + 8 * i) != 0;
  if (keys == slotCount) return false;
  std::vector<std::uint64_t> starts(size / 64 + 1, 0);
  const std::uint8_t* end = buckets + size;
  const std::uint8_t* g = buckets;
  for (std::size_t bucket = 0; bucket < keys; ++bucket) {
    if (end - g < 2) return false;
    const std::size_t at = static_cast<std::size_t>(g - buckets);
    starts[at / 64] |= std::uint64_t{1} << (at % 64);
    unsigned groups = ReadLe16(g);
    for (g += 2; groups > 0; --groups) {
      if (end - g < 4 || g[0] < 2 || g[0] > kStandardLongest) return false;
      const unsigned length = g[0];
      const std::size_t count = ReadLe16(g + 2);
      g += 4;
      if (static_cast<std::size_t>(end - g) < WordBytes(length) * count) return false;
      for (std::size_t k = 0; k < count; ++k, g += WordBytes(length)) {
        const std::uint32_t forms = ReadLe32(g + 2);
        if (forms != kNoWordForms && (forms > size || size - forms < 2 * std::size_t{length}))
          return false;
      }
    }
  }
  for (std::size_t i = 0; i < slotCount; ++i) {
    const std::uint8_t* slot = slots + 8 * i;
    if (ReadLe16(slot) == 0) continue;
    const std::size_t at = ReadLe32(slot + 4);
    if (at >= size || (starts[at / 64] >> (at % 64) & 1) == 0) return false;
  }
  return true;
}

}  // namespace

StandardBlock ParseStandardBlock(BlockBytes block, Direction d) {
  StandardBlock s;
  if (block.data == nullptr || block.size < kStandardHeaderBytes) return s;
  const StandardBlockHeader h = ReadHeader(block.data);
  const std::size_t entries = kStandardRows * StandardColumns(d);
  if (h.magic != kStandardMagic || h.entryCount != entries || h.longest > kStandardLongest ||
      h.ruleCount >= kTableDecides)
    return s;
  // The entries, padded to a multiple of 4 bytes, then the rules (rule 0 unused), the slots and
  // the candidate bytes, to the block's end.
  const std::size_t rulesAt = (kStandardHeaderBytes + 2 * entries + 3) / 4 * 4;
  const std::size_t slotsAt = rulesAt + kStandardRuleBytes * (std::size_t{h.ruleCount} + 1);
  const std::size_t candidatesAt = slotsAt + 4 * std::size_t{h.slotCount};
  const std::size_t wordsAt = candidatesAt + h.candidateBytes;
  if (wordsAt + h.wordBytes != block.size || h.wordSlotBits > 24) return s;
  // The word model: a cost per entry, padded to a multiple of 4 bytes, its key table, its
  // buckets.
  const std::size_t costBytes = (2 * entries + 3) / 4 * 4;
  const std::size_t wordSlots = std::size_t{1} << h.wordSlotBits;
  if (h.wordBytes != 0 && h.wordBytes < costBytes + 8 * wordSlots) return s;
  const std::uint8_t* words = block.data + wordsAt;
  if (h.wordBytes != 0 && !WordsFit(words + costBytes, wordSlots, words + costBytes + 8 * wordSlots,
                                    h.wordBytes - costBytes - 8 * wordSlots))
    return s;
  const std::uint8_t* slots = block.data + slotsAt;
  const std::uint8_t* candidates = block.data + candidatesAt;
  std::vector<StandardRule> rules(std::size_t{h.ruleCount} + 1, StandardRule{});
  for (std::uint32_t r = 1; r <= h.ruleCount; ++r) {
    rules[r] = ReadRule(block.data + rulesAt + kStandardRuleBytes * r);
    if (!RuleFits(rules[r], slots, h.slotCount, candidates, h.candidateBytes, h.longest)) return s;
  }
  const std::uint8_t* entryBytes = block.data + kStandardHeaderBytes;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint16_t e = ReadLe16(entryBytes + 2 * i);
    if (e != 0 && e < kTableDecides && e > h.ruleCount) return s;
  }
  s.header_ = h;
  s.entries_ = entryBytes;
  s.rules_ = std::move(rules);
  s.slots_ = slots;
  s.candidates_ = candidates;
  if (h.wordBytes != 0) {
    s.charCosts_ = words;
    s.wordSlots_ = words + costBytes;
    s.wordBuckets_ = words + costBytes + 8 * wordSlots;
    s.wordFilter_.assign((std::size_t{1} << StandardBlock::kWordFilterBits) / 64, 0);
    for (std::size_t i = 0; i < wordSlots; ++i) {
      const std::uint8_t* slot = s.wordSlots_ + 8 * i;
      if (ReadLe16(slot) == 0) continue;
      const std::uint32_t key = std::uint32_t{ReadLe16(slot)} << 16 | ReadLe16(slot + 2);
      const std::uint32_t bit = (key * kStandardHashMult) >> (32 - StandardBlock::kWordFilterBits);
      s.wordFilter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  return s;
}

const StandardBlock& EmbeddedStandardBlock(Direction d) {
  // Each direction's block is parsed on its own first use: a conversion one way never reads
  // the other's.
  if (d == Direction::GbToBig) {
    static const StandardBlock gbToBig =
        ParseStandardBlock(EmbeddedBlock_STDGTOB(), Direction::GbToBig);
    return gbToBig;
  }
  static const StandardBlock bigToGb =
      ParseStandardBlock(EmbeddedBlock_STDBTOG(), Direction::BigToGb);
  return bigToGb;
}

}  // namespace gbbig
