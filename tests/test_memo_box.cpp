// The memo box that keeps bytes: what it shows for its bytes, how typed and pasted text is
// stored, the clipboard forms, its signals, capacity and keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "system/errors.h"
#include "tests/memo_support.h"
#include "ui/char_runs.h"
#include "ui/memo_box.h"
#include "ui/memo_model.h"

using gbbig::Code;
using gbbig::ui::MemoBox;
using gbbig::ui::MemoModel;
using gbbig::ui::ShownText;
using gbbig::ui::PasteKind;

namespace {

// Serves failure messages and traces only; any code other than Gb2312 reads as "Big5".
const char* CodeName(Code c) { return c == Code::Gb2312 ? "GB2312" : "Big5"; }

// A null text leaves the clipboard without Unicode text, which is not the same as setting an empty
// one; a null type adds no second format. The bytes go in with their length, so a 0x00 among them
// would not cut them short. The clipboard takes ownership of the QMimeData.
void SetClipboard(const QString& text, const char* type = nullptr, std::string bytes = {}) {
  auto* md = new QMimeData;
  if (!text.isNull()) md->setText(text);
  if (type != nullptr) md->setData(type, QByteArray(bytes.data(), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(md);
}

// Types text as key presses that carry it (keyboard layouts and input methods both do so).
void Type(QWidget* w, const QString& text) {
  // A character outside the BMP is two UTF-16 units and has to arrive in one key event. For "a😀"
  // the steps are i = 0 with n = 1, then i = 1 with n = 2, which leaves i at 3, the end.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
    const QString one = text.mid(i, n);
    i += n - 1;
    // A line break goes in as the Return key, so it takes the box's own Enter handling instead of
    // arriving as a text character.
    if (one == u"\n"_qs) {
      QTest::keyClick(w, Qt::Key_Return);
      continue;
    }
    // With Key_unknown and no modifier, only the carried text tells the box what was typed. The
    // release follows the press because the box signals on releases too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

// Every caret position of the bytes in order: each line's unit boundaries, its end included,
// by the pairing walk from the line start.
std::vector<std::size_t> CaretPositions(const std::string& bytes, Code code) {
  // The two codes differ here only in their lowest trail byte. For A7 41 A6 6E the positions are
  // 0, 1, 2, 3, 4 in GB2312, where 41 and 6E are too low to be trails, and 0, 2, 4 in Big5.
  const unsigned lowestTrail = code == Code::Gb2312 ? 0xA1 : 0x40;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<std::size_t> out;
  for (std::size_t start = 0;;) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    for (std::size_t i = start; i < end;) {
      out.push_back(i);
      // A lead byte that ends its line has no partner and counts as a unit of one byte. Any other
      // byte that forms no pair also moves the walk on by one.
      i += i + 1 < end && p[i] >= 0xA1 && p[i + 1] >= lowestTrail ? 2 : 1;
    }
    out.push_back(end);
    // A break found by the search always ends before or at the end of the bytes, so this holds
    // only when no further break was found. A closing CR LF therefore still gives the empty line
    // after it a position: "a\r\n" yields 0, 1, 3.
    if (end == bytes.size()) return out;
    start = end + 2;
  }
}

// Looks at the menu's own entries only and returns null when none has the name, so a caller that
// is not sure of the entry has to test the result.
QAction* MenuAction(QMenu* menu, const char* name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

}  // namespace

// ---- the byte store: bytes in, view code, text shown, bytes back (always the bytes in)

struct ShowCase {
  const char* what;
  // A std::string so that a case can hold 0x00; such a case must be built with an explicit length,
  // or the literal would end at its first zero.
  std::string bytes;
  Code code;
  QString shown;
};

// Each case fixes how the bytes divide into units before they are decoded. A1 7F is one pair in
// Big5, because 7F is at least 40, and shows one U+FFFD; in GB2312 7F is below A1, so the same
// bytes are two units, U+FFFD and the symbol for 0x7F. U+FFFD stands for many different bytes, so
// the shown text could never give the bytes back.
TEST(MemoBox, ShowsBytesInTheViewCodeAndKeepsThem) {
  const ShowCase cases[] = {
      {"GB2312 pairs", "\xC4\xE3\xBA\xC3", Code::Gb2312, u"你好"_qs},
      {"Big5 pairs", "\xA7\x41\xA6\x6E", Code::Big5, u"你好"_qs},
      {"Big5 bytes in the GB2312 view: trail below 0xA1 is no pair", "\xA7\x41\xA6\x6E",
       Code::Gb2312, u"\uFFFDA\uFFFDn"_qs},
      {"GB2312 vertical form A6E0", "\xA6\xE0", Code::Gb2312, u"\uFE35"_qs},
      {"Big5 F9D6 and F9FE", "\xF9\xD6\xF9\xFE", Code::Big5, u"碁▓"_qs},
      {"GBK-only code outside the GB2312 area", "\x82\x83", Code::Gb2312, u"\uFFFD\uFFFD"_qs},
      {"Big5 pair that decodes to nothing is one unit", "\xA1\x7F", Code::Big5, u"\uFFFD"_qs},
      {"the same bytes in GB2312", "\xA1\x7F", Code::Gb2312, u"\uFFFD\u2421"_qs},
      {"lead byte last on its line", "ab\xB0\r\n\xA1", Code::Gb2312, u"ab\uFFFD\r\n\uFFFD"_qs},
      {"the walk pairs from the left", "\xB0\xA1\xB0", Code::Gb2312, u"啊\uFFFD"_qs},
      {"0x00 and control bytes", std::string("a\0b\x01\x1F\x7F", 6), Code::Big5,
       u"a\u2400b\u2401\u241F\u2421"_qs},
      {"a file of 0x00 bytes", std::string(5, '\0'), Code::Gb2312,
       u"\u2400\u2400\u2400\u2400\u2400"_qs},
      {"lone CR and LF are no line breaks", "a\rb\nc\r\n", Code::Gb2312, u"a\u240Db\u240Ac\r\n"_qs},
      {"0xFF lead or trail still pairs", "\xFF\xA1\xA1\xFF", Code::Gb2312, u"\uFFFD\uFFFD"_qs},
      {"bytes 0x80-0xA0 alone", "\x80\xA0", Code::Big5, u"\uFFFD\uFFFD"_qs},
      {"ideographic spaces", "\xA1\xA1|\xA1\x40", Code::Gb2312, u"\u3000|\uFFFD@"_qs},
      {"empty", "", Code::Big5, QString()},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoBox box;
    box.resize(200, 120);
    box.setViewCode(c.code);
    box.setBytes(c.bytes);
    EXPECT_EQ(box.shownText(), c.shown);
    box.grab();  // painting changes nothing either
    // Goes to the other code and back. If changing the view code converted the bytes instead of
    // only decoding them anew, the bytes compared below would differ.
    box.setViewCode(c.code == Code::Gb2312 ? Code::Big5 : Code::Gb2312);
    box.setViewCode(c.code);
    EXPECT_EQ(box.text().Whole(), c.bytes);
    EXPECT_EQ(box.viewCode(), c.code);
    // Given bytes are held only while there are some: setting an empty string leaves the box as
    // one that was never given any.
    EXPECT_EQ(box.holdsGivenBytes(), !c.bytes.empty());
  }
}

TEST(MemoBox, TextDividesAtCrLfAndClearLeavesNoLines) {
  MemoBox box;
  box.setBytes("x\r\n\r\ny");
  // Two breaks in a row enclose an empty line, so the lines are "x", "" and "y".
  ASSERT_EQ(box.text().Count(), 3u);
  EXPECT_EQ(box.text().Line(1), "");
  box.clear();
  // An empty text counts as no lines, not as one empty line.
  EXPECT_EQ(box.text().Count(), 0u);
  EXPECT_FALSE(box.holdsGivenBytes());
}

// ---- typed and pasted characters

struct TypeCase {
  const char* what;
  std::string before;   // given bytes (setBytes) when not empty
  QString typedBefore;  // or typed characters
  Code code;
  QString typed;  // typed through key events; "\n" is Enter
  QString shown;
};

// The view code has no say in which characters can be typed, and typing never changes it. A
// character the code lacks is stored beside the given bytes, which stay byte for byte as they
// were.
TEST(MemoBox, TypedCharactersAreKeptAsCharacters) {
  const TypeCase cases[] = {
      {"GB2312 characters", "", u""_qs, Code::Gb2312, u"你好"_qs, u"你好"_qs},
      {"Enter stores CR LF", "", u""_qs, Code::Big5, u"a\nb"_qs, u"a\r\nb"_qs},
      {"a character GB2312 lacks", "", u"你"_qs, Code::Gb2312, u"們"_qs, u"你們"_qs},
      {"characters of both codes", "", u"们"_qs, Code::Gb2312, u"們"_qs, u"们們"_qs},
      {"into given bytes", "\xC4\xE3", u""_qs, Code::Gb2312, u"們"_qs, u"你們"_qs},
      {"a character neither code has", "", u""_qs, Code::Big5, u"a😀"_qs, u"a😀"_qs},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoBox box;
    box.setViewCode(c.code);
    if (!c.before.empty()) box.setBytes(c.before);
    Type(&box, c.typedBefore);
    // Setting bytes leaves the caret at the start, so it is moved to the end first; otherwise the
    // typed text would land before the given bytes and the prefix check below would fail.
    box.setSelection(box.text().Whole().size(), box.text().Whole().size());
    Type(&box, c.typed);
    EXPECT_EQ(box.shownText(), c.shown);
    EXPECT_EQ(box.viewCode(), c.code) << CodeName(box.viewCode());
    // Typed characters do not count as given bytes, so the answer depends only on whether the case
    // began with setBytes.
    EXPECT_EQ(box.holdsGivenBytes(), !c.before.empty());
    EXPECT_TRUE(box.text().Whole().starts_with(c.before));  // given bytes stay as they are
  }
}

// The first typed character replaces the whole selection. With the last given byte gone the box
// counts as typed text again, although it was filled by setBytes.
TEST(MemoBox, ReplacingAllGivenBytesByTypingMakesTypedText) {
  MemoBox box;
  box.setBytes("\xC4\xE3");
  box.selectAll();
  Type(&box, u"們"_qs);
  EXPECT_EQ(box.shownText(), u"們"_qs);
  EXPECT_FALSE(box.holdsGivenBytes());
}

TEST(MemoBox, PastedTextGetsCrLfForEveryLineBreak) {
  MemoBox box;
  SetClipboard(u"a\rb\nc\r\nd\n\re"_qs);
  EXPECT_EQ(box.paste(), PasteKind::Characters);
  // CR, LF and CR LF each count as one break, but LF followed by CR is two, hence the empty line
  // between d and e.
  EXPECT_EQ(box.text().Whole(), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  EXPECT_FALSE(box.holdsGivenBytes());
}

// ---- clipboard

TEST(MemoBox, CopyPutsUnicodeTextAndExactBytes) {
  MemoBox box;
  box.setViewCode(Code::Big5);
  box.setBytes(std::string("\xA7\x41\xA6\x6E\r\n\x01\xA1\x7F", 9));
  box.selectAll();
  box.copy();
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  // The Unicode text is the shown text: 0x01 becomes its symbol and the undecodable pair A1 7F
  // becomes one U+FFFD. Only the charset format beside it can carry the exact bytes.
  EXPECT_EQ(md->text(), u"你好\r\n\u2401\uFFFD"_qs);
  EXPECT_EQ(md->data("text/plain;charset=Big5").toStdString(), box.text().Whole());
  // One charset format is offered, named after the view code at the time of the copy. A second one
  // would label the same bytes with a code they were not read in.
  EXPECT_FALSE(md->hasFormat("text/plain;charset=GB2312"));

  box.setViewCode(Code::Gb2312);
  box.setSelection(0, 2);  // "\xA7\x41" is two units in GB2312: the unpaired lead and "A"
  box.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain;charset=GB2312"),
            QByteArray("\xA7\x41"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"\uFFFDA"_qs);
}

// A selection with typed characters: its Unicode text as it is, marked as typed characters,
// and its bytes in the view code only when that code has every character of it.
TEST(MemoBox, CopyOfTypedCharactersKeepsThemCharacters) {
  MemoBox box;
  box.setBytes("\xC4\xE3");  // 你, given
  box.setSelection(2, 2);
  // Typed characters are held as UTF-8 beside the given pair: 你 takes bytes 0 to 2, 好 bytes 2 to 5
  // and 😀 bytes 5 to 9. The selections below rely on these offsets.
  Type(&box, u"好😀"_qs);
  box.selectAll();
  box.copy();
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(md->text(), u"你好😀"_qs);
  EXPECT_TRUE(md->hasFormat(QLatin1String(gbbig::ui::kTypedCharactersType)));
  // GB2312 has no 😀, so no byte form is offered at all, rather than one with a character missing
  // or replaced.
  EXPECT_FALSE(md->hasFormat("text/plain;charset=GB2312"));
  box.setSelection(0, 5);  // 你好: the given pair and the typed character
  box.copy();
  // Fetched again because a new copy replaces the clipboard's contents and the earlier pointer may
  // no longer be valid.
  md = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(md->text(), u"你好"_qs);
  // The given pair is copied as it is, while 好, stored as three UTF-8 bytes, is converted to its
  // GB2312 pair BA C3.
  EXPECT_EQ(md->data("text/plain;charset=GB2312").toStdString(), "\xC4\xE3\xBA\xC3");
  box.setSelection(0, 2);  // given bytes alone: no mark
  box.copy();
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(
      QLatin1String(gbbig::ui::kTypedCharactersType)));

  MemoBox other;  // a paste of the copy of characters keeps them characters
  // Starts after the given pair, so the copy holds typed characters only.
  box.setSelection(2, box.text().Size());
  box.copy();
  EXPECT_EQ(other.paste(), PasteKind::Characters);
  EXPECT_EQ(other.shownText(), u"好😀"_qs);
  EXPECT_FALSE(other.holdsGivenBytes());
}

TEST(MemoBox, CopyOfAnEmptySelectionLeavesTheClipboard) {
  MemoBox box;
  box.setBytes("abc");
  // Known text put there beforehand shows that the copy did not even clear the clipboard.
  SetClipboard(u"kept"_qs);
  box.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"kept"_qs);
}

struct PasteCase {
  const char* what;
  std::string before;  // given bytes; empty: an empty box
  Code code;
  QString text;      // Unicode text on the clipboard (null: none)
  const char* type;  // extra clipboard type
  std::string data;  // its bytes
  PasteKind kind;
  // The whole store after the paste, where characters stand as UTF-8 and given or pasted bytes as
  // they came, apart from line breaks made CR LF.
  std::string bytes;
  Code codeAfter;
};

// Bytes marked with one of the two charsets win over the Unicode text, which is why that text
// reads "ignored" in those cases. The box has a single view code for all its bytes, so Big5 bytes
// cannot join given GB2312 bytes; there the Unicode text is taken as characters. An empty box has
// nothing to clash with and takes over the code of the pasted bytes.
TEST(MemoBox, PastePrefersBytesWithOurCharset) {
  const PasteCase cases[] = {
      {"Big5 bytes into an empty box set the view code", "", Code::Gb2312, u"ignored"_qs,
       "text/plain;charset=Big5", "\xA7\x41\n\xFF", PasteKind::Bytes, "\xA7\x41\r\n\xFF",
       Code::Big5},
      {"GB2312 bytes into GB2312 text at the caret", "x", Code::Gb2312, u"ignored"_qs,
       "text/plain;charset=GB2312", "\xC4\xE3", PasteKind::Bytes, "x\xC4\xE3", Code::Gb2312},
      {"Big5 bytes into given GB2312 bytes: their characters", "\xC4\xE3", Code::Gb2312, u"好們"_qs,
       "text/plain;charset=Big5", "\xA6\x6E\xAD\xCC", PasteKind::Characters,
       "\xC4\xE3好們", Code::Gb2312},
      {"plain text that is not UTF-8 is taken as bytes", "", Code::Gb2312, QString(), "text/plain",
       "\xC4\xE3\r", PasteKind::RawBytes, "\xC4\xE3\r\n", Code::Gb2312},
      {"Unicode text alone: characters", "", Code::Big5, u"好"_qs, nullptr, "",
       PasteKind::Characters, "好", Code::Big5},
      {"no text", "", Code::Gb2312, QString(), nullptr, "", PasteKind::Nothing, "", Code::Gb2312},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoBox box;
    box.setViewCode(c.code);
    if (!c.before.empty()) box.setBytes(c.before);
    // Puts the caret after the given bytes, where the expected results have the pasted part; for
    // an empty box this is position 0.
    box.setSelection(c.before.size(), c.before.size());
    SetClipboard(c.text, c.type, c.data);
    EXPECT_EQ(box.paste(), c.kind);
    EXPECT_EQ(box.text().Whole(), c.bytes);
    EXPECT_EQ(box.viewCode(), c.codeAfter) << CodeName(box.viewCode());
  }
}

// Bytes beside typed characters only: the view code becomes theirs, the characters stay.
TEST(MemoBox, BytesPastedBesideTypedCharactersSetTheViewCode) {
  MemoBox box;
  Type(&box, u"你"_qs);
  // The box holds no given bytes yet, only a typed character that does not depend on the view
  // code, so the Big5 bytes can be stored as they are.
  SetClipboard(u"好"_qs, "text/plain;charset=Big5", "\xA6\x6E");
  EXPECT_EQ(box.paste(), PasteKind::Bytes);
  EXPECT_EQ(box.shownText(), u"你好"_qs);
  // The pair itself is stored. Had the Unicode text been taken, the store would end with the three
  // UTF-8 bytes of 好.
  EXPECT_TRUE(box.text().Whole().ends_with("\xA6\x6E"));
  EXPECT_EQ(box.viewCode(), Code::Big5);
  EXPECT_TRUE(box.holdsGivenBytes());
  // Big5 has no 们, yet it stays a character in a box that now views its bytes as Big5.
  Type(&box, u"们"_qs);
  EXPECT_EQ(box.shownText(), u"你好们"_qs);
}

// ---- signals

TEST(MemoBox, KeyReleaseAndInputMethodCommitSignalButMenuPasteDoesNot) {
  MemoBox box;
  QSignalSpy released(&box, &MemoBox::keyReleased);
  QSignalSpy changed(&box, &MemoBox::bytesChanged);

  QTest::keyClick(&box, Qt::Key_Left);  // changes nothing, still a released key
  EXPECT_EQ(released.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  // A release without a press before it counts too, even for a modifier key.
  QTest::keyRelease(&box, Qt::Key_Shift);
  EXPECT_EQ(released.count(), 2);

  // Text still being composed is not part of the stored bytes, so neither signal comes until the
  // commit.
  QInputMethodEvent preedit(u"ni"_qs, {});
  QApplication::sendEvent(&box, &preedit);
  EXPECT_EQ(released.count(), 2);
  QInputMethodEvent commit;
  commit.setCommitString(u"你"_qs);
  QApplication::sendEvent(&box, &commit);
  EXPECT_EQ(box.shownText(), u"你"_qs);
  // The commit raises keyReleased although no key event was sent, so a listener to that signal
  // also learns of text from an input method.
  EXPECT_EQ(released.count(), 3);
  EXPECT_EQ(changed.count(), 1);

  SetClipboard(u"好"_qs);
  std::unique_ptr<QMenu> menu(box.createContextMenu());
  QAction* paste = MenuAction(menu.get(), "paste");
  ASSERT_NE(paste, nullptr);
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger();
  EXPECT_EQ(box.shownText(), u"你好"_qs);
  EXPECT_EQ(changed.count(), 2);
  // The menu paste changed the bytes, as the count of bytesChanged shows, but no key was involved
  // and keyReleased stays at 3.
  EXPECT_EQ(released.count(), 3);
}

// Each edit is tried by its own way in: keys, Enter, Delete, paste, an input method commit, cut
// and undo. Selecting and copying have to go on working, so the box cannot simply ignore all keys.
TEST(MemoBox, ReadOnlyBoxSelectsAndCopiesButChangesNothing) {
  MemoBox box;
  box.setBytes("\xC4\xE3\r\nab");
  box.setReadOnly(true);
  QSignalSpy changed(&box, &MemoBox::bytesChanged);
  QTest::keyClicks(&box, "xy");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClick(&box, Qt::Key_Delete);
  // This text also serves as a marker: had the cut below copied the selection before being
  // refused, "p" would be gone from the clipboard.
  SetClipboard(u"p"_qs);
  EXPECT_EQ(box.paste(), PasteKind::Nothing);
  QInputMethodEvent commit;
  commit.setCommitString(u"你"_qs);
  QApplication::sendEvent(&box, &commit);
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);  // no history: the text was given
  EXPECT_FALSE(box.undo());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(box.text().Whole(), "\xC4\xE3\r\nab");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"p"_qs);  // cut copies nothing either
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"你\r\nab"_qs);

