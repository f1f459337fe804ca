// The two line converters, over a synthetic table whose every entry tells where it was read:
// the entry in row r and column c holds the bytes 0xFE - r, 0xFE - c.  So GBTOBIG B0A1 (row 9,
// column 0) gives F5 FE, and BIGTOGB A440 (row 3, column 0) gives FB FE.  Every converted pair
// differs from its source pair in both bytes, so a pair copied unchanged shows.
//
// The scalar walk is held by the table of edge cases; the fast walk and the SWAR walk are held
// by the edge cases and by random inputs against the scalar walk.  In builds without the
// vectors of conversion/simd.h (GBBIG_PORTABLE) the fast walk is the SWAR walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/code_table.h"
#include "conversion/direction.h"
#include "conversion/line_convert.h"
#include "conversion/scalar_walk.h"
#include "conversion/simd.h"

namespace gbbig {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Path { kScalar, kFast, kSwar };

const char* Name(Direction d) { return d == Direction::GbToBig ? "GbToBig" : "BigToGb"; }
const char* Name(Path p) {
  if (p == Path::kFast) return GBBIG_HAVE_SSE2 ? "fast (SSE2)" : "fast (SWAR)";
  return p == Path::kScalar ? "scalar" : "SWAR";
}

Bytes SyntheticTable(std::size_t rows, std::size_t cols) {
  Bytes t(2 * rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      t[2 * (r * cols + c)] = static_cast<std::uint8_t>(0xFE - r);
      t[2 * (r * cols + c) + 1] = static_cast<std::uint8_t>(0xFE - c);
    }
  return t;
}

const Bytes& SyntheticGbToBig() {
  static const Bytes t = SyntheticTable(kGbToBigRows, kGbToBigCols);
  return t;
}
const Bytes& SyntheticBigToGb() {
  static const Bytes t = SyntheticTable(kBigToGbRows, kBigToGbCols);
  return t;
}
const std::uint8_t* Synthetic(Direction d) {
  return d == Direction::GbToBig ? SyntheticGbToBig().data() : SyntheticBigToGb().data();
}

std::size_t Piece(Direction d, Path p, const std::uint8_t* table, const std::uint8_t* in,
                  std::size_t n, std::uint8_t* out, bool last) {
  switch (p) {
    case Path::kScalar:
      return ScalarWalk(d, table, in, n, out, last);
    case Path::kFast:
      return PieceConvert(d, table, in, n, out, last);
    case Path::kSwar:
      return PieceConvertSwar(d, table, in, n, out, last);
  }
  return 0;
}

// What the scalar walk gives for the whole of in, and for in as a piece that is not the last.
struct Expected {
  Bytes whole;
  std::size_t pieceDone;
};
Expected ScalarExpected(Direction d, const std::uint8_t* table, const Bytes& in) {
  Expected e{Bytes(in.size()), 0};
  ScalarWalk(d, table, in.data(), in.size(), e.whole.data(), true);
  Bytes piece(in.size());
  e.pieceDone = ScalarWalk(d, table, in.data(), in.size(), piece.data(), false);
  return e;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (std::uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

struct EdgeCase {
  const char* what;
  Direction dir;
  Bytes in;
  Bytes out;
};

const EdgeCase kEdgeCases[] = {
    {"empty line", Direction::GbToBig, {}, {}},
    {"empty line", Direction::BigToGb, {}, {}},
    {"bytes below A1 unchanged",
     Direction::GbToBig,
     {'a', 0x01, 0x7F, 0x80, 0x9F, 0xA0, 0x0D, 0x0A},
     {'a', 0x01, 0x7F, 0x80, 0x9F, 0xA0, 0x0D, 0x0A}},
    {"bytes below A1 unchanged",
     Direction::BigToGb,
     {0x40, 0x7E, 0x81, 0xA0, 0x40, 0x20},
     {0x40, 0x7E, 0x81, 0xA0, 0x40, 0x20}},
    {"last byte alone stays", Direction::GbToBig, {0xB0, 0xA1, 0xB0}, {0xF5, 0xFE, 0xB0}},
    {"last byte alone stays", Direction::BigToGb, {0xA4, 0x40, 0xA4}, {0xFB, 0xFE, 0xA4}},
    {"lone lead byte", Direction::GbToBig, {0xD6}, {0xD6}},
    {"trail below A1: both single", Direction::GbToBig, {0xB0, 0x41}, {0xB0, 0x41}},
    {"Big5 trail 40-7E pairs in GB: no", Direction::GbToBig, {0xA4, 0x40}, {0xA4, 0x40}},
    {"ASCII then pair", Direction::GbToBig, {0x41, 0xD6, 0xD0}, {0x41, 0xCF, 0xCF}},
    {"row of lead A1", Direction::GbToBig, {0xA1, 0xA1}, {0xFE, 0xFE}},
    {"lead AA shares the row of B0", Direction::GbToBig, {0xAA, 0xA1}, {0xF5, 0xFE}},
    {"lead AF shares the row of B5",
     Direction::GbToBig,
     {0xAF, 0xFE, 0xB5, 0xFE},
     {0xF0, 0xA1, 0xF0, 0xA1}},
    {"last entry", Direction::GbToBig, {0xFE, 0xFE}, {0xA7, 0xA1}},
    {"three leads in a row", Direction::GbToBig, {0xA1, 0xA1, 0xA1}, {0xFE, 0xFE, 0xA1}},
    {"three leads in a row", Direction::BigToGb, {0xA1, 0xA1, 0xA1}, {0xFE, 0x9D, 0xA1}},
    {"trail 40 pairs", Direction::BigToGb, {0xA4, 0x40}, {0xFB, 0xFE}},
    {"trail below 40: both single", Direction::BigToGb, {0xA4, 0x31}, {0xA4, 0x31}},
    {"81-A0 alone, then a pair", Direction::BigToGb, {0x8E, 0xA4, 0x40}, {0x8E, 0xFB, 0xFE}},
    {"trail 7F-A0 looked up",
     Direction::BigToGb,
     {0xA1, 0x80, 0xA1, 0x7E},
     {0xFE, 0xBE, 0xFE, 0xC0}},
    {"pair swallows a would-be lead", Direction::BigToGb, {0xA4, 0xA4, 0x40}, {0xFB, 0x9A, 0x40}},
    {"last entry", Direction::BigToGb, {0xFE, 0xFE}, {0xA1, 0x40}},
    {"00 passes, nothing after it lost",
     Direction::GbToBig,
     {0x41, 0x00, 0xB0, 0xA1, 0x00, 0x00, 0x42},
     {0x41, 0x00, 0xF5, 0xFE, 0x00, 0x00, 0x42}},
    {"00 passes, nothing after it lost",
     Direction::BigToGb,
     {0x00, 0xA4, 0x40, 0x00, 0xA4},
     {0x00, 0xFB, 0xFE, 0x00, 0xA4}},
    {"00 is no trail", Direction::BigToGb, {0xA4, 0x00, 0x40}, {0xA4, 0x00, 0x40}},
    {"FF lead: pair copied, walk moves by two",
     Direction::GbToBig,
     {0xFF, 0xB0, 0xA1},
     {0xFF, 0xB0, 0xA1}},
    {"FF trail: pair copied",
     Direction::GbToBig,
     {0xA1, 0xFF, 0xA1, 0xA1},
     {0xA1, 0xFF, 0xFE, 0xFE}},
    {"FF FF", Direction::GbToBig, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
    {"FF lead: pair copied, walk moves by two",
     Direction::BigToGb,
     {0xFF, 0x40, 0xA4, 0x40},
     {0xFF, 0x40, 0xFB, 0xFE}},
    {"FF trail: pair copied", Direction::BigToGb, {0xA4, 0xFF, 0x40}, {0xA4, 0xFF, 0x40}},
};

std::vector<std::pair<Direction, const std::uint8_t*>> AllTables() {
  return {{Direction::GbToBig, SyntheticGbToBig().data()},
          {Direction::BigToGb, SyntheticBigToGb().data()},
          {Direction::GbToBig, EmbeddedBlock("GBTOBIG").data},
          {Direction::BigToGb, EmbeddedBlock("BIGTOGB").data},
          {Direction::GbToBig, nullptr},
          {Direction::BigToGb, nullptr}};
}

TEST(LineConvert, EdgeCasesEveryEntryPoint) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(std::string(Name(c.dir)) + ": " + c.what + ": " + Hex(c.in));
    const std::uint8_t* table = Synthetic(c.dir);
    const std::string line = Str(c.in);
    EXPECT_EQ(Str(c.out),
              c.dir == Direction::GbToBig ? GbToBigLine(table, line) : BigToGbLine(table, line));
    EXPECT_EQ(Str(c.out), LineConvert(c.dir, table, line));
    for (Path p : {Path::kScalar, Path::kFast, Path::kSwar}) {
      SCOPED_TRACE(Name(p));
      Bytes out(c.in.size());
      EXPECT_EQ(c.in.size(), Piece(c.dir, p, table, c.in.data(), c.in.size(), out.data(), true));
      EXPECT_EQ(Hex(c.out), Hex(out));
      Bytes inPlace = c.in;
      Piece(c.dir, p, table, inPlace.data(), inPlace.size(), inPlace.data(), true);
      EXPECT_EQ(Hex(c.out), Hex(inPlace));
    }
  }
}

TEST(LineConvert, PointerFormsMatchStringForms) {
  const Bytes in = {0x41, 0xB0, 0xA1, 0xA4, 0x40, 0xA4};
  Bytes gb(in.size()), big(in.size());
  GbToBigLine(SyntheticGbToBig().data(), in.data(), in.size(), gb.data());
  BigToGbLine(SyntheticBigToGb().data(), in.data(), in.size(), big.data());
  EXPECT_EQ(Str(gb), GbToBigLine(SyntheticGbToBig().data(), Str(in)));
  EXPECT_EQ(Str(big), BigToGbLine(SyntheticBigToGb().data(), Str(in)));
  EXPECT_EQ(Hex(gb), Hex(Bytes{0x41, 0xF5, 0xFE, 0xA4, 0x40, 0xA4}));
  EXPECT_EQ(Hex(big), Hex(Bytes{0x41, 0xEF, 0x9D, 0xFB, 0xFE, 0xA4}));
}

// With no table the walk pairs bytes exactly as with one, and copies each pair unchanged.
TEST(LineConvert, NullTableCopiesPairsAndPairsAlike) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(std::string(Name(c.dir)) + ": " + c.what);
    const std::string line = Str(c.in);
    EXPECT_EQ(line, c.dir == Direction::GbToBig ? GbToBigLine(nullptr, line)
                                                : BigToGbLine(nullptr, line));
    for (Path p : {Path::kScalar, Path::kFast, Path::kSwar}) {
      Bytes withTable(c.in.size()), without(c.in.size());
      EXPECT_EQ(
          Piece(c.dir, p, Synthetic(c.dir), c.in.data(), c.in.size(), withTable.data(), false),
          Piece(c.dir, p, nullptr, c.in.data(), c.in.size(), without.data(), false));
    }
  }
}

