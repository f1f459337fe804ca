// Loading and release of the two code tables.
#pragma once

#include <string_view>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/direction.h"

namespace gbbig {

inline constexpr std::string_view kGbToBigBlock = "GBTOBIG";
inline constexpr std::string_view kBigToGbBlock = "BIGTOGB";
// The name of the block that holds direction d's table.
constexpr std::string_view TableBlock(Direction d) {
  return d == Direction::GbToBig ? kGbToBigBlock : kBigToGbBlock;
}

// The superset tables of --gbk, compiled in: GBKTOBIG reads GBK, BIGTOGBK code page 950.
inline constexpr std::string_view kGbkToBigBlock = "GBKTOBIG";
inline constexpr std::string_view kBigToGbkBlock = "BIGTOGBK";
constexpr std::string_view SupersetTableBlock(Direction d) {
  return d == Direction::GbToBig ? kGbkToBigBlock : kBigToGbkBlock;
}
// Direction d's superset table as compiled in; null when the block is missing or not of its
// size.
const std::uint8_t* SupersetTable(Direction d);

inline constexpr std::string_view kLoadGbToBigError = "Load GBTOBIG Resource Error!";
inline constexpr std::string_view kLoadBigToGbError = "Load BIGTOGB Resource Error!";

// Where the plain messages of the loading go (the window's plain message box).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};

// The two loaded tables.  A missing table has a null data pointer.
struct LoadedTables {
  CodeTable gbToBig;
  CodeTable bigToGb;
};

// The table that converts in direction d, or null when it failed to load.
inline const std::uint8_t* TableFor(const LoadedTables& tables, Direction d) {
  return d == Direction::GbToBig ? tables.gbToBig.data : tables.bigToGb.data;
}

// GBTOBIG first; BIGTOGB only when GBTOBIG was obtained.  Shows at most one message.
void LoadTables(const BlockStore& store, MessageSink& messages, LoadedTables& tables);
// Unlocks and releases both handles, whatever state the loading left; reports nothing.
void ReleaseTables(const BlockStore& store, LoadedTables& tables);

}  // namespace gbbig
