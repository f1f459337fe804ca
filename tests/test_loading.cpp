// Loading and release of the two code tables, over a block store that can leave a block out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/line_convert.h"
#include "conversion/tables.h"

namespace gbbig {
namespace {

class RecordingSink : public MessageSink {
 public:
  void ShowMessage(std::string_view text) override { shown.emplace_back(text); }
  std::vector<std::string> shown;
};

// A map store that records every call made on it.
class RecordingStore : public MapBlockStore {
 public:
  BlockHandle Find(std::string_view name) const override {
    calls.push_back("Find " + std::string(name));
    return MapBlockStore::Find(name);
  }
  void Unlock(BlockHandle h) const override { calls.push_back(Call("Unlock", h)); }
  void Release(BlockHandle h) const override { calls.push_back(Call("Release", h)); }
  std::string Call(const char* what, BlockHandle h) const {
    return std::string(what) + (h == 0 ? " none" : h == gbHandle ? " GBTOBIG" : " BIGTOGB");
  }
  mutable std::vector<std::string> calls;
  BlockHandle gbHandle = 0;
};

// Both blocks filled with one byte, the GB2312 -> Big5 entries all A4 A4.
struct Blocks {
  std::vector<std::uint8_t> gbToBig = std::vector<std::uint8_t>(kGbToBigSize, 0xA4);
  std::vector<std::uint8_t> bigToGb = std::vector<std::uint8_t>(kBigToGbSize, 0xB0);
};

struct State {
  bool withGbToBig;
  bool withBigToGb;
  std::vector<std::string> messages;
  std::vector<std::string> finds;
};

TEST(Loading, EachStateShowsItsOneMessage) {
  const State kStates[] = {
      {true, true, {}, {"Find GBTOBIG", "Find BIGTOGB"}},
      {false, true, {"Load GBTOBIG Resource Error!"}, {"Find GBTOBIG"}},
      {false, false, {"Load GBTOBIG Resource Error!"}, {"Find GBTOBIG"}},
      {true, false, {"Load BIGTOGB Resource Error!"}, {"Find GBTOBIG", "Find BIGTOGB"}},
  };
  for (const State& s : kStates) {
    SCOPED_TRACE(std::string("GBTOBIG ") + (s.withGbToBig ? "present" : "missing") + ", BIGTOGB " +
                 (s.withBigToGb ? "present" : "missing"));
    Blocks blocks;
    RecordingStore store;
    if (s.withGbToBig) store.Add("GBTOBIG", {blocks.gbToBig.data(), blocks.gbToBig.size()});
    if (s.withBigToGb) store.Add("BIGTOGB", {blocks.bigToGb.data(), blocks.bigToGb.size()});
    RecordingSink sink;
    LoadedTables tables;
    LoadTables(store, sink, tables);
    EXPECT_EQ(s.messages, sink.shown);
    EXPECT_EQ(s.finds, store.calls);
    // Used in place: the pointers are the blocks' own bytes.
    EXPECT_EQ(s.withGbToBig ? blocks.gbToBig.data() : nullptr, tables.gbToBig.data);
    EXPECT_EQ(s.withGbToBig && s.withBigToGb ? blocks.bigToGb.data() : nullptr,
              tables.bigToGb.data);

    // GB2312 -> Big5 works whenever its table is there; a missing table copies pairs.
    EXPECT_EQ(s.withGbToBig ? "a\xA4\xA4" : "a\xD6\xD0",
              GbToBigLine(tables.gbToBig.data, "a\xD6\xD0"));
    EXPECT_EQ(s.withGbToBig && s.withBigToGb ? "\xB0\xB0z" : "\xA4\x40z",
              BigToGbLine(tables.bigToGb.data, "\xA4\x40z"));

    // Release after any loading: both handles unlocked and released, null ones too.
    store.gbHandle = tables.gbToBig.handle;
    store.calls.clear();
    ReleaseTables(store, tables);
    const std::string second = s.withGbToBig && s.withBigToGb ? "BIGTOGB" : "none";
    const std::string first = s.withGbToBig ? "GBTOBIG" : "none";
    EXPECT_EQ((std::vector<std::string>{"Unlock " + first, "Release " + first, "Unlock " + second,
                                        "Release " + second}),
              store.calls);
  }
}

TEST(Loading, ReleaseHarmlessAfterFailedLoad) {
  // Nothing found: both handles stay null, and both stores take the release calls for them.
  MapBlockStore empty;
  RecordingSink sink;
  LoadedTables tables;
  LoadTables(empty, sink, tables);
  ASSERT_EQ(0u, tables.gbToBig.handle);
  ASSERT_EQ(0u, tables.bigToGb.handle);
  ReleaseTables(empty, tables);
  ReleaseTables(EmbeddedBlocks(), tables);
  EXPECT_EQ(std::vector<std::string>{"Load GBTOBIG Resource Error!"}, sink.shown);
}

TEST(Loading, EmbeddedStoreHoldsTheTwoBlocksOnly) {
  const BlockStore& store = EmbeddedBlocks();
  const BlockBytes gb = EmbeddedBlock("GBTOBIG");
  const BlockBytes big = EmbeddedBlock("BIGTOGB");
  EXPECT_EQ(16544u, gb.size);
  EXPECT_EQ(35908u, big.size);
  ASSERT_NE(0u, store.Find("GBTOBIG"));
  ASSERT_NE(0u, store.Find("BIGTOGB"));
  EXPECT_EQ(gb.data, store.Lock(store.Find("GBTOBIG")));
  EXPECT_EQ(big.data, store.Lock(store.Find("BIGTOGB")));
  for (const char* other : {"", "gbtobig", "GBTOBIG ", "BIGTOGB.bin", "MAINICON", "TFORM1"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(0u, store.Find(other));
    EXPECT_EQ(nullptr, EmbeddedBlock(other).data);
  }
  EXPECT_EQ(nullptr, store.Lock(0));

  RecordingSink sink;
  LoadedTables tables;
  LoadTables(store, sink, tables);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(gb.data, tables.gbToBig.data);
  EXPECT_EQ(big.data, tables.bigToGb.data);
  ReleaseTables(store, tables);
}

}  // namespace
}  // namespace gbbig