// 5,000-byte lines: all pairs; and, shifted by one ASCII byte, ending in a lone lead byte.
TEST(LineConvert, LongLinesConvertWhole) {
  const std::uint8_t* table = SyntheticGbToBig().data();
  Bytes pairs, pairsOut, shifted{'a'}, shiftedOut{'a'};
  for (int k = 0; k < 2500; ++k) {
    pairs.insert(pairs.end(), {0xB0, 0xA1});
    pairsOut.insert(pairsOut.end(), {0xF5, 0xFE});
  }
  for (int k = 0; k < 2499; ++k) {
    shifted.insert(shifted.end(), {0xB0, 0xA1});
    shiftedOut.insert(shiftedOut.end(), {0xF5, 0xFE});
  }
  shifted.push_back(0xB0);
  shiftedOut.push_back(0xB0);
  ASSERT_EQ(5000u, pairs.size());
  ASSERT_EQ(5000u, shifted.size());
  EXPECT_EQ(Str(pairsOut), GbToBigLine(table, Str(pairs)));
  EXPECT_EQ(Str(shiftedOut), GbToBigLine(table, Str(shifted)));
}

// Random bytes, weighted toward 0x40-0xFF and the bytes that matter to the walk.
Bytes RandomLine(std::mt19937& rng, std::size_t length) {
  Bytes b(length);
  for (auto& c : b) {
    const unsigned r = rng() % 100;
    if (r < 6)
      c = "\r\n\0"[rng() % 3];
    else if (r < 18)
      c = static_cast<std::uint8_t>(0x20 + rng() % 0x20);
    else if (r < 28) {
      static const std::uint8_t kSpecial[] = {0x3F, 0x40, 0x7E, 0x7F, 0xA0, 0xA1, 0xFE, 0xFF};
      c = kSpecial[rng() % 8];
    } else
      c = static_cast<std::uint8_t>(0x40 + rng() % 0xC0);
  }
  return b;
}