  std::unique_ptr<QMenu> menu(box.createContextMenu());
  QStringList names;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) names << a->objectName();
  // Entries that would edit are left out of a read-only box's menu, not merely disabled.
  EXPECT_EQ(names, (QStringList{u"copy"_qs, u"selectAll"_qs}));
}

// ---- undo and redo

// The keys and the context menu's entries undo and redo; typed keys are one step, a paste
// another.
TEST(MemoBox, UndoAndRedoByTheKeysAndTheMenu) {
  MemoBox box;
  QSignalSpy changed(&box, &MemoBox::bytesChanged);
  Type(&box, u"你好"_qs);
  SetClipboard(u"x"_qs);
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(box.shownText(), u"你好x"_qs);
  const auto menuEntries = [&box] {
    std::unique_ptr<QMenu> menu(box.createContextMenu());
    QString entries;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) entries += a->objectName() + (a->isEnabled() ? "+ " : "- ");
    return entries;
  };
  // Cut, copy and delete are off because nothing is selected. Paste is on because the clipboard
  // still holds text.
  EXPECT_EQ(menuEntries(), u"undo+ redo- cut- copy- paste+ delete- selectAll+ "_qs);

  QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.shownText(), u"你好"_qs);
  // The first undo took back the paste; this one takes back both typed characters together.
  QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.text().Whole(), "");
  EXPECT_EQ(menuEntries(), u"undo- redo+ cut- copy- paste+ delete- selectAll- "_qs);
  QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box.shownText(), u"你好"_qs);
  QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(box.shownText(), u"你好x"_qs);
  EXPECT_EQ(box.caretPosition(), 7u);  // two characters of three bytes each, and x

  std::unique_ptr<QMenu> menu(box.createContextMenu());
  MenuAction(menu.get(), "undo")->trigger();
  EXPECT_EQ(box.shownText(), u"你好"_qs);
  menu.reset(box.createContextMenu());
  MenuAction(menu.get(), "redo")->trigger();
  EXPECT_EQ(box.shownText(), u"你好x"_qs);
  // The signal counts single edits, not undo steps: two typed characters and a paste make 3, the
  // four undo and redo keys 4, and the two menu entries 2.
  EXPECT_EQ(changed.count(), 3 + 4 + 2);
}

