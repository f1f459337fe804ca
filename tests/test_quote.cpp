// Names as messages and a terminal show them: quoted as coreutils quotes file names.
#include "system/quote.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

namespace gbbig {
namespace {

struct QuoteCase {
  const char* name;
  const char* shown;   // as ls shows it on a terminal
  const char* quoted;  // as a message names it
};

class LocaleTest : public ::testing::Test {
 protected:
  void Use(const char* locale) { ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale; }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  void Check(const QuoteCase* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::string name = cases[i].name;
      EXPECT_EQ(ShownName(name), cases[i].shown) << i;
      EXPECT_EQ(QuotedName(name), cases[i].quoted) << i;
    }
  }
};

TEST_F(LocaleTest, NamesInAUtf8Locale) {
  Use("C.UTF-8");
  const QuoteCase cases[] = {
      {"a.txt", "a.txt", "'a.txt'"},
      {"-", "-", "'-'"},
      {"", "''", "''"},
      {"dir/sub-1/x_y,z%+:@]", "dir/sub-1/x_y,z%+:@]", "'dir/sub-1/x_y,z%+:@]'"},
      {"a b", "'a b'", "'a b'"},
      // Characters the shell treats specially.
      {"a*b", "'a*b'", "'a*b'"},
      {"a=b", "'a=b'", "'a=b'"},
      {"a?", "'a?'", "'a?'"},
      {"a\\b", "'a\\b'", "'a\\b'"},
      {"$HOME", "'$HOME'", "'$HOME'"},
      {"#a", "'#a'", "'#a'"},
      {"a#", "a#", "'a#'"},
      {"~x", "'~x'", "'~x'"},
      {"x~", "x~", "'x~'"},
      {"{", "'{'", "'{'"},
      {"a{b}", "a{b}", "'a{b}'"},
      // A single quote: in double quotes where nothing else needs a backslash there.
      {"it's", "\"it's\"", "\"it's\""},
      {"it's a", "\"it's a\"", "\"it's a\""},
      {"it's $x", "'it'\\''s $x'", "'it'\\''s $x'"},
      {"a#'", "'a#'\\'''", "'a#'\\'''"},
      // Control bytes, as $'...'.
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"\na", "''$'\\n''a'", "''$'\\n''a'"},
      {"a\n", "'a'$'\\n'", "'a'$'\\n'"},
      {"\x1b[31mred", "''$'\\033''[31mred'", "''$'\\033''[31mred'"},
      {"tab\there\r", "'tab'$'\\t''here'$'\\r'", "'tab'$'\\t''here'$'\\r'"},
      {"\a\b\f\v", "''$'\\a\\b\\f\\v'", "''$'\\a\\b\\f\\v'"},
      {"\x01\x7f", "''$'\\001\\177'", "''$'\\001\\177'"},
      // Here coreutils 9.1 carries the state of its first scan into its second and writes
      // '''it'\''s'$'\n' (and for "\nit's\n" even a wrong '\n''it'...); this is the form meant.
      {"it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
      {"\n'", "''$'\\n'\\'''", "''$'\\n'\\'''"},
      // Characters of the locale, bytes that are none, a character cut off, a C1 control.
      {"中文.txt", "中文.txt", "'中文.txt'"},
      {"\xd6\xd0\xce\xc4.txt", "''$'\\326\\320\\316\\304''.txt'",
       "''$'\\326\\320\\316\\304''.txt'"},
      {"a\xe4\xb8", "'a'$'\\344\\270'", "'a'$'\\344\\270'"},
      {"\xc2\x85", "''$'\\302\\205'", "''$'\\302\\205'"},
  };
  Check(cases, std::size(cases));
}

TEST_F(LocaleTest, EveryByteAbove0x7FIsEscapedInTheCLocale) {
  Use("C");
  const QuoteCase cases[] = {
      {"a.txt", "a.txt", "'a.txt'"},
      {"中", "''$'\\344\\270\\255'", "''$'\\344\\270\\255'"},
      {"x\xa4\x40y", "'x'$'\\244''@y'", "'x'$'\\244''@y'"},
  };
  Check(cases, std::size(cases));
}

// A message quotes the name and gives errno's reason in one expression, in either order.
TEST_F(LocaleTest, QuotingLeavesErrnoAsItWas) {
  Use("C.UTF-8");
  errno = EACCES;
  EXPECT_EQ(QuotedName("bad\xe4\xb8"), "'bad'$'\\344\\270'");
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ShownName("\xff"), "''$'\\377'");
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
}  // namespace gbbig
