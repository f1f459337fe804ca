// The vocabulary over the standard forms, with the compiled-in tables and data: text made of
// its terms and pieces of them, converted in pieces, in ranges of windows and as a stream,
// equal to the whole; and text without a term as the standard forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/standard.h"
#include "conversion/vocabulary.h"

namespace gbbig {
namespace {

const std::uint8_t* Table(Direction d) {
  return EmbeddedBlock(d == Direction::GbToBig ? "GBTOBIG" : "BIGTOGB").data;
}

std::string Whole(Direction d, std::string_view s) { return VocabularyConvert(d, Table(d), s); }

const std::uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Text where terms meet, overlap and stand inside each other: terms, terms run together over a
// character they share, their first or last characters, ASCII, line breaks, full-width
// punctuation, and now and then a stray lead byte that pairs with what follows.
std::string RandomText(Direction d, const std::vector<std::string>& keys, std::mt19937& rng,
                       std::size_t n) {
  const std::string comma = d == Direction::GbToBig ? "\xa3\xac" : "\xa1\x41";
  std::string s;
  while (s.size() < n) {
    const std::string& key = keys[rng() % keys.size()];
    switch (rng() % 8) {
      case 0:
        s += key.substr(0, 2 * (1 + rng() % (key.size() / 2)));
        break;
      case 1:
        s += key.substr(2 * (rng() % (key.size() / 2)));
        break;
      case 2:
        s += "a\n"[rng() % 2];
        break;
      case 3:
        s += rng() % 4 ? comma : std::string(1, static_cast<char>(0xA1 + rng() % 0x5E));
        break;
      case 4:  // the key, then one that starts with the characters it ends with, run together
        for (int tries = 0; tries < 200; ++tries) {
          const std::string& next = keys[rng() % keys.size()];
          const std::size_t shared = 2 * (1 + rng() % (std::min(key.size(), next.size()) / 2 - 1));
          if (key.compare(key.size() - shared, shared, next, 0, shared) == 0) {
            s += key + next.substr(shared);
            break;
          }
        }
        break;
      default:
        s += key;
    }
  }
  return s;
}

// Character boundaries of a text as the direction's walk reads them, its end included.
std::vector<std::size_t> Boundaries(Direction d, std::string_view s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.size(); i += UnitLength(d, s.data() + i, s.size() - i))
    out.push_back(i);
  out.push_back(s.size());
  return out;
}

TEST(Vocabulary, BothBlocksRead) {
  for (Direction d : {Direction::GbToBig, Direction::BigToGb})
    EXPECT_GT(VocabularyKeys(d).size(), 500u);
}

// Pieces cut after a byte below 0x40 convert on their own; ranges cut at any character
// boundaries, each converted in a window of kVocabularyContext bytes on either side, put
// together give the whole too, also where a replaced term spans the cut.
TEST(Vocabulary, PiecesAndRangesEqualWhole) {
  std::mt19937 rng(7);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::vector<std::string> keys = VocabularyKeys(d);
    std::size_t changed = 0;
    for (int round = 0; round < 300; ++round) {
      const std::string in = RandomText(d, keys, rng, 1 + rng() % 600);
      const std::string whole = Whole(d, in);
      changed += whole.size() != in.size();

      std::string pieces;
      std::size_t start = 0;
      for (std::size_t i = 0; i < in.size(); ++i) {
        if (static_cast<std::uint8_t>(in[i]) < kBelowEveryPair && rng() % 2) {
          pieces += Whole(d, std::string_view(in).substr(start, i + 1 - start));
          start = i + 1;
        }
      }
      pieces += Whole(d, std::string_view(in).substr(start));
      ASSERT_EQ(pieces, whole);

      const std::vector<std::size_t> bounds = Boundaries(d, in);
      std::string ranges;
      for (std::size_t a = 0; a < in.size();) {
        std::size_t b = *std::lower_bound(bounds.begin(), bounds.end(),
                                          std::min(in.size(), a + 1 + rng() % 40));
        std::size_t w0 = 0;  // the last boundary kVocabularyContext or more before a
        for (std::size_t x : bounds)
          if (x + kVocabularyContext <= a) w0 = x;
        const std::size_t w1 = std::min(in.size(), b + kVocabularyContext);
        VocabularyConvertRange(d, Table(d), Bytes(in) + w0, w1 - w0, a - w0, b - w0, ranges);
        a = b;
      }
      ASSERT_EQ(ranges, whole) << "round " << round;
    }
    EXPECT_GT(changed, 100u);  // the text is made so that terms are replaced
  }
}

// A stream fed in pieces of every size, with bytes below 0x40 and without, converts as the
// whole: the cuts after such bytes and the cuts with context both happen.
TEST(Vocabulary, StreamEqualsWhole) {
  std::mt19937 rng(11);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::vector<std::string> keys = VocabularyKeys(d);
    for (int round = 0; round < 60; ++round) {
      std::string in = RandomText(d, keys, rng, 1 + rng() % 5000);
      if (round % 2)
        for (char& c : in)
          if (static_cast<std::uint8_t>(c) < kBelowEveryPair) c = '\xa1';
      const std::string whole = Whole(d, in);
      VocabularyStream stream(d, Table(d), round % 3 == 0 ? 0 : 1 + rng() % 300);
      std::string out;
      for (std::size_t at = 0; at < in.size();) {
        const std::size_t k = std::min(in.size() - at, std::size_t{1} + rng() % 100);
        stream.Feed(Bytes(in) + at, k, out);
        at += k;
      }
      stream.Finish(out);
      ASSERT_EQ(out, whole) << "round " << round;
    }
  }
}

// Where no term stands, the output is the standard forms' (the keys cut to their first
// character each can form no term of two or more).
TEST(Vocabulary, WithoutTermsAsStandardForms) {
  std::mt19937 rng(5);
  for (Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    const std::vector<std::string> keys = VocabularyKeys(d);
    std::string in;
    while (in.size() < 20000) in += keys[rng() % keys.size()].substr(0, 2) + "a\n "[rng() % 3];
    EXPECT_EQ(Whole(d, in), StandardConvert(d, Table(d), in));
  }
}

}  // namespace
}  // namespace gbbig