// ---- capacity

TEST(MemoBox, RefusesTextBeyondCapacityAndLeavesTheBoxAsItWas) {
  EXPECT_GE(MemoBox::capacity(), std::size_t{64} * 1000 * 1000);
  MemoBox box;
  box.setViewCode(Code::Big5);
  box.setBytes("keep");
  box.setSelection(1, 3);
  QSignalSpy changed(&box, &MemoBox::bytesChanged);
  // Checks the selection and the view code as well as the bytes, so a refusal that comes after
  // part of the state was changed is caught. It runs after each of the three refused attempts.
  auto unchanged = [&] {
    EXPECT_EQ(box.text().Whole(), "keep");
    EXPECT_EQ(box.viewCode(), Code::Big5);
    EXPECT_EQ(box.anchorPosition(), 1u);
    EXPECT_EQ(box.caretPosition(), 3u);
    EXPECT_EQ(changed.count(), 0);
  };
  try {
    box.setBytes(std::string(MemoBox::capacity() + 1, 'a'));
    ADD_FAILURE() << "no exception";
  } catch (const gbbig::PlatformError& e) {
    EXPECT_STREQ(e.what(), "Text exceeds memo capacity");
  }
  unchanged();
  // The pasted bytes alone would just fit. They replace the two selected bytes of "keep", and the
  // two that remain push the total to capacity plus 2.
  SetClipboard(QString(), "text/plain;charset=GB2312", std::string(MemoBox::capacity(), 'b'));
  EXPECT_THROW(box.paste(), gbbig::PlatformError);
  unchanged();
  std::unique_ptr<QMenu> menu(box.createContextMenu());
  MenuAction(menu.get(), "paste")->trigger();  // refused with a beep, nothing thrown
  unchanged();
}