// Text-like bytes: ASCII words and long runs of pairs (so whole 64-byte windows of pairs, at
// even and odd starts), with a lone high byte now and then.
Bytes RandomText(std::mt19937& rng, std::size_t length) {
  Bytes b;
  while (b.size() < length) {
    const unsigned r = rng() % 10;
    if (r < 4) {
      for (unsigned n = 1 + rng() % 60; n > 0; --n) {
        b.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x5F));  // A1-FF
        b.push_back(static_cast<std::uint8_t>(0x40 + rng() % 0xC0));
      }
    } else if (r < 9) {
      for (unsigned n = 1 + rng() % 12; n > 0; --n)
        b.push_back(static_cast<std::uint8_t>(0x20 + rng() % 0x60));
    } else {
      b.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x5F));
    }
  }
  b.resize(length);
  return b;
}

std::size_t RandomLength(std::mt19937& rng) {
  const unsigned r = rng() % 100;
  if (r < 78) return rng() % 301;
  if (r < 93) return 60 + rng() % 140;  // around the 64- and 128-byte window edges
  if (r < 97) return 2048 * (1 + rng() % 2) - 70 + rng() % 140;  // around the 2 KB blocks
  return 300 + rng() % 5000;
}

TEST(LineConvert, AgreesWithScalarWalk) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = RandomLength(rng);
    const Bytes in = round % 3 == 0 ? RandomText(rng, length) : RandomLine(rng, length);
    for (const auto& [dir, table] : AllTables()) {
      const Expected expected = ScalarExpected(dir, table, in);
      for (Path p : {Path::kFast, Path::kSwar}) {
        SCOPED_TRACE(std::string(Name(dir)) + " " + Name(p) + (table ? "" : " no table") +
                     " round " + std::to_string(round) + ": " + Hex(in));
        Bytes out(in.size());
        ASSERT_EQ(in.size(), Piece(dir, p, table, in.data(), in.size(), out.data(), true));
        ASSERT_EQ(expected.whole, out);

        Bytes inPlace = in;
        Piece(dir, p, table, inPlace.data(), inPlace.size(), inPlace.data(), true);
        ASSERT_EQ(expected.whole, inPlace);

        // A piece that is not the last: the same bytes, except a trailing lead left over.
        Bytes piece(in.size());
        ASSERT_EQ(expected.pieceDone,
                  Piece(dir, p, table, in.data(), in.size(), piece.data(), false));
        ASSERT_TRUE(std::equal(piece.begin(),
                               piece.begin() + static_cast<std::ptrdiff_t>(expected.pieceDone),
                               expected.whole.begin()));
      }
    }
  }
}

