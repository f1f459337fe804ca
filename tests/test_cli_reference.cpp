// Converts a whole file in memory with one call of the line converter: what gbbig must write
// for it without --crlf; with gbk, the superset codes of --gbk by the scalar walk, the reference
// of the superset pairing.  Used by test_cli.py.
// Usage: gbbig_cli_reference gb2big|big2gb IN OUT [gbk]
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/scalar_walk.h"
#include "conversion/tables.h"

namespace {
class Complain : public gbbig::MessageSink {
 public:
  void ShowMessage(std::string_view text) override { std::cerr << text << '\n'; }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "gbk")) return 2;
  const std::string_view command = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  Complain complain;
  gbbig::LoadedTables tables;
  gbbig::LoadTables(gbbig::EmbeddedBlocks(), complain, tables);
  std::string out = command == "gb2big" ? gbbig::GbToBigLine(tables.gbToBig.data, bytes)
                                        : gbbig::BigToGbLine(tables.bigToGb.data, bytes);
  if (argc == 5) {
    const auto d = command == "gb2big" ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
    const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
    gbbig::SupersetScalarWalk(d, gbbig::SupersetTable(d), from, bytes.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()));
  }
  std::ofstream(argv[3], std::ios::binary) << out;
  gbbig::ReleaseTables(gbbig::EmbeddedBlocks(), tables);
  return 0;
}