TEST(MemoBox, HoldsAFullCapacityText) {
  std::string big(MemoBox::capacity(), 'a');
  // Makes lines of 42 bytes, break included, except the first, which has 39 letters since the
  // first CR is at 39 and its LF at 40. The loop runs only while the LF still fits, so no CR is
  // left without one.
  for (std::size_t i = 40; i < big.size(); i += 42) big[i - 1] = '\r', big[i] = '\n';
  // Expects one line for each LF and one more for a rest without a break; a closing break ends the
  // last line and starts no other.
  const std::size_t lines = static_cast<std::size_t>(std::count(big.begin(), big.end(), '\n')) +
                            (big.back() == '\n' ? 0 : 1);
  MemoBox box;
  box.resize(214, 142);
  EXPECT_FALSE(gbbig::test::ShowsText(box));  // empty and without the focus: nothing drawn
  box.setBytes(big);
  EXPECT_EQ(box.text().Whole().size(), MemoBox::capacity());
  EXPECT_EQ(box.text().Count(), lines);
  EXPECT_EQ(box.text().Line(0), std::string(39, 'a'));
  EXPECT_TRUE(gbbig::test::ShowsText(box));
  QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&box, "z");  // at capacity: refused
  EXPECT_EQ(box.text().Whole().size(), MemoBox::capacity());
  // Removing one letter leaves room for exactly one byte, so the same key that was refused before
  // is now taken.
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(box.text().Whole().size(), MemoBox::capacity() - 1);
  QTest::keyClicks(&box, "z");
  EXPECT_EQ(box.text().Whole().back(), 'z');
}