// A stream cut at random points, each piece converted after the byte left over from the one
// before, gives what converting it whole gives; for the scalar walk this holds its handling of
// a piece's last byte against its own whole walk.
TEST(LineConvert, PiecesEqualWhole) {
  std::mt19937 rng(7);
  for (int round = 0; round < 1000; ++round) {
    const std::size_t length = rng() % 2 ? rng() % 200 : rng() % 3000;
    const Bytes in = round % 2 ? RandomText(rng, length) : RandomLine(rng, length);
    for (const auto& [dir, table] : AllTables()) {
      const Bytes whole = ScalarExpected(dir, table, in).whole;
      for (Path p : {Path::kScalar, Path::kFast, Path::kSwar}) {
        SCOPED_TRACE(std::string(Name(dir)) + " " + Name(p) + " round " + std::to_string(round));
        Bytes joined, carry;
        std::size_t at = 0;
        while (true) {
          const std::size_t cut = std::min(in.size(), at + rng() % 150);
          const bool last = cut == in.size();
          Bytes data = carry;
          data.insert(data.end(), in.begin() + at, in.begin() + cut);
          Bytes out(data.size());
          const std::size_t done = Piece(dir, p, table, data.data(), data.size(), out.data(), last);
          ASSERT_GE(done + 1, data.size());
          joined.insert(joined.end(), out.begin(), out.begin() + done);
          carry.assign(data.begin() + done, data.end());
          at = cut;
          if (last) break;
        }
        ASSERT_EQ(whole, joined);
      }
    }
  }
}

// The superset pairing of --gbk: the scalar walk held by a table of cases over a synthetic
// superset table (row r, column c hold 0xFE - r, 0xFE - c: lead 0x81 is row 0, trail 0x40
// column 0), the fast and SWAR walks by random inputs against it, whole and in pieces.
std::size_t SupersetPiece(Direction d, Path p, const std::uint8_t* table, const std::uint8_t* in,
                          std::size_t n, std::uint8_t* out, bool last) {
  switch (p) {
    case Path::kScalar:
      return SupersetScalarWalk(d, table, in, n, out, last);
    case Path::kFast:
      return SupersetPieceConvert(d, table, in, n, out, last);
    case Path::kSwar:
      return SupersetPieceConvertSwar(d, table, in, n, out, last);
  }
  return 0;
}

