// The texts, the conversion command and WriteDestination, with real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/commands.h"
#include "system/errors.h"
#include "conversion/line_convert.h"
#include "conversion/tables.h"
#include "conversion/text.h"
#include "tests/file_support.h"

namespace gbbig {
namespace {

namespace fs = std::filesystem;
using namespace testing_files;  // NOLINT(build/namespaces)
using Lines = std::vector<std::string>;

Lines LinesOf(const Text& t) {
  Lines lines;
  for (std::size_t i = 0; i < t.Count(); ++i) lines.emplace_back(t.Line(i));
  return lines;
}

// ---- Text ----

struct DivisionCase {
  std::string bytes;
  Lines lines;
};

TEST(Text, DividesAtCrLfOnly) {
  const std::vector<DivisionCase> cases = {
      {"", {}},
      {"abc", {"abc"}},
      {"abc\r\n", {"abc"}},  // a final CR LF starts no line
      {"abc\r\n\r\n", {"abc", ""}},
      {"\r\n", {""}},
      {"\r\n\r\nx", {"", "", "x"}},
      {"a\rb\nc", {"a\rb\nc"}},  // lone CR and LF belong to the line
      {"a\r\r\nb", {"a\r", "b"}},
      {"a\n\r\nb\r", {"a\n", "b\r"}},
      {std::string("a\0b\r\n\0", 6), {std::string("a\0b", 3), std::string(1, '\0')}},
  };
  for (const DivisionCase& c : cases) {
    const Text t(c.bytes);
    EXPECT_EQ(t.Count(), c.lines.size()) << testing::PrintToString(c.bytes);
    EXPECT_EQ(LinesOf(t), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(Text, AppendAddsCrLfAndKeepsTheIndexTrue) {
  Text t;
  EXPECT_EQ(t.Count(), 0u);
  t.Append("one");
  t.Append("");
  t.Append("three");
  EXPECT_EQ(t.Whole(), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(LinesOf(t), (Lines{"one", "", "three"}));

  // A text without its final break gets one before the new line.
  Text u(std::string("a\r\nb"));
  ASSERT_EQ(u.Count(), 2u);
  u.Append("c");
  EXPECT_EQ(u.Whole(), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(LinesOf(u), (Lines{"a", "b", "c"}));
  Text v(std::string("x\r"));
  v.Append("y");
  EXPECT_EQ(v.Whole(), "x\r\r\ny\r\n");
  EXPECT_EQ(LinesOf(v), (Lines{"x\r", "y"}));

  // A line of the text itself, appended to it.
  Text w(std::string("self\r\n"));
  for (int i = 0; i < 5; ++i) w.Append(w.Line(0));
  EXPECT_EQ(w.Count(), 6u);
  EXPECT_EQ(w.Line(5), "self");

  // Changes after a count are seen by the next count.
  u.Assign("p\r\nq\r\nr");
  EXPECT_EQ(LinesOf(u), (Lines{"p", "q", "r"}));
  u.Empty();
  EXPECT_EQ(u.Count(), 0u);
  EXPECT_EQ(u.Whole(), "");
  u.Append("z");
  EXPECT_EQ(LinesOf(u), (Lines{"z"}));
}

TEST(Text, LargeTextCountsEveryLine) {
  std::string bytes;
  const std::size_t n = 2'000'000;
  bytes.reserve(n * 12);
  for (std::size_t i = 0; i < n; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const Text t(std::move(bytes));
  ASSERT_EQ(t.Count(), n);
  EXPECT_EQ(t.Line(0), "line 0");
  EXPECT_EQ(t.Line(1234567), "line 1234567");
  EXPECT_EQ(t.Line(n - 1), "line " + std::to_string(n - 1));
}

// ---- the default error report ----

TEST(ErrorReport, AddsAFullStopOnlyAfterHigherCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Stream write error", "Stream write error."},
      {CannotCreateFile(""), "Cannot create file "},
      {CannotCreateFile("out.txt"), "Cannot create file out.txt."},
      {CannotOpenFile("a"), "Cannot open file a."},
      {"ends.", "ends."},
      {"dash-", "dash-"},  // 0x2D sorts below the stop
      {"slash/", "slash/."},
      {"\xA4\xA4", "\xA4\xA4."},  // bytes above 0x7F sort after it too
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorReportText(message), shown);
}

// ---- the command and the delivery ----

class RecordingClipboard : public ClipboardSink {
 public:
  void Deliver(const Text& output) override { deliveries.push_back(output.Whole()); }
  std::vector<std::string> deliveries;
};

class NoMessages : public MessageSink {
 public:
  void ShowMessage(std::string_view text) override { ADD_FAILURE() << text; }
};

class Commands : public testing::Test {
 protected:
  void SetUp() override {
    NoMessages messages;
    LoadTables(EmbeddedBlocks(), messages, tables_);
    char pattern[] = "/tmp/gbbig-commands-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    ReleaseTables(EmbeddedBlocks(), tables_);
  }
  // A conversion button of the window: the text converted, then the destination written.
  void Run(Direction d, const Text& input, Text& output, const DestinationChoice& choice) {
    ConvertText(d, tables_, input, output);
    WriteDestination(output, choice, clipboard_);
  }
  // The expected output: each line through the line converter, then CR LF.
  std::string Expected(Direction d, const Text& input) {
    std::string whole;
    for (std::size_t i = 0; i < input.Count(); ++i) {
      whole += LineConvert(d, TableFor(tables_, d), input.Line(i));
      whole += "\r\n";
    }
    return whole;
  }
  LoadedTables tables_;
  RecordingClipboard clipboard_;
  fs::path dir_, old_;
};

DestinationChoice File(std::string name) { return {DestinationOption::File, std::move(name)}; }

// GB2312 and Big5 bytes of a few characters ("中文" and more), ASCII and odd bytes.
const std::string kGbLine = "\xD6\xD0\xCE\xC4 \xBC\xF2\xCC\xE5\xD7\xD6, ASCII \xA1\xA3";
const std::string kBigLine = "\xA4\xA4\xA4\xE5 \xC1\x63\xC5\xE9\xA6\x72, ASCII \xA1\x43";

struct FileCase {
  const char* what;
  Direction direction;
  std::string input;
  std::string fileBytes;  // empty: computed through the line converter
};

TEST_F(Commands, WriteTheTextFileFormat) {
  const std::string zeros("a\0b\0\xD6\xD0", 6);
  const std::vector<FileCase> cases = {
      {"empty text: 0 bytes", Direction::GbToBig, "", ""},
      {"one line, no final break", Direction::GbToBig, "plain ASCII", "plain ASCII\r\n"},
      {"one final break", Direction::BigToGb, "abc\r\n", "abc\r\n"},
      {"two final breaks", Direction::GbToBig, "abc\r\n\r\n", "abc\r\n\r\n"},
      {"empty lines", Direction::BigToGb, "\r\n\r\nx\r\n\r\n", "\r\n\r\nx\r\n\r\n"},
      {"lone CR and LF stay in their line", Direction::GbToBig, "a\rb\nc", "a\rb\nc\r\n"},
      {"GB2312 line", Direction::GbToBig, kGbLine + "\r\n" + kGbLine, ""},
      {"Big5 line", Direction::BigToGb, kBigLine + "\r\n\r\n" + kBigLine + "\r\n", ""},
      {"0x00 kept, line converted whole", Direction::GbToBig, zeros + "\r\n" + zeros, ""},
      {"a line starting with 0x00", Direction::BigToGb, std::string("\0\xA4\xA4", 3), ""},
      {"a line over 255 bytes", Direction::GbToBig, std::string(100'001, '\xB0'), ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("out.txt", "old content that must go");
    const Text input(c.input);
    Text output(std::string("left over from before\r\n"));
    Run(c.direction, input, output, File("out.txt"));
    const std::string expected = c.fileBytes.empty() ? Expected(c.direction, input) : c.fileBytes;
    EXPECT_EQ(ReadFile("out.txt"), expected);
    EXPECT_EQ(output.Whole(), expected);
    // As many lines as the input, each as long as its input line.
    ASSERT_EQ(output.Count(), input.Count());
    for (std::size_t i = 0; i < input.Count(); ++i)
      EXPECT_EQ(output.Line(i).size(), input.Line(i).size());
    EXPECT_TRUE(clipboard_.deliveries.empty());
  }
}

// The command walks the whole text at once; line by line (Expected) is what it must give: the
// same bytes, lines and line lengths.  The cases put leads, pairs, 0x00 and 0xFF against every
// kind of break, and random texts of those bytes put breaks at every place in the walk's
// 64-byte windows and 2 KB blocks.
TEST_F(Commands, WholeTextWalkGivesWhatLineByLineGives) {
  const auto check = [&](Direction d, const std::string& bytes) {
    const Text input(bytes);
    Text output(std::string("left over\r\n"));
    Run(d, input, output, {});
    ASSERT_EQ(output.Whole(), Expected(d, input)) << testing::PrintToString(bytes);
    ASSERT_EQ(output.Count(), input.Count());
    for (std::size_t i = 0; i < input.Count(); ++i)
      ASSERT_EQ(output.Line(i).size(), input.Line(i).size());
  };
  const std::vector<std::string> cases = {
      "\xB0\r\n\xA1\xA1",          // a lead before CR LF, a pair after it
      "\xA4\r\n\x40\x41",          // a Big5 trail just after the break
      "\xB0\xA1\xB0\r\n",          // a lone last lead of a line with its break
      "\xB0\r\xA1\xA1\xB0\n\xA1",  // leads before a lone CR and a lone LF, inside one line
      "\xA4\r\r\n\xA4\x40\r",      // CR CR LF; the text ends in a lone CR
      "\xA4\x40\n",                // the text ends in a lone LF
      "\xA1\xA1\xA1",              // the text ends in a lone lead, no break
      "\r\n\r\n\xB0\r\n\r\n",      // empty lines around a lead
      "\r",
      "\n",
      "\n\r",
      "\r\n",
      "\xB0",
      std::string("\xB0\0\r\n\0\xA1\xA1\r\n", 9),  // 0x00 before a break and starting a line
      "\xFF\r\n\xFF\xFF\xFE\xFF\r\n\xA1",          // pairs no table covers, at breaks
      std::string(300, '\xB0') + "\r\n" + std::string(301, '\xA4') + "\r\n\x40",
  };
  for (const Direction d : {Direction::GbToBig, Direction::BigToGb})
    for (const std::string& c : cases) check(d, c);

  const std::string alphabet("\r\n\r\n\xA1\xB0\xD6\xFE\xFF\xA0\x80\x7F\x41\x40\x3F\x00", 16);
  std::mt19937 random(14);
  const auto randomText = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (const Direction d : {Direction::GbToBig, Direction::BigToGb}) {
    for (int i = 0; i < 300; ++i) check(d, randomText(random() % 400));
    check(d, randomText(1 << 20));
  }
}

TEST_F(Commands, ConvertsWithTheTablesAndLeavesAsciiAlone) {
  Text output;
  Run(Direction::GbToBig, Text(kGbLine), output, {});
  EXPECT_EQ(output.Whole(), GbToBigLine(tables_.gbToBig.data, kGbLine) + "\r\n");
  EXPECT_NE(output.Whole(), kGbLine + "\r\n");  // the characters were converted
  EXPECT_EQ(output.Whole().substr(kGbLine.find(", ASCII"), 7), ", ASCII");
}

// What the conversion adds to the destination writer's failures (tests/test_dest_file.cpp has
// them all): the failure leaves the command with the writer's message, the output text is
// complete by then, and the next command runs normally.  One failure on creating the file, one
// while writing it (a full disk, made by a file-size limit in a child).
TEST_F(Commands, FailedWriteReportsTheMessageWithTheOutputComplete) {
  struct FailureCase {
    std::string name;
    bool fullDisk;
    std::string message;
  };
  const std::vector<FailureCase> cases = {
      {"", false, CannotCreateFile("")},
      {"full.txt", true, std::string(kStreamWriteError)},
  };
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += kGbLine + "\r\n";
  const Text input(lines);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 0 when the command fails with the message, keeps its output, and the next one succeeds.
    const auto attempt = [&] {
      Text output;
      try {
        Run(Direction::GbToBig, input, output, File(c.name));
        return 1;
      } catch (const PlatformError& e) {
        if (std::string(e.what()) != c.message) return 2;
      }
      if (output.Whole() != Expected(Direction::GbToBig, input)) return 3;
      Run(Direction::BigToGb, Text(kBigLine), output, {});
      return output.Whole() == Expected(Direction::BigToGb, Text(kBigLine)) ? 0 : 4;
    };
    if (!c.fullDisk) {
      EXPECT_EQ(attempt(), 0);
      continue;
    }
    EXPECT_EQ(InChild([&] {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{1024, 1024};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
                return attempt();
              }),
              0);
  }
}

TEST_F(Commands, FileNameIsUsedExactlyAsGiven) {
  fs::create_directory("sub");
  Text output;
  Run(Direction::GbToBig, Text(std::string("x")), output, File(" spaced name "));
  Run(Direction::GbToBig, Text(std::string("y")), output, File("sub/../noext"));
  EXPECT_EQ(ReadFile(dir_ / " spaced name "), "x\r\n");
  EXPECT_EQ(ReadFile(dir_ / "noext"), "y\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "noext.txt"));
}

TEST_F(Commands, RunningTwiceGivesTheSameOutputAndFile) {
  const Text input(kBigLine + "\r\n" + kBigLine);
  Text output;
  Run(Direction::BigToGb, input, output, File("twice.txt"));
  const std::string first = output.Whole();
  Run(Direction::BigToGb, input, output, File("twice.txt"));
  EXPECT_EQ(output.Whole(), first);
  EXPECT_EQ(ReadFile("twice.txt"), first);
}

TEST_F(Commands, MemoAndClipboardDestinations) {
  const Text input(kGbLine + "\r\nsecond");
  Text output;
  Run(Direction::GbToBig, input, output, {DestinationOption::Memo, "memo.txt"});
  EXPECT_FALSE(fs::exists("memo.txt"));
  EXPECT_TRUE(clipboard_.deliveries.empty());
  EXPECT_EQ(output.Whole(), Expected(Direction::GbToBig, input));

  Run(Direction::GbToBig, input, output, {DestinationOption::Clip, "clip.txt"});
  EXPECT_FALSE(fs::exists("clip.txt"));
  ASSERT_EQ(clipboard_.deliveries.size(), 1u);
  EXPECT_EQ(clipboard_.deliveries[0], Expected(Direction::GbToBig, input));
  EXPECT_EQ(output.Whole(), clipboard_.deliveries[0]);

  // An empty output leaves the clipboard as it was.
  Run(Direction::GbToBig, Text(), output, {DestinationOption::Clip, "clip.txt"});
  EXPECT_EQ(clipboard_.deliveries.size(), 1u);
}

TEST_F(Commands, WriteDestinationEndsEveryLineInCrLf) {
  RecordingClipboard clipboard;
  WriteDestination(Text(std::string("a\r\nb")), File("w.txt"), clipboard);
  EXPECT_EQ(ReadFile("w.txt"), "a\r\nb\r\n");
}

TEST_F(Commands, MissingTableCopiesCharacters) {
  const LoadedTables none;
  Text output;
  ConvertText(Direction::GbToBig, none, Text(kGbLine), output);
  EXPECT_EQ(output.Whole(), kGbLine + "\r\n");
}

}  // namespace
}  // namespace gbbig