// ---- keyboard, caret and view

TEST(MemoBox, CaretWalksWholeCharactersAndEditsByThem) {
  MemoBox box;
  // The stops are 0, 1, 3 and 4 on the first line, then 6 and 8 on the second: the pair and the
  // break are two bytes each and no position inside them is reached.
  box.setBytes(
      "a\xC4\xE3"
      "b\r\n\xBA\xC3");
  QTest::keyClick(&box, Qt::Key_Right);
  EXPECT_EQ(box.caretPosition(), 1u);
  QTest::keyClick(&box, Qt::Key_Right);
  EXPECT_EQ(box.caretPosition(), 3u);  // over the pair
  QTest::keyClick(&box, Qt::Key_End);
  EXPECT_EQ(box.caretPosition(), 4u);
  QTest::keyClick(&box, Qt::Key_Right);
  EXPECT_EQ(box.caretPosition(), 6u);  // over the line break
  QTest::keyClick(&box, Qt::Key_Left);
  QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
  // The plain Left went from 6 back to 4, the end of the first line. The two with Shift then go
  // over b to 3 and over the pair to 1, while the anchor stays.
  EXPECT_EQ(box.anchorPosition(), 4u);
  EXPECT_EQ(box.caretPosition(), 1u);
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"你b"_qs);
  QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(box.text().Whole(), "a\r\n\xBA\xC3");
  QTest::keyClick(&box, Qt::Key_Down);
  QTest::keyClick(&box, Qt::Key_Home);
  QTest::keyClick(&box, Qt::Key_Backspace);  // joins the lines
  EXPECT_EQ(box.text().Whole(), "a\xBA\xC3");
  QTest::keyClick(&box, Qt::Key_Delete);
  EXPECT_EQ(box.text().Whole(), "a");
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(box.text().Whole(), "");
  // The clipboard still holds what the cut above took, so the pair comes back after the box was
  // emptied by other means.
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.shownText(), u"你b"_qs);
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&box, Qt::Key_Delete);
  EXPECT_EQ(box.text().Whole(), "");
}

