// Named read-only data blocks carried inside the program, found by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "conversion/code_table.h"

namespace gbbig {

// Finds a block by name and hands out its bytes in place.  Find gives a handle (0: none); Lock
// gives the first byte of a found block (null for a null handle); Release is harmless for 0.
class BlockStore {
 public:
  virtual ~BlockStore() = default;
  virtual BlockHandle Find(std::string_view name) const = 0;
  virtual const std::uint8_t* Lock(BlockHandle handle) const = 0;
  virtual void Unlock(BlockHandle handle) const = 0;
  virtual void Release(BlockHandle handle) const = 0;
};

// The blocks compiled into the program: the code tables "GBTOBIG" and "BIGTOGB", the superset
// tables "GBKTOBIG" and "BIGTOGBK", and the blocks that their readers name.
const BlockStore& EmbeddedBlocks();

// Raw access to the compiled-in blocks, for tests and tools.
struct BlockBytes {
  const std::uint8_t* data;
  std::size_t size;
};
BlockBytes EmbeddedBlock(std::string_view name);  // {nullptr, 0} when there is none

// A block store over blocks that the caller owns; tests use it to leave a block out.
class MapBlockStore : public BlockStore {
 public:
  void Add(std::string name, BlockBytes bytes) { blocks_[std::move(name)] = bytes; }
  BlockHandle Find(std::string_view name) const override;
  const std::uint8_t* Lock(BlockHandle handle) const override;
  void Unlock(BlockHandle) const override {}
  void Release(BlockHandle) const override {}

 private:
  std::map<std::string, BlockBytes, std::less<>> blocks_;
};

}  // namespace gbbig
