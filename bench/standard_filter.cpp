// Converts standard input to standard output with the compiled-in tables, plainly, to the
// standard forms (streamed with StandardStream) or with the vocabulary (the whole input in one
// conversion), so that tools/eval_standard.py measures the real conversion and
// tests/test_cli.py has references; with gbk, by the superset pairing of --gbk through its
// superset tables.
//   standard_filter gb2big|big2gb plain|standard|vocabulary [gbk]
#include <cstdio>
#include <cstring>
#include <string>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/standard.h"
#include "conversion/tables.h"
#include "conversion/vocabulary.h"

int main(int argc, char** argv) {
  const bool gbk = argc == 4 && std::strcmp(argv[3], "gbk") == 0;
  if (argc != 3 && !gbk) {
    std::fprintf(stderr, "usage: standard_filter gb2big|big2gb plain|standard|vocabulary [gbk]\n");
    return 2;
  }
  const bool gb = std::strcmp(argv[1], "gb2big") == 0;
  const bool standard = std::strcmp(argv[2], "standard") == 0;
  const gbbig::Direction d = gb ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
  const gbbig::Pairing pairing = gbk ? gbbig::Pairing::Superset : gbbig::Pairing::Plain;
  const std::uint8_t* table =
      gbk ? gbbig::SupersetTable(d) : gbbig::EmbeddedBlock(gb ? "GBTOBIG" : "BIGTOGB").data;
  static std::uint8_t buf[1 << 16];
  std::string out;
  if (standard) {  // streamed, in bounded memory
    gbbig::StandardStream stream(d, table, 64 * 1024, pairing);
    for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, stdin)) > 0; out.clear()) {
      stream.Feed(buf, k, out);
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
    stream.Finish(out);
  } else {
    std::string in;
    for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, stdin)) > 0;)
      in.append(reinterpret_cast<const char*>(buf), k);
    if (std::strcmp(argv[2], "vocabulary") == 0)
      out = gbbig::VocabularyConvert(d, table, in);
    else
      out = gbk  ? gbbig::SupersetLineConvert(d, table, in)
            : gb ? gbbig::GbToBigLine(table, in)
                 : gbbig::BigToGbLine(table, in);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