const Bytes& SyntheticSuperset() {
  static const Bytes t = SyntheticTable(kSupersetRows, kSupersetCols);
  return t;
}

const EdgeCase kSupersetCases[] = {
    {"GBK lead 86, trail B4 (a name), then ASCII",
     Direction::GbToBig,
     {0x86, 0xB4, 0x41},
     {0xF9, 0x8A, 0x41}},
    {"GBK trail 80 pairs", Direction::GbToBig, {0xA4, 0x80}, {0xDB, 0xBE}},
    {"GBK trail 7F: both single", Direction::GbToBig, {0x81, 0x7F}, {0x81, 0x7F}},
    {"80 is no lead", Direction::GbToBig, {0x80, 0x40}, {0x80, 0x40}},
    {"FF alone, then a pair", Direction::GbToBig, {0xFF, 0x81, 0x40}, {0xFF, 0xFE, 0xFE}},
    {"lone lead at the end", Direction::GbToBig, {0x41, 0x81}, {0x41, 0x81}},
    {"code page 950: 81 is no trail", Direction::BigToGb, {0x81, 0x81, 0x40},
     {0x81, 0xFE, 0xFE}},
    {"code page 950: trail 80-A0 pairs with nothing", Direction::BigToGb, {0xA4, 0x80, 0xA0},
     {0xA4, 0x80, 0xA0}},
    {"code page 950: trail 7E and A1 pair", Direction::BigToGb, {0xF9, 0x7E, 0xF9, 0xA1},
     {0x86, 0xC0, 0x86, 0x9D}},
    {"trail below 40: both single", Direction::BigToGb, {0xA4, 0x3F}, {0xA4, 0x3F}},
};

TEST(SupersetWalk, CasesEveryPath) {
  for (const EdgeCase& c : kSupersetCases) {
    SCOPED_TRACE(std::string(Name(c.dir)) + ": " + c.what + ": " + Hex(c.in));
    const std::uint8_t* table = SyntheticSuperset().data();
    EXPECT_EQ(Str(c.out), SupersetLineConvert(c.dir, table, Str(c.in)));
    for (Path p : {Path::kScalar, Path::kFast, Path::kSwar}) {
      SCOPED_TRACE(Name(p));
      Bytes out(c.in.size());
      EXPECT_EQ(c.in.size(),
                SupersetPiece(c.dir, p, table, c.in.data(), c.in.size(), out.data(), true));
      EXPECT_EQ(Hex(c.out), Hex(out));
    }
  }
}

TEST(SupersetWalk, AgreesWithScalarWalkWholeAndInPieces) {
  std::mt19937 rng(936950);
  const std::pair<Direction, const std::uint8_t*> tables[] = {
      {Direction::GbToBig, SyntheticSuperset().data()},
      {Direction::BigToGb, SyntheticSuperset().data()},
      {Direction::GbToBig, EmbeddedBlock("GBKTOBIG").data},
      {Direction::BigToGb, EmbeddedBlock("BIGTOGBK").data},
      {Direction::BigToGb, nullptr}};
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = RandomLength(rng);
    const Bytes in = round % 3 == 0 ? RandomText(rng, length) : RandomLine(rng, length);
    for (const auto& [dir, table] : tables) {
      Bytes whole(in.size());
      SupersetScalarWalk(dir, table, in.data(), in.size(), whole.data(), true);
      for (Path p : {Path::kScalar, Path::kFast, Path::kSwar}) {
        SCOPED_TRACE(std::string(Name(dir)) + " " + Name(p) + (table ? "" : " no table") +
                     " round " + std::to_string(round) + ": " + Hex(in));
        Bytes out(in.size());
        ASSERT_EQ(in.size(), SupersetPiece(dir, p, table, in.data(), in.size(), out.data(), true));
        ASSERT_EQ(whole, out);
        Bytes joined, carry;
        std::size_t at = 0;
        for (bool last = false; !last;) {
          const std::size_t cut = std::min(in.size(), at + rng() % 150);
          last = cut == in.size();
          Bytes data = carry;
          data.insert(data.end(), in.begin() + at, in.begin() + cut);
          Bytes piece(data.size());
          const std::size_t done =
              SupersetPiece(dir, p, table, data.data(), data.size(), piece.data(), last);
          ASSERT_GE(done + 1, data.size());
          joined.insert(joined.end(), piece.begin(), piece.begin() + done);
          carry.assign(data.begin() + done, data.end());
          at = cut;
        }
        ASSERT_EQ(whole, joined);
      }
    }
  }
}

}  // namespace
}  // namespace gbbig
