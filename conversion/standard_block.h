// The reader of the standard-form blocks STDGTOB and STDBTOG (resources/std_*.bin, written by
// tools/gen_standard.py; their layout is in resources/FORMATS.md).  A block is checked whole
// when it is first parsed: every offset, count and rule number in it stays within the block, so
// the conversion (conversion/standard.cpp) reads it afterwards without checks of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/direction.h"
#include "conversion/standard.h"

namespace gbbig {

// Figures that tools/gbtools/blocks.py writes the block with; tests/check_block_constants.py
// holds the two to the same values.
inline constexpr std::uint32_t kStandardMagic = 0x44534247;  // "GBSD" read as a little-endian u32
inline constexpr std::uint32_t kStandardHashMult = 0x9E3779B1u;
inline constexpr std::size_t kStandardHeaderBytes = 32;  // 8 x u32
inline constexpr std::size_t kStandardRuleBytes = 44;
// An entry: 0 for a pair that is not a hanzi, kTableDecides for a hanzi that the plain table
// converts, kFirstCode and above an output code, else the number of the hanzi's rule.
inline constexpr std::uint16_t kTableDecides = 0x7FFF;
inline constexpr std::uint16_t kFirstCode = 0x8000;
// Entries cover every pair, 0xFF bytes included: rows of leads 0xA1-0xFF, each of trails from
// the direction's lowest to 0xFF.
inline constexpr std::size_t kStandardRows = 0x100 - kLowestLead;                      // 95
constexpr std::size_t StandardColumns(Direction d) { return 0x100 - LowestTrail(d); }  // 95, 192

// The header's figures.
struct StandardBlockHeader {
  std::uint32_t magic;
  std::uint32_t entryCount;      // kStandardRows * StandardColumns(d)
  std::uint32_t ruleCount;       // rules 1 .. ruleCount
  std::uint32_t slotCount;       // slots of all the rules' key tables together
  std::uint32_t candidateBytes;  // bytes of all the rules' buckets together
  std::uint32_t longest;         // longest phrase, in characters
  std::uint32_t wordBytes;       // bytes of the word model after the candidates; 0: none
  std::uint32_t wordSlotBits;    // log2 of the slots of the word model's key table
};

// One rule: the keys of the phrases that decide a hanzi's form.
struct StandardRule {
  std::uint32_t firstSlot;   // its key table: 2^slotBits slots from here
  std::uint32_t candidates;  // offset of its buckets among the candidate bytes
  std::uint16_t fallback;    // the output when no phrase matches; 0: the plain table's
  std::uint8_t slotBits;
  std::uint8_t filter[32];  // bit FilterBit(part) set for the neighbour part of each key

  // False when no key has this neighbour part, so that it need not be looked up.
  bool MayHave(std::uint16_t part) const {
    const std::uint32_t bit = (part * kStandardHashMult) >> 24;
    return filter[bit / 8] >> (bit % 8) & 1;
  }
  // The slot of the key table where the search for the part starts (then linear probing).
  std::uint32_t FirstProbe(std::uint16_t part) const {
    return slotBits ? (part * kStandardHashMult) >> (32 - slotBits) : 0;
  }
};

// A slot of a key table: the neighbour part of a key (0: an empty slot), then the offset of its
// bucket from the rule's candidates, or (kFirstCode and above) the output code of a key whose
// one candidate is the two characters of the key.
struct StandardSlot {
  std::uint16_t part;
  std::uint16_t value;
};

// A group of a bucket: the candidates of one phrase length and one place of the rule's hanzi in
// the phrase.  Each candidate is an output code and the input codes of the phrase's other
// characters but the key's neighbour, in order (length - 2 codes), all u16; the candidates are
// sorted by those codes.
struct CandidateGroup {
  unsigned length;
  unsigned place;
  unsigned count;
  const std::uint8_t* first;  // the first candidate
  std::size_t recordBytes;    // bytes of one candidate: 2 + 2 * (length - 2)
  const std::uint8_t* Next() const { return first + recordBytes * count; }
};

inline std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// A bucket starts with its group count (u16); its groups follow, best first.
inline unsigned BucketGroups(const std::uint8_t* bucket) { return ReadLe16(bucket); }
inline const std::uint8_t* FirstGroup(const std::uint8_t* bucket) { return bucket + 2; }
// The group whose header (u8 length, u8 place, u16 count) is at g.
inline CandidateGroup ReadGroup(const std::uint8_t* g) {
  const unsigned length = g[0];
  return {length, g[1], ReadLe16(g + 2), g + 4, 2 + 2 * std::size_t{length - 2}};
}

// A bucket of the word model holds the words that start with two codes: a u16 group count,
// then groups of the words of one length, longest first, each a u8 length, u8 0, u16 word
// count and the words, sorted by their input codes after the first two.  A word is a u16
// cost (sixteenths of a bit), a u32 offset of its forms from the buckets' start (the output
// code of each of its characters, u16, 0 for the plain table's; kNoWordForms for a word
// without a hanzi that has a rule) and its input codes after the first two.
inline constexpr std::uint32_t kNoWordForms = 0xFFFFFFFF;
constexpr std::size_t WordBytes(unsigned length) { return 6 + 2 * std::size_t{length - 2}; }

// A parsed block.  A block that fails a check parses as none (Valid() false): the conversion
// then uses the plain tables alone.
class StandardBlock {
 public:
  bool Valid() const { return entries_ != nullptr; }
  const StandardBlockHeader& Header() const { return header_; }

