// The memo box's text model and its paste policy, without a widget: what a paste takes from
// the clipboard's data, how edits keep bytes and characters in their runs, word moves, the
// capacity, and the undo history.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/tables.h"
#include "conversion/text.h"
#include "ui/char_runs.h"
#include "ui/memo_convert.h"
#include "ui/memo_model.h"
#include "ui/paste_policy.h"

using gbbig::Code;
using gbbig::ui::CharactersOfPaste;
using gbbig::ui::MemoModel;
using gbbig::ui::PasteContent;
using gbbig::ui::PasteKind;
using gbbig::ui::ReadPaste;

namespace {

struct Offer {
  const char* type;
  std::string data;
};

struct ReadCase {
  const char* what;
  std::vector<Offer> offers;  // "text" stands for setText
  Code first;
  std::size_t capacity;
  PasteKind kind;
  bool refused;
  std::string bytes;
  Code code;      // of Bytes
  QString chars;  // of Characters
};

std::unique_ptr<QMimeData> Mime(const std::vector<Offer>& offers) {
  auto md = std::make_unique<QMimeData>();
  for (const Offer& o : offers) {
    if (std::string(o.type) == "text")
      md->setText(QString::fromStdString(o.data));
    else
      md->setData(o.type, QByteArray(o.data.data(), qsizetype(o.data.size())));
  }
  return md;
}

TEST(PastePolicy, TakesOurCharsetFirstThenBytesThatAreNotUtf8ThenText) {
  const char* gb = "text/plain;charset=GB2312";
  const char* big = "text/plain;charset=Big5";
  // One case a row.
  // clang-format off
  const ReadCase cases[] = {
      {"the view code's charset first", {{gb, "\xC4\xE3"}, {big, "\xA7\x41"}}, Code::Big5,
       100, PasteKind::Bytes, false, "\xA7\x41", Code::Big5, {}},
      {"the other charset when the first is missing", {{gb, "a\nb\rc\r\n"}}, Code::Big5,
       100, PasteKind::Bytes, false, "a\r\nb\r\nc\r\n", Code::Gb2312, {}},
      {"the type in any case", {{"text/plain;charset=big5", "\xA7\x41"}}, Code::Gb2312,
       100, PasteKind::Bytes, false, "\xA7\x41", Code::Big5, {}},
      {"an empty charset entry is passed over", {{gb, ""}, {"text", "x"}}, Code::Gb2312,
       100, PasteKind::Characters, false, "", Code::Gb2312, u"x"_qs},
      {"plain bytes that are not UTF-8", {{"text/plain", "\xC4\xE3\n"}}, Code::Gb2312,
       100, PasteKind::RawBytes, false, "\xC4\xE3\r\n", Code::Gb2312, {}},
      {"UTF-8 text", {{"text", "\xE4\xBD\xA0"}}, Code::Gb2312,
       100, PasteKind::Characters, false, "", Code::Gb2312, u"你"_qs},
      {"a copy of typed characters as characters",
       {{gb, "\xC4\xE3"}, {"text", "\xE4\xBD\xA0"}, {gbbig::ui::kTypedCharactersType, ""}},
       Code::Gb2312, 100, PasteKind::Characters, false, "", Code::Gb2312, u"你"_qs},
      {"nothing to paste", {}, Code::Gb2312,
       100, PasteKind::Nothing, false, "", Code::Gb2312, {}},
      {"more than a box can hold", {{big, "abcd"}}, Code::Gb2312,
       3, PasteKind::Nothing, true, "", Code::Gb2312, {}},
      {"as much as a box can hold", {{big, "abc"}}, Code::Gb2312,
       3, PasteKind::Bytes, false, "abc", Code::Big5, {}},
  };
  // clang-format on
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto md = Mime(c.offers);
    const PasteContent got = ReadPaste(md.get(), c.first, c.capacity);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.refused, c.refused);
    EXPECT_EQ(got.bytes, c.bytes);
    if (got.kind == PasteKind::Bytes) {
      EXPECT_EQ(got.code, c.code);
    }
    EXPECT_EQ(got.chars, c.chars);
  }
  EXPECT_EQ(ReadPaste(nullptr, Code::Gb2312, 100).kind, PasteKind::Nothing);

  // Bytes that cannot join the box's text stand for their characters: the clipboard's text,
  // else the bytes read in their charset.
  const auto bytesOnly = Mime({{big, "\xA7\x41\r\n\xA6\x6E"}});
  const PasteContent content = ReadPaste(bytesOnly.get(), Code::Big5, 100);
  EXPECT_EQ(CharactersOfPaste(*bytesOnly, content), u"你\n好"_qs);
  const auto withText = Mime({{big, "\xA7\x41"}, {"text", "other"}});
  EXPECT_EQ(CharactersOfPaste(*withText, ReadPaste(withText.get(), Code::Big5, 100)), u"other"_qs);
}