// Edits keep the line index and the runs up to date: after every edit the box shows, line by
// line, what its store shows decoded afresh.  Deleting between a lone CR and a lone LF makes a
// line break; deleting a line break joins lines.
TEST(MemoBox, EditsShowWhatTheSameBytesShow) {
  // A fixed seed lets the same build repeat the same steps, so the step number in a failure
  // message leads back to the edit that broke the index.
  std::mt19937 random(1);
  MemoBox box;
  // Starts with a lone CR and a lone LF one letter apart, with CR CR LF LF in a row and with an
  // unpaired lead byte at the end, where an edit can change breaks or pairs outside the text it
  // touches.
  box.setBytes("a\rX\nb\r\n\xC4\xE3\r\r\n\n\xB0");
  const QString typed[] = {u"a"_qs, u"\n"_qs, u"你"_qs, u"们"_qs};
  for (int step = 0; step < 1000; ++step) {
    const std::size_t n = box.text().Whole().size();
    box.setSelection(random() % (n + 1), random() % 3 == 0 ? random() % (n + 1) : n + 1);
    if (box.caretPosition() > n) box.setSelection(box.anchorPosition(), box.anchorPosition());
    switch (random() % 5) {
      case 0:
        Type(&box, typed[random() % 4]);
        break;
      case 1:
        QTest::keyClick(&box, Qt::Key_Backspace);
        break;
      case 2:
        QTest::keyClick(&box, Qt::Key_Delete);
        break;
      case 3:
        // The first form pastes two breaks that have to be stored as CR LF. The second pastes a
        // single lead byte, which may pair with whatever follows the caret.
        SetClipboard(QString(), "text/plain;charset=GB2312", random() % 2 ? "\rz\n" : "\xC4");
        box.paste();
        break;
      case 4:
        // Refills a text that deletions have nearly emptied, with a lone CR and a lone LF around a
        // lead byte, so later steps still have breaks and pairs to disturb.
        if (box.text().Whole().size() < 8) box.setBytes(box.text().Whole() + "\r\xBA\n");
        break;
    }
    const MemoModel& m = box.model();
    QString byLines;
    for (std::size_t l = 0; l < m.lineCount(); ++l) {
      if (l > 0) byLines += u"\r\n"_qs;
      byLines += m.shownRange(m.lineStart(l), m.lineEnd(l));
    }
    // The left side comes from the line index and the runs the model kept through the edits, the
    // right side from decoding all its bytes at once. An ASSERT stops at the first difference,
    // since later steps build on the same state.
    ASSERT_EQ(byLines, ShownText(box.viewCode(), m.bytes(), m.charRuns())) << "step " << step;
    ASSERT_EQ(m.lineCount(), gbbig::Text(m.bytes()).Rows()) << "step " << step;
  }
}

