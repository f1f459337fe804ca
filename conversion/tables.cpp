/*
 * Finds and locks the two code tables in a block store, stopping with one message at the first
 * failure, and later gives both handles back; superset tables come from compiled-in blocks
 * instead.
 */
#include "conversion/tables.h"

namespace gbbig {
namespace {

// Find, then lock; a failure at either step leaves the pointer null.
void LoadOne(const BlockStore& store, std::string_view name, CodeTable& table) {
  table.handle = store.Find(name);
  table.data = store.Lock(table.handle);
}

void ReleaseOne(const BlockStore& store, const CodeTable& table) {
  // Reverse order of LoadOne: the lock goes before the handle it was taken on.
  store.Unlock(table.handle);
  store.Release(table.handle);
}

}  // namespace

void LoadTables(const BlockStore& store, MessageSink& messages, LoadedTables& tables) {
  LoadOne(store, kGbToBigBlock, tables.gbToBig);
  if (tables.gbToBig.data == nullptr) {
    messages.ShowMessage(kLoadGbToBigError);
    // tables.bigToGb stays as the caller passed it.
    return;
  }
  LoadOne(store, kBigToGbBlock, tables.bigToGb);
  if (tables.bigToGb.data == nullptr) messages.ShowMessage(kLoadBigToGbError);
}

const std::uint8_t* SupersetTable(Direction d) {
  const BlockBytes block = EmbeddedBlock(SupersetTableBlock(d));
  // The returned pointer carries no length, so the size is checked here.
  return block.size == kSupersetSize ? block.data : nullptr;
}

void ReleaseTables(const BlockStore& store, LoadedTables& tables) {
  ReleaseOne(store, tables.gbToBig);
  ReleaseOne(store, tables.bigToGb);
}

}  // namespace gbbig