// Replace keeps the row index as reading the whole text again would find it, where a CR LF
// pair is made, split or removed at either edge of the change.
TEST(MemoText, ReplaceKeepsTheRowsOfTheText) {
  struct Case {
    std::string before;
    std::size_t at, n;
    std::string with;
  };
  const Case cases[] = {
      {"ab\r\ncd", 2, 2, ""},      {"ab\r\ncd", 3, 0, "x"},   {"ab\rcd", 3, 0, "\n"},
      {"ab\ncd", 2, 0, "\r"},      {"a\r\n", 0, 1, "\r\n\r"}, {"\r\n\r\n", 1, 2, ""},
      {"x", 1, 0, "\r\n"},         {"", 0, 0, "\r\n\r\n"},    {"a\r\nb\r\nc", 0, 7, "z"},
      {"a\r\nb\r\nc", 6, 1, "\r"}, {"\r", 1, 0, "\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " at " + std::to_string(c.at));
    gbbig::Text t(c.before);
    t.Rows();  // indexed before the change
    t.Replace(c.at, c.n, c.with);
    std::string after = c.before;
    after.replace(c.at, c.n, c.with);
    const gbbig::Text fresh(after);
    ASSERT_EQ(t.Whole(), after);
    ASSERT_EQ(t.Rows(), fresh.Rows());
    EXPECT_EQ(t.Count(), fresh.Count());
    for (std::size_t r = 0; r < fresh.Rows(); ++r) {
      EXPECT_EQ(t.RowStart(r), fresh.RowStart(r));
      EXPECT_EQ(t.RowEnd(r), fresh.RowEnd(r));
    }
    for (std::size_t i = 0; i < fresh.Count(); ++i) EXPECT_EQ(t.Line(i), fresh.Line(i));
  }
}

// A model holding typed characters (or given bytes), then one edit.
struct EditCase {
  const char* what;
  Code code;
  QString typed;      // typed first, into an empty model
  std::string given;  // or given bytes
  std::function<void(MemoModel&)> edit;
  QString shown;      // the text as it shows after the edit
  std::string bytes;  // the bytes of its byte runs, in order
  Code codeAfter;
  bool givenAfter;
  std::size_t caret = std::string::npos;  // npos: the end
};

// The bytes of a model's byte runs, in order.
std::string GivenBytes(const MemoModel& m) {
  std::string out;
  gbbig::ui::ForEachRun(
      m.bytes(), m.charRuns(), [&](std::string_view piece) { out += piece; },
      [](std::string_view) {});
  return out;
}

TEST(MemoModel, EditsKeepCharactersAsCharactersAndBytesAsBytes) {
  const auto type = [](QString s) { return [s](MemoModel& m) { m.insertCharacters(s); }; };
  const auto pasteBytes = [](Code code, std::string bytes) {
    return [code, bytes](MemoModel& m) {
      PasteContent c;
      c.kind = PasteKind::Bytes;
      c.code = code;
      c.bytes = bytes;
      c.offered = bytes.size();
      bool refused = false;
      m.paste(
          c, [] { return u"們"_qs; }, &refused);
      EXPECT_FALSE(refused);
    };
  };
  const EditCase cases[] = {
      {"typed characters of both codes and of neither stay", Code::Gb2312, u"我們"_qs, "",
       type(u"们😀か\n"_qs), u"我們们😀か\r\n"_qs, "", Code::Gb2312, false},
      {"characters typed into given bytes stay characters", Code::Gb2312, {}, "\xC4\xE3",
       type(u"們"_qs), u"你們"_qs, "\xC4\xE3", Code::Gb2312, true},
      {"other-code bytes beside typed text only: their code shows them", Code::Gb2312, u"你"_qs,
       "", pasteBytes(Code::Big5, "\xA6\x6E"), u"你好"_qs, "\xA6\x6E", Code::Big5, true},
      {"other-code bytes into given bytes come as characters", Code::Gb2312, {}, "\xC4\xE3",
       pasteBytes(Code::Big5, "\xAD\xCC"), u"你們"_qs, "\xC4\xE3", Code::Gb2312, true},
      {"a lead byte before typed text stays single", Code::Gb2312, {}, "a\xB0",
       type(u"中"_qs), u"a\uFFFD中"_qs, "a\xB0", Code::Gb2312, true},
      {"a deleted pair goes whole", Code::Big5, {}, "a\xA7\x41",
       [](MemoModel& m) { m.moveCaret(m.size(), false), m.eraseUnit(false); }, u"a"_qs, "a",
       Code::Big5, true},
      {"a deleted character goes whole", Code::Big5, u"a😀"_qs, "",
       [](MemoModel& m) { m.moveCaret(m.size(), false), m.eraseUnit(false); }, u"a"_qs, "",
       Code::Big5, false},
      {"backspace over a line break takes CR LF", Code::Gb2312, {}, "a\r\nb",
       [](MemoModel& m) { m.moveCaret(3, false), m.eraseUnit(false); }, u"ab"_qs, "ab",
       Code::Gb2312, true, 1},
      {"deleting everything leaves no bytes", Code::Gb2312, {}, "ab",
       [](MemoModel& m) { m.selectAll(), m.eraseSelection(); }, u""_qs, "", Code::Gb2312,
       false},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoModel m;
    m.setCode(c.code);
    if (!c.typed.isEmpty()) {
      ASSERT_TRUE(m.insertCharacters(c.typed));
    }
    if (!c.given.empty()) {
      ASSERT_TRUE(m.setBytes(c.given));
    }
    m.moveCaret(m.size(), false);
    c.edit(m);
    EXPECT_EQ(m.shownRange(0, m.size()), c.shown);
    EXPECT_EQ(GivenBytes(m), c.bytes);
    EXPECT_EQ(m.code(), c.codeAfter);
    EXPECT_EQ(m.given(), c.givenAfter);
    const std::size_t caret = c.caret == std::string::npos ? m.size() : c.caret;
    EXPECT_EQ(m.caret(), caret);
    EXPECT_EQ(m.anchor(), caret);
  }
}

TEST(MemoModel, RefusesBeyondTheCapacityAndStaysAsItWas) {
  MemoModel m;
  EXPECT_FALSE(m.setBytes(std::string(MemoModel::kCapacity + 1, 'a')));
  ASSERT_TRUE(m.setBytes(std::string(MemoModel::kCapacity - 1, 'a')));
  m.moveCaret(m.size(), false);
  EXPECT_FALSE(m.insertCharacters(u"你"_qs));  // three bytes, one left
  EXPECT_TRUE(m.insertCharacters(u"b"_qs));
  EXPECT_FALSE(m.insertBytes("c"));
  EXPECT_EQ(m.size(), MemoModel::kCapacity);
  EXPECT_EQ(m.bytes().back(), 'b');
}

TEST(MemoModel, WordMovesStopAtClassChangesAndLineEnds) {
  MemoModel m;
  m.setCode(Code::Gb2312);
  ASSERT_TRUE(m.setBytes("ab \xC4\xE3"));  // given bytes: ab ' ' 你(3)
  m.moveCaret(m.size(), false);
  ASSERT_TRUE(m.insertCharacters(u"好,c\nd"_qs));
  // typed characters: 好(5, three bytes) ,(8) c(9) CR LF d(12)
  EXPECT_EQ(m.wordNext(0), 3u);
  EXPECT_EQ(m.wordNext(3), 8u);  // 你好 across the runs
  EXPECT_EQ(m.wordNext(8), 9u);
  EXPECT_EQ(m.wordNext(10), 12u);  // over the line break
  EXPECT_EQ(m.wordPrev(8), 3u);
  EXPECT_EQ(m.wordPrev(3), 0u);
  EXPECT_EQ(m.wordPrev(12), 10u);
  EXPECT_EQ(m.wordAt(5), std::make_pair(std::size_t{3}, std::size_t{8}));
  EXPECT_EQ(m.snap(4), 3u);
  EXPECT_EQ(m.snap(7), 5u);
  EXPECT_EQ(m.prev(8), 5u);
  EXPECT_EQ(m.next(5), 8u);
}

// A character beyond the Basic Multilingual Plane is one unit of four bytes, shown as its two
// UTF-16 units: the walks step over it whole, and the shown line maps both units to it.
TEST(MemoModel, ACharacterBeyondThePlaneIsOneUnit) {
  MemoModel m;
  ASSERT_TRUE(m.insertCharacters(u"a😀b c"_qs));  // a(0) 😀(1) b(5) ' '(6) c(7)
  EXPECT_EQ(m.next(1), 5u);
  EXPECT_EQ(m.prev(5), 1u);
  EXPECT_EQ(m.snap(3), 1u);
  EXPECT_EQ(m.wordPrev(6), 5u);  // 😀 is no letter: it ends the word b
  EXPECT_EQ(m.wordPrev(5), 1u);
  EXPECT_EQ(m.wordAt(1), std::make_pair(std::size_t{1}, std::size_t{5}));
  m.moveCaret(5, false);
  std::size_t from = 1;
  const gbbig::ui::ShownLine s = m.aroundCaret(100, from);
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(s.chars, u"a😀b c"_qs);
  EXPECT_EQ(s.indexOf(1), 1);
  EXPECT_EQ(s.indexOf(3), 1);
  EXPECT_EQ(s.indexOf(5), 3);
  EXPECT_EQ(s.offsetOf(2), 1u);
  EXPECT_EQ(s.offsetOf(3), 5u);
  std::size_t len = 0;
  EXPECT_EQ(m.unitAt(1, m.size(), len), U'😀');
  EXPECT_EQ(len, 4u);
}

// ---- undo and redo

struct Snapshot {
  std::string bytes;
  QString shown;
  Code code;
  bool given;
  std::size_t caret, anchor;
  bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* out) {
  *out << '"';
  for (unsigned char c : s.bytes)
    *out << (c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\x" + std::to_string(c));
  *out << "\" " << (s.code == Code::Big5 ? "Big5" : "GB2312") << (s.given ? " given" : "")
       << " caret " << s.caret << " anchor " << s.anchor;
}

Snapshot Take(const MemoModel& m) {
  return {m.bytes(), m.shownRange(0, m.size()), m.code(), m.given(), m.caret(), m.anchor()};
}

void TypeKeys(MemoModel& m, const QString& s) {
  for (QChar c : s) ASSERT_TRUE(m.insertCharacters(QString(c), true));
}

PasteContent Bytes(Code code, std::string bytes) {
  PasteContent c;
  c.kind = PasteKind::Bytes;
  c.code = code;
  c.offered = bytes.size();
  c.bytes = std::move(bytes);
  return c;
}

// Each row: edits from a model holding "ab" given in GB2312, caret at the end, and the steps
// they make.  Undoing every step gives back each state on the way, caret, code and the given
// flag included; redoing them gives back each state again.
struct HistoryCase {
  const char* what;
  std::vector<std::function<void(MemoModel&)>> edits;
  std::vector<std::size_t> steps;  // the steps after each edit
};

TEST(MemoHistory, UndoAndRedoWalkBackAndForthThroughEveryState) {
  const auto type = [](const char16_t* s) {
    return [s](MemoModel& m) { TypeKeys(m, QString::fromUtf16(s)); };
  };
  const auto move = [](std::size_t pos) {
    return [pos](MemoModel& m) { m.moveCaret(pos, false); };
  };
  const auto backspace = [](MemoModel& m) { ASSERT_TRUE(m.eraseUnit(false)); };
  const auto del = [](MemoModel& m) { ASSERT_TRUE(m.eraseUnit(true)); };
  const auto paste = [](std::string bytes, Code code) {
    return [bytes, code](MemoModel& m) {
      bool refused = false;
      m.paste(
          Bytes(code, bytes), [] { return QString(); }, &refused);
    };
  };
  const HistoryCase cases[] = {
      {"keys typed one after another are one step", {type(u"你好x")}, {1}},
      {"a caret move starts a new step", {type(u"xy"), move(1), type(u"z")}, {1, 1, 2}},
      {"Backspace and Delete join their own runs",
       {backspace, move(0), type(u"kl"), move(0), del, del},
       {1, 1, 2, 2, 3, 3}},
      {"a pair goes back whole", {type(u"你"), backspace, backspace}, {1, 2, 2}},
      {"a paste is a step of its own",
       {type(u"x"), paste("\xC4\xE3", Code::Gb2312), type(u"y")},
       {1, 2, 3}},
      {"a paste of the other code beside typed characters: one step",
       {[](MemoModel& m) { m.selectAll(); }, type(u"你"), paste("\xA6\x6E", Code::Big5)},
       {0, 1, 2}},
      {"typed characters beside bytes come back as characters",
       {type(u"們😀"), backspace, move(0), del, type(u"们")},
       {1, 2, 2, 3, 4}},
      {"a new text, cleared, set as characters",
       {[](MemoModel& m) { m.setBytes("\xA7\x41"), m.setCode(Code::Big5); },
        [](MemoModel& m) { m.clear(); }, [](MemoModel& m) { m.setCharacters(u"們"_qs); }},
       {1, 2, 3}},
      {"the same text again is no step", {[](MemoModel& m) { m.setBytes("ab"); }}, {0}},
      {"the clipboard in place of the whole text is one step",
       {[](MemoModel& m) {
         bool refused = false;
         m.pasteWhole(
             Bytes(Code::Big5, "\xA7\x41"), [] { return QString(); }, &refused);
       }},
       {1}},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoModel m;
    ASSERT_TRUE(m.setBytes("ab"));
    m.setHistoryEnabled(false);  // the start state holds no history
    m.setHistoryEnabled(true);
    m.moveCaret(2, false);
    std::vector<Snapshot> states{Take(m)};
    for (std::size_t i = 0; i < c.edits.size(); ++i) {
      c.edits[i](m);
      EXPECT_EQ(m.undoSteps(), c.steps[i]) << "after edit " << i;
      if (m.undoSteps() + 1 > states.size())
        states.push_back(Take(m));
      else
        states.back() = Take(m);  // joined the last step
    }
    ASSERT_EQ(states.size(), m.undoSteps() + 1);
    EXPECT_FALSE(m.canRedo());
    for (std::size_t k = states.size() - 1; k > 0; --k) {
      ASSERT_TRUE(m.undo());
      EXPECT_EQ(Take(m), states[k - 1]) << "undone to " << k - 1;
    }
    EXPECT_FALSE(m.undo());
    for (std::size_t k = 1; k < states.size(); ++k) {
      ASSERT_TRUE(m.redo());
      EXPECT_EQ(Take(m), states[k]) << "redone to " << k;
    }
    EXPECT_FALSE(m.redo());
    // A new edit after an undo drops what could have been redone.
    if (m.undo()) {
      m.moveCaret(0, false);
      TypeKeys(m, u"q"_qs);
      EXPECT_FALSE(m.canRedo());
    }
  }
}

// A text set as characters is kept as characters, whatever codes have them, one step.
TEST(MemoHistory, CharactersAreKeptAsCharacters) {
  MemoModel m;
  ASSERT_TRUE(m.setBytes("\xC8\xCB"));
  ASSERT_TRUE(m.setCharacters(u"中\n們们😀"_qs));
  EXPECT_EQ(m.shownRange(0, m.size()), u"中\r\n們们😀"_qs);
  EXPECT_FALSE(m.given());
  m.setCode(Code::Big5);  // the view code shows bytes only
  EXPECT_EQ(m.shownRange(0, m.size()), u"中\r\n們们😀"_qs);
  EXPECT_EQ(m.lineCount(), 2u);
  EXPECT_EQ(m.undoSteps(), 2u);
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.bytes(), "\xC8\xCB");
  EXPECT_TRUE(m.given());
}

// A conversion of many characters looks each up in a table built for it; it gives what the
// conversion of a few gives, character by character, in both directions.
TEST(MemoConversion, ManyCharactersConvertAsAFewDo) {
  const QString piece = u"中简們😀a\u3000か\n"_qs;
  QString many;
  while (many.size() < 0x20000) many += piece;
  for (const auto d : {gbbig::Direction::GbToBig, gbbig::Direction::BigToGb}) {
    const std::uint8_t* table = gbbig::EmbeddedBlock(gbbig::TableBlock(d)).data;
    const auto convert = [&](const QString& s, gbbig::ui::UnfitCharacters& unfit) {
      MemoModel m;
      m.setCharacters(s);
      gbbig::Text out;
      gbbig::ui::ConvertMemo(m, d, table, false, out, unfit);
      return out.Whole();
    };
    gbbig::ui::UnfitCharacters few, all;
    const std::string one = convert(piece, few);  // ends in CR LF: no line break is added
    std::string expected;
    for (qsizetype k = 0; k < many.size(); k += piece.size()) expected += one;
    EXPECT_EQ(convert(many, all), expected);
    EXPECT_EQ(all.count, few.count * static_cast<std::size_t>(many.size() / piece.size()));
    EXPECT_EQ(all.list(), few.list());
  }
}

// Whole texts of 9 MiB set one after another: each is one step that keeps the text it
// replaced; the history stays within its limit by dropping the oldest, and the undo steps left
// give back the texts before in order.
TEST(MemoHistory, KeepsAtMostItsLimitDroppingTheOldestFirst) {
  const std::size_t n = std::size_t{9} << 20;
  MemoModel m;
  for (char c = 'a'; c <= 'j'; ++c) {
    ASSERT_TRUE(m.setBytes(std::string(n, c)));
    EXPECT_LE(m.historyBytes(), MemoModel::kHistoryLimit);
  }
  const std::size_t kept = m.undoSteps();
  EXPECT_EQ(kept, MemoModel::kHistoryLimit / n - (MemoModel::kHistoryLimit % n == 0));
  for (std::size_t k = 1; k <= kept; ++k) {
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.bytes(), std::string(n, static_cast<char>('j' - k)));
    EXPECT_LE(m.historyBytes(), MemoModel::kHistoryLimit);
  }
  EXPECT_FALSE(m.undo());

  // Typing costs little: a thousand keys are one small step.
  MemoModel typed;
  for (int i = 0; i < 1000; ++i) TypeKeys(typed, u"字"_qs);
  EXPECT_EQ(typed.undoSteps(), 1u);
  EXPECT_LT(typed.historyBytes(), 1024u);

  // No history at all when it is off.
  MemoModel off;
  off.setHistoryEnabled(false);
  TypeKeys(off, u"x"_qs);
  EXPECT_FALSE(off.canUndo());
  EXPECT_EQ(off.historyBytes(), 0u);
}

}  // namespace