// A long line is walked from checkpoints: the caret still stops at exactly the units that the
// pairing walk from the line start gives, in both directions and after an edit that changes
// the pairing at a checkpoint's place, and a click at the caret's place finds it again.
TEST(MemoBox, LongLinesWalkTheSameUnitsAsShortOnes) {
  std::mt19937 random(3);
  // Bytes that pair differently in the two codes: leads, Big5-only trails, ASCII, 0x00.
  const char pool[] = "\xB0\xA1\xFE\x41\x7E\x40\x00\xC4\xE3\xFF";
  std::string line;
  // The pool holds ten bytes, its 0x00 among them; the zero that ends the literal is not drawn. It
  // has no CR or LF, so all 14000 bytes stay on one line.
  for (int i = 0; i < 14000; ++i) line += pool[random() % 10];
  // The A keeps the last byte free: whether it stands alone or is a Big5 trail, the B0 after it
  // starts a new unit. Without it a random lead byte could take B0 as its trail.
  line += "A\xB0";  // a lead byte ending the line: a unit of its own, until the break goes
  const std::string bytes = line + "\r\n\xA1\xA1z";
  for (const Code code : {Code::Gb2312, Code::Big5}) {
    SCOPED_TRACE(CodeName(code));
    MemoBox box;
    box.resize(200, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setViewCode(code);
    box.setBytes(bytes);
    const std::vector<std::size_t> want = CaretPositions(bytes, code);
    std::vector<std::size_t> seen{box.caretPosition()};
    for (std::size_t k = 1; k < want.size(); ++k) {
      QTest::keyClick(&box, Qt::Key_Right);
      seen.push_back(box.caretPosition());
    }
    // Every step is gathered and compared at once, which covers the move over the break to the
    // second line too.
    ASSERT_EQ(seen, want);
    for (std::size_t k = want.size() - 1; k-- > 0;) {
      QTest::keyClick(&box, Qt::Key_Left);
      ASSERT_EQ(box.caretPosition(), want[k]);
    }
    for (std::size_t pos = 0; pos <= line.size(); pos += 5) {
      box.setSelection(pos, pos);
      // A position inside a pair goes back to the start of that pair, the last caret position not
      // beyond it. With stops 0, 2, 4 a selection at 3 ends up at 2.
      ASSERT_EQ(box.caretPosition(), *(std::upper_bound(want.begin(), want.end(), pos) - 1));
    }
    for (std::size_t k = 0; k < want.size(); k += want.size() / 9) {
      box.setSelection(want[k], want[k]);
      // The input method rectangle is relative to the whole box, frame included, while the click
      // is sent to the viewport, so the viewport's offset is taken off.
      const QRect caret = box.inputMethodQuery(Qt::ImCursorRectangle)
                              .toRect()
                              .translated(-box.viewport()->geometry().topLeft());
      box.setSelection(0, 0);
      box.setSelection(want[k], want[k]);  // the same view as when the caret was found
      QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, caret.center());
      EXPECT_EQ(box.caretPosition(), want[k]) << k;
    }
    // Deleting the break pairs the last lead byte with the next line's first byte.
    box.setSelection(line.size(), line.size());
    QTest::keyClick(&box, Qt::Key_Delete);
    const std::string joined = line + "\xA1\xA1z";
    ASSERT_EQ(box.text().Whole(), joined);
    const std::vector<std::size_t> after = CaretPositions(joined, code);
    // B0 now pairs with the A1 that followed the break, so the old caret place lies inside a pair
    // and the caret has to step back one byte, to line.size() - 1.
    EXPECT_EQ(box.caretPosition(),
              *(std::upper_bound(after.begin(), after.end(), line.size()) - 1));
    QTest::keyClick(&box, Qt::Key_End);
    // Walks back over the last 49 positions only, which cover the joined place; the rest of the
    // line was checked above.
    for (std::size_t k = after.size() - 1; k-- > after.size() - 50;) {
      QTest::keyClick(&box, Qt::Key_Left);
      ASSERT_EQ(box.caretPosition(), after[k]);
    }
  }
}