  // The entry of a pair of the direction (IsPair).
  template <Direction D>
  std::uint16_t Entry(std::uint8_t lead, std::uint8_t trail) const {
    return ReadLe16(entries_ + 2 * ((lead - std::size_t{kLowestLead}) * StandardColumns(D) +
                                    (trail - std::size_t{LowestTrail(D)})));
  }
  // Rule r, 1 .. ruleCount.
  const StandardRule& Rule(std::uint16_t r) const { return rules_[r]; }
  // The address of slot i of the rule's key table, and the slot there.
  const std::uint8_t* SlotAddress(const StandardRule& rule, std::uint32_t i) const {
    return slots_ + 4 * (std::size_t{rule.firstSlot} + i);
  }
  static StandardSlot SlotAt(const std::uint8_t* p) { return {ReadLe16(p), ReadLe16(p + 2)}; }
  // The rule's bucket at offset from its candidates.
  const std::uint8_t* Bucket(const StandardRule& rule, std::uint32_t offset) const {
    return candidates_ + rule.candidates + offset;
  }

  // True when the block has a word model.
  bool HasWords() const { return charCosts_ != nullptr; }
  // The cost of a hanzi as a word of one character (with a word model).
  template <Direction D>
  unsigned CharCost(std::uint8_t lead, std::uint8_t trail) const {
    return ReadLe16(charCosts_ + 2 * ((lead - std::size_t{kLowestLead}) * StandardColumns(D) +
                                      (trail - std::size_t{LowestTrail(D)})));
  }
  // The forms of a word at offset at, or null.
  const std::uint8_t* WordForms(std::uint32_t at) const {
    return at == kNoWordForms ? nullptr : wordBuckets_ + at;
  }
  // The bucket of the words that start with the codes first, second, or null.
  const std::uint8_t* WordBucket(std::uint16_t first, std::uint16_t second) const {
    const std::uint32_t key = std::uint32_t{first} << 16 | second;
    const std::uint32_t hash = key * kStandardHashMult;
    // Most pairs of hanzi start no word: a bit per hash, small enough to stay in the cache,
    // spares their search of the key table.
    const std::uint32_t bit = hash >> (32 - kWordFilterBits);
    if ((wordFilter_[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
    const std::uint32_t mask = (std::uint32_t{1} << header_.wordSlotBits) - 1;
    for (std::uint32_t i = header_.wordSlotBits ? hash >> (32 - header_.wordSlotBits) : 0;;
         i = (i + 1) & mask) {
      const std::uint8_t* slot = wordSlots_ + 8 * std::size_t{i};
      const std::uint16_t a = ReadLe16(slot);
      if (a == 0) return nullptr;
      if (a == first && ReadLe16(slot + 2) == second) return wordBuckets_ + ReadLe32(slot + 4);
    }
  }

  friend StandardBlock ParseStandardBlock(BlockBytes block, Direction d);

 private:
  StandardBlockHeader header_{};
  const std::uint8_t* entries_ = nullptr;  // u16 per pair, in the block
  std::vector<StandardRule> rules_;        // rules_[0] unused
  const std::uint8_t* slots_ = nullptr;    // 2 x u16 per slot, in the block
  const std::uint8_t* candidates_ = nullptr;
  const std::uint8_t* charCosts_ = nullptr;  // u16 per pair, in the block; null: no words
  const std::uint8_t* wordSlots_ = nullptr;  // (u16, u16, u32) per slot
  const std::uint8_t* wordBuckets_ = nullptr;
  // Bit hash >> (32 - kWordFilterBits) set for the first two codes of every word, made when
  // the block is parsed.
  static constexpr unsigned kWordFilterBits = 20;
  std::vector<std::uint64_t> wordFilter_;
};

// Parses and checks the block of direction d; a block that fails a check gives an invalid one.
StandardBlock ParseStandardBlock(BlockBytes block, Direction d);

// The compiled-in block of direction d, parsed on first use.
const StandardBlock& EmbeddedStandardBlock(Direction d);

}  // namespace gbbig
