/*
 * Serves named blocks in place from a fixed list or from a map. Find turns a name into a handle
 * whose meaning belongs to that store, and Lock turns the handle into the block's first byte.
 * Nothing is copied, so Unlock and Release have no work.
 */
#include "conversion/block_store.h"

#include "conversion/embedded.h"

GBBIG_EMBEDDED_BLOCK(GBTOBIG)
GBBIG_EMBEDDED_BLOCK(BIGTOGB)
GBBIG_EMBEDDED_BLOCK(GBKTOBIG)
GBBIG_EMBEDDED_BLOCK(BIGTOGBK)

namespace gbbig {
namespace {

// Handles of the compiled-in store are 1-based indexes into this list.
struct Embedded {
  std::string_view name;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};
const Embedded kEmbedded[] = {
    {"GBTOBIG", gbbig_block_GBTOBIG, gbbig_block_GBTOBIG_end},
    {"BIGTOGB", gbbig_block_BIGTOGB, gbbig_block_BIGTOGB_end},
    {"GBKTOBIG", gbbig_block_GBKTOBIG, gbbig_block_GBKTOBIG_end},
    {"BIGTOGBK", gbbig_block_BIGTOGBK, gbbig_block_BIGTOGBK_end},
};
constexpr std::size_t kEmbeddedCount = sizeof kEmbedded / sizeof kEmbedded[0];

class EmbeddedStore final : public BlockStore {
 public:
  BlockHandle Find(std::string_view name) const override {
    for (std::size_t i = 0; i < kEmbeddedCount; ++i)
      if (kEmbedded[i].name == name) return i + 1;
    return 0;
  }
  const std::uint8_t* Lock(BlockHandle handle) const override {
    // Handles 1 to 4 stand for entries 0 to 3; anything else gives null.
    if (handle == 0 || handle > kEmbeddedCount) return nullptr;
    return kEmbedded[handle - 1].begin;
  }
  void Unlock(BlockHandle) const override {}
  void Release(BlockHandle) const override {}
};

}  // namespace

const BlockStore& EmbeddedBlocks() {
  static const EmbeddedStore store;
  return store;
}

BlockBytes EmbeddedBlock(std::string_view name) {
  for (const Embedded& block : kEmbedded)
    if (block.name == name) return {block.begin, static_cast<std::size_t>(block.end - block.begin)};
  return {nullptr, 0};
}

BlockHandle MapBlockStore::Find(std::string_view name) const {
  auto it = blocks_.find(name);
  // A name added with null data counts as absent.
  if (it == blocks_.end() || it->second.data == nullptr) return 0;
  // The handle is the address of the map's own value, which later additions do not move. It holds
  // only while this store lives, and Lock casts it back unchecked, so it must come from here.
  return reinterpret_cast<BlockHandle>(&it->second);
}

const std::uint8_t* MapBlockStore::Lock(BlockHandle handle) const {
  if (handle == 0) return nullptr;
  return reinterpret_cast<const BlockBytes*>(handle)->data;
}

}  // namespace gbbig
