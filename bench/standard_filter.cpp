// Converts standard input to standard output with the compiled-in tables, plainly or to the
// standard forms, so that tools/eval_standard.py measures the real conversion.
//   standard_filter gb2big|big2gb plain|standard
#include <cstdio>
#include <cstring>
#include <string>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/standard.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: standard_filter gb2big|big2gb plain|standard\n");
    return 2;
  }
  const bool gb = std::strcmp(argv[1], "gb2big") == 0;
  const bool standard = std::strcmp(argv[2], "standard") == 0;
  std::string in;
  char buf[1 << 16];
  for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, k);
  const gbbig::Direction d = gb ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
  const std::uint8_t* table = gbbig::EmbeddedBlock(gb ? "GBTOBIG" : "BIGTOGB").data;
  const std::string out = standard ? gbbig::StandardConvert(d, table, in)
                          : gb     ? gbbig::GbToBigLine(table, in)
                                   : gbbig::BigToGbLine(table, in);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