// 50 MB without a line break: shown, walked to its end and typed into, each costing what is
// shown (the line is walked once, on the first move to its end).
TEST(MemoBox, FiftyMegabyteLineShowsMovesAndTakesTyping) {
  std::string line = "\xBA\xBA\xD7\xD6";  // 汉字
  while (line.size() < (std::size_t{50} << 20)) line += line;
  // The doubling overshoots to 64 MB, and the cut to 50 MB falls on a multiple of four, so no
  // character is split at the end.
  line.resize(std::size_t{50} << 20);
  MemoBox box;
  box.resize(214, 142);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.setFocus();
  box.setBytes(line);
  EXPECT_TRUE(gbbig::test::ShowsText(box));
  const auto caretInView = [&] {
    const QRect caret = box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return box.viewport()->geometry().contains(caret);
  };
  QTest::keyClick(&box, Qt::Key_End);
  EXPECT_EQ(box.caretPosition(), line.size());
  EXPECT_TRUE(caretInView());
  Type(&box, u"z你"_qs);
  // One byte for z and three for 你, which is stored as UTF-8.
  EXPECT_EQ(box.caretPosition(), line.size() + 4);
  EXPECT_TRUE(caretInView());
  EXPECT_TRUE(gbbig::test::ShowsText(box));
  QTest::keyClick(&box, Qt::Key_Left, Qt::ControlModifier);  // before "你"
  QTest::keyClick(&box, Qt::Key_Left, Qt::ControlModifier);  // before "z"
  EXPECT_EQ(box.caretPosition(), line.size());
  QTest::keyClick(&box, Qt::Key_Left, Qt::ControlModifier);  // over the 50 MB word
  EXPECT_EQ(box.caretPosition(), 0u);
  Type(&box, u"a"_qs);
  QTest::keyClick(&box, Qt::Key_End);
  QTest::keyClick(&box, Qt::Key_Backspace);
  // The a at the start and the z at the end remain, one byte each; Backspace removed all three
  // bytes of 你.
  EXPECT_EQ(box.caretPosition(), line.size() + 2);
  EXPECT_TRUE(caretInView());
  const std::string& bytes = box.text().Whole();
  ASSERT_EQ(bytes.size(), line.size() + 2);
  // Compared in place and as a plain truth value, so no copy of the line is made and a failure
  // does not print 50 MB.
  EXPECT_TRUE(bytes.compare(0, 1, "a") == 0 && bytes.compare(1, line.size(), line) == 0 &&
              bytes.back() == 'z');
  // An input method asks for the text round the caret often, so it gets a short excerpt and not
  // the whole line.
  EXPECT_EQ(box.inputMethodQuery(Qt::ImSurroundingText).toString().size(), 513);
}

TEST(MemoBox, HasNoScrollBarsAndTheViewFollowsTheCaret) {
  MemoBox box;
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(box.frameShape(), QFrame::NoFrame);
  box.resize(150, 100);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  // The last line is far wider than the box and ends without a break, so reaching its end takes
  // scrolling sideways as well as down.
  text += std::string(300, 'w');
  box.setBytes(text);
  auto caretInView = [&] {
    const QRect caret = box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return box.viewport()->geometry().contains(caret);
  };
  EXPECT_TRUE(caretInView());
  QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);  // the long last line, at its end
  EXPECT_TRUE(caretInView());
  // The bars are never shown but still hold the scroll position, which is how the test reads it.
  EXPECT_GT(box.verticalScrollBar()->value(), 490);
  // Goes from the end of the wide last line to much shorter ones, so the view has to come back to
  // the left for the caret to stay visible.
  QTest::keyClick(&box, Qt::Key_PageUp);
  EXPECT_TRUE(caretInView());
  QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(caretInView());
  EXPECT_EQ(box.verticalScrollBar()->value(), 0);
  EXPECT_EQ(box.text().Whole(), text);
}

TEST(MemoBox, TabMovesTheFocusOn) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new MemoBox;
  auto* second = new MemoBox;
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  window.activateWindow();
  // Focus only reaches a widget in an active window, so the checks below would fail if they ran
  // before activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_TRUE(second->hasFocus());
  QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(first->hasFocus());
  // Both texts are still empty, so the Tab keys were passed on for focus and not typed into either
  // box.
  EXPECT_EQ(first->text().Whole(), "");
  EXPECT_EQ(second->text().Whole(), "");
}

TEST(MemoBox, MouseClickPlacesTheCaretAtACharacter) {
  MemoBox box;
  box.resize(200, 100);
  box.setBytes("\xC4\xE3\xC4\xE3\xC4\xE3");
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(190, 5));
  // The click lies to the right of the three characters, so the caret goes to the end of the line,
  // byte 6.
  EXPECT_EQ(box.caretPosition(), 6u);
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_EQ(box.caretPosition(), 0u);
  QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  // The double click selects the whole run of three characters, six bytes, with the caret at its
  // end.
  EXPECT_EQ(box.caretPosition() - box.anchorPosition(), 6u);
}

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when it is constructed. The
  // default lets the tests run without a display, and a value already set in the environment is
  // kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets and the clipboard need this object, so it has to outlive all the tests. It is built
  // before InitGoogleTest and takes Qt's own arguments out of argv first.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
