// Converts a whole file in memory with one call of the line converter: what gbbig must write
// for it without --crlf.  Used by test_cli.py.  Usage: gbbig_cli_reference gb2big|big2gb IN OUT
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/tables.h"

namespace {
class Complain : public gbbig::MessageSink {
 public:
  void ShowMessage(std::string_view text) override { std::cerr << text << '\n'; }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string_view command = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  Complain complain;
  gbbig::LoadedTables tables;
  gbbig::LoadTables(gbbig::EmbeddedBlocks(), complain, tables);
  const std::string out = command == "gb2big" ? gbbig::GbToBigLine(tables.gbToBig.data, bytes)
                                              : gbbig::BigToGbLine(tables.bigToGb.data, bytes);
  std::ofstream(argv[3], std::ios::binary) << out;
  gbbig::ReleaseTables(gbbig::EmbeddedBlocks(), tables);
  return 0;
}
