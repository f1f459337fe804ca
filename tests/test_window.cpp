// The main window offscreen: start-up and layout, the fixed size and place, the keyboard
// (tab cycle, arrows, access keys, Enter, Esc), closing, and the table-loading messages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "system/errors.h"
#include "ui/bit_btn.h"
#include "ui/edit_box.h"
#include "ui/main.h"
#include "ui/memo_box.h"
#include "ui/placement.h"
#include "ui/platform.h"
#include "ui/radio_button.h"

// Test output shows texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace gbbig::ui {
namespace {

// Records what would have opened a modal window; every dialog is cancelled.
struct RecordingPlatform : Platform {
  void ShowMessage(const QString& text) override { messages.push_back(text); }
  void ShowErrorReport(const QString& text) override { errors.push_back(text); }
  bool ExecuteOpenDialog(OpenDialog&) override {
    ++openDialogs;
    return false;
  }
  bool ExecuteSaveDialog(SaveDialog&) override {
    ++saveDialogs;
    return false;
  }
  QSize PrimaryScreenSize() override { return screen; }
  QRect PrimaryScreenAvailable() override {
    return available.isNull() ? Platform::PrimaryScreenAvailable() : available;
  }

  std::vector<QString> messages;
  std::vector<QString> errors;
  int openDialogs = 0;
  int saveDialogs = 0;
  QSize screen{1024, 768};
  QRect available;  // null: the whole screen
};

// The compiled-in blocks, with the releases counted and a block left out on request.
class CountingStore : public BlockStore {
 public:
  explicit CountingStore(std::string missing = {}) : missing_(std::move(missing)) {}
  BlockHandle Find(std::string_view name) const override {
    return name == missing_ ? 0 : EmbeddedBlocks().Find(name);
  }
  const std::uint8_t* Lock(BlockHandle h) const override { return EmbeddedBlocks().Lock(h); }
  void Unlock(BlockHandle h) const override { EmbeddedBlocks().Unlock(h); }
  void Release(BlockHandle h) const override {
    ++releases;
    EmbeddedBlocks().Release(h);
  }
  mutable int releases = 0;

 private:
  std::string missing_;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override { form = std::make_unique<TForm1>(platform, store); }
  void Show() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->BitBtn1->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
  }
  static QString Focused() {
    QWidget* w = QApplication::focusWidget();
    return w != nullptr ? w->objectName() : QStringLiteral("(none)");
  }
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  // Counts clicks of the three buttons with access keys.
  void CountClicks() {
    for (BitBtn* b : {form->BitBtn1, form->BitBtn2, form->BitBtn5}) {
      QObject::connect(b, &QAbstractButton::clicked,
                       [this, b] { clicks.push_back(b->objectName()); });
    }
  }

  RecordingPlatform platform;
  CountingStore store;
  std::unique_ptr<TForm1> form;
  std::vector<QString> clicks;
};

// ---------------------------------------------------------------------------------------------
// Fixed size and place.

struct PlaceCase {
  QSize screen;
  QRect available;  // of the screen, where panels leave it free
  QPoint expected;
};

// Centred on the screen, and moved only as far as needed into the available area: where the
// window does not fit, its top-left corner (the title bar) at the area's.
TEST(FormWindowPosChanging, CentresTheFixedSizeWithinTheAvailableArea) {
  const PlaceCase cases[] = {
      {{1024, 768}, {0, 0, 1024, 768}, {230, 178}},
      {{800, 600}, {0, 0, 800, 600}, {118, 94}},
      {{563, 412}, {0, 0, 563, 412}, {0, 0}},
      {{1024, 768}, {0, 30, 1024, 738}, {230, 178}},  // a top panel that leaves room
      {{1024, 480}, {0, 60, 1024, 420}, {230, 60}},   // the centre under a top panel
      {{1024, 768}, {0, 0, 1024, 400}, {230, 0}},     // a tall bottom panel
      {{1024, 768}, {500, 0, 524, 768}, {500, 178}},  // a wide left dock
      {{1024, 768}, {0, 0, 700, 768}, {137, 178}},    // a wide right dock
      // Too small: -1 and -6 centred (truncated toward zero), the corner at the area's.
      {{560, 600}, {0, 0, 560, 600}, {0, 94}},
      {{1024, 400}, {0, 0, 1024, 400}, {230, 0}},
      {{512, 384}, {0, 0, 512, 384}, {0, 0}},  // 1024 x 768 at a scale factor of 2
      {{512, 384}, {0, 20, 512, 364}, {0, 20}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(QString("%1x%2").arg(c.screen.width()).arg(c.screen.height()).toStdString());
    WindowPlacement p{7, 8, 100, 50, 0x0003};  // flags: no move, no size
    FormWindowPosChanging(p, c.screen, c.available, 563, 412);
    EXPECT_EQ(QPoint(p.x, p.y), c.expected);
    EXPECT_EQ(p.cx, 563);
    EXPECT_EQ(p.cy, 412);
    EXPECT_EQ(p.flags, 0x0003u);
  }
}

TEST(FormGetMinMaxInfo, BothTrackingSizesAreTheFixedSize) {
  SizeLimits limits;
  limits.reserved = {1, 2};
  limits.maxSize = {1024, 768};
  limits.maxPosition = {-4, -4};
  limits.minTrackSize = {112, 27};
  limits.maxTrackSize = {1036, 780};
  FormGetMinMaxInfo(limits, 563, 412);
  EXPECT_EQ(limits.minTrackSize.x, 563);
  EXPECT_EQ(limits.minTrackSize.y, 412);
  EXPECT_EQ(limits.maxTrackSize.x, 563);
  EXPECT_EQ(limits.maxTrackSize.y, 412);
  EXPECT_EQ(limits.maxSize.x, 1024);
  EXPECT_EQ(limits.maxSize.y, 768);
  EXPECT_EQ(limits.maxPosition.x, -4);
  EXPECT_EQ(limits.reserved.y, 2);
}

// ---------------------------------------------------------------------------------------------
// Start-up and layout.

TEST_F(Window, FormCreateFixesTheSizeAndLoadsBothTables) {
  EXPECT_EQ(form->FixedWidth, 563);
  EXPECT_EQ(form->FixedHeight, 412);
  EXPECT_NE(form->GbToBigTable, nullptr);
  EXPECT_NE(form->BigToGbTable, nullptr);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Convert between Gb2312 and Big code Chinese");
  EXPECT_EQ(form->windowIconText(), "Convert between GB2312 and Big5 code Chinese");
  EXPECT_EQ(form->windowIcon().availableSizes().value(0), QSize(32, 32));
}

struct Row {
  const char* name;
  const char* parent;
  const char* text;
  const char* state;  // "on", "off", "read-only", "disabled" or ""
};

// The captions and first states, and what the layout's numbers make of the window: every
// control inside its parent (below a group box's title), none over another, the window's
// outer size, and group box children placed from the group box's corner.
TEST_F(Window, ControlsStandWhereTheLayoutPutsThem) {
  const Row rows[] = {
      {"BitBtn1", "Form1", "&GB2312--->Big", ""},
      {"BitBtn2", "Form1", "&Big--->GB2312", ""},
      {"GroupBox1", "Form1", "Destination", ""},
      {"DisMemo", "GroupBox1", "below my output memo box", "on"},
      {"DofMemo", "GroupBox1", "", "read-only"},
      {"DisFile", "GroupBox1", "Write to a file", "off"},
      {"DofFile", "GroupBox1", "DofFile", ""},
      {"Source", "Form1", "Source", ""},
      {"SofMemo", "Source", "", ""},
      {"SofFile", "Source", "SofFile", "disabled"},
      {"BitBtn3", "Source", "Brows", ""},
      {"SisClip", "Source", "Clipboard", "off"},
      {"BitBtn5", "Form1", "&Close", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* w = form->findChild<QWidget*>(r.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), r.parent);
    EXPECT_TRUE(w->isEnabled() == (std::string(r.state) != "disabled"));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(b->text(), r.text);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
      EXPECT_EQ(g->title(), r.text);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(e->text(), r.text);
    }
    if (auto* m = qobject_cast<MemoBox*>(w)) {
      EXPECT_EQ(m->text().Count(), 0u);
      EXPECT_EQ(m->isReadOnly(), std::string(r.state) == "read-only");
    }
    if (auto* radio = qobject_cast<RadioButton*>(w)) {
      EXPECT_EQ(radio->isChecked(), std::string(r.state) == "on");
    }
    EXPECT_EQ(w->font().pixelSize(), 14);
  }

  EXPECT_EQ(form->size(), QSize(563, 412));
  for (QWidget* parent : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->GroupBox1),
                          static_cast<QWidget*>(form->findChild<QGroupBox*>("Source"))}) {
    SCOPED_TRACE(parent->objectName().toStdString());
    const QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_GT(controls.size(), 3);
    const int top = qobject_cast<QGroupBox*>(parent) ? parent->fontMetrics().height() : 0;
    for (QWidget* c : controls) {
      SCOPED_TRACE(c->objectName().toStdString());
      EXPECT_TRUE(QRect(0, top, parent->width(), parent->height() - top).contains(c->geometry()));
      for (QWidget* other : controls) {
        if (other != c) {
          EXPECT_FALSE(c->geometry().intersects(other->geometry()));
        }
      }
    }
  }
  // Children of a group box count from its corner.
  EXPECT_EQ(form->DofMemo->mapTo(form.get(), QPoint(0, 0)), QPoint(286 + 15, 25 + 49));
  EXPECT_EQ(form->SisFile->mapTo(form.get(), QPoint(0, 0)), QPoint(30 + 12, 22 + 204));
  EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
}

TEST_F(Window, GlyphsSitLeftOfTheCaptionsWithTheirCornerColourTransparent) {
  for (BitBtn* b : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4}) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_EQ(b->iconSize(), QSize(16, 16));
    const QImage glyph = b->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);  // the bottom-left colour
    EXPECT_FALSE(b->icon().pixmap(16, 16, QIcon::Disabled).isNull());
    EXPECT_FALSE(b->autoDefault());
    EXPECT_FALSE(b->isDefault());
  }
  EXPECT_EQ(form->BitBtn5->iconSize(), QSize(18, 18));
  EXPECT_EQ(form->BitBtn5->kind(), BitBtn::Kind::Close);
  // The page of BitBtn1 is opaque where the transparent olive is not.
  EXPECT_EQ(qAlpha(form->BitBtn1->icon().pixmap(16, 16).toImage().pixel(0, 0)), 255);
}

TEST_F(Window, OpensAtTheFixedOuterSizeCentredOnTheScreen) {
  Show();
  const QRect expected(230, 178, 563, 412);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() == expected; }, 2000))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
      << form->frameGeometry().width() << "x" << form->frameGeometry().height();
  EXPECT_EQ(Focused(), "BitBtn1");

  // A move, a resize and maximising change nothing; a new screen size re-centres.
  form->move(10, 10);
  form->resize(700, 500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() == expected; }, 2000));
  form->showMaximized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() == expected; }, 2000));
  platform.screen = QSize(800, 600);
  form->move(0, 0);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form->frameGeometry() == QRect(118, 94, 563, 412); }, 2000));
  // On a screen too small for it, the title bar stays in the available area.
  platform.screen = QSize(560, 400);
  platform.available = QRect(0, 24, 560, 376);
  form->move(0, 0);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form->frameGeometry() == QRect(0, 24, 563, 412); }, 2000));
}

// ---------------------------------------------------------------------------------------------
// Keyboard.

TEST_F(Window, TabVisitsTheTabStopsInOrderAndWraps) {
  Show();
  const std::vector<QString> cycle = {"BitBtn1", "BitBtn2", "DisMemo", "DofMemo", "BitBtn4",
                                      "DofFile", "SofMemo", "BitBtn3", "SisMemo", "BitBtn5"};
  std::vector<QString> seen;
  for (std::size_t i = 0; i <= cycle.size(); ++i) {
    seen.push_back(Focused());
    Key(Qt::Key_Tab);
  }
  std::vector<QString> expected = cycle;
  expected.push_back("BitBtn1");
  EXPECT_EQ(seen, expected);

  seen.clear();
  form->BitBtn1->setFocus(Qt::OtherFocusReason);
  for (std::size_t i = 0; i <= cycle.size(); ++i) {
    seen.push_back(Focused());
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
  }
  expected = {"BitBtn1"};
  expected.insert(expected.end(), cycle.rbegin(), cycle.rend());
  EXPECT_EQ(seen, expected);

  // The checked radio button of a group is its tab stop, also after the check moves.
  form->DisFile->setChecked(true);
  form->BitBtn2->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "DofMemo");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "DisFile");
  EXPECT_TRUE(form->SisMemo->isChecked());
}

TEST_F(Window, ArrowsMoveAmongSiblingsWithoutChecking) {
  Show();
  struct Step {
    QWidget* from;
    int key;
    const char* to;
  };
  const Step steps[] = {
      {form->BitBtn2, Qt::Key_Right, "BitBtn5"},  // the group boxes take no focus
      {form->BitBtn5, Qt::Key_Down, "BitBtn1"},   // wraps
      {form->BitBtn1, Qt::Key_Left, "BitBtn5"},  {form->DisMemo, Qt::Key_Down, "DofMemo"},
      {form->BitBtn4, Qt::Key_Down, "DisFile"},  // not a tab stop, still visited
      {form->BitBtn3, Qt::Key_Up, "SofMemo"},    // skips the disabled SofFile
      {form->SisMemo, Qt::Key_Down, "SisFile"},  {form->SisClip, Qt::Key_Right, "SofMemo"},
  };
  for (const Step& s : steps) {
    s.from->setFocus(Qt::OtherFocusReason);
    Key(s.key);
    EXPECT_EQ(Focused(), s.to) << s.from->objectName().toStdString();
  }
  EXPECT_TRUE(form->SisMemo->isChecked());
  EXPECT_FALSE(form->SisFile->isChecked());
  EXPECT_TRUE(form->DisMemo->isChecked());
  EXPECT_EQ(platform.openDialogs, 0);  // SisFileClick never ran
}

TEST_F(Window, AccessKeysPressTheirButtons) {
  Show();
  CountClicks();
  form->SofMemo->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_G, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, 1000));
  form->DofMemo->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 2; }, 1000));
  // The letter alone on a button or radio button.
  form->BitBtn4->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_B);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 3; }, 1000));
  form->DisMemo->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_G);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 4; }, 1000));
  EXPECT_EQ(clicks, (std::vector<QString>{"BitBtn1", "BitBtn2", "BitBtn2", "BitBtn1"}));
  EXPECT_TRUE(platform.errors.empty());

  // The letter alone is text in an edit.
  form->DofFile->setFocus(Qt::TabFocusReason);  // selects all
  Key(Qt::Key_C);
  Key(Qt::Key_G);
  QTest::qWait(200);
  EXPECT_EQ(form->DofFile->text(), "cg");
  EXPECT_EQ(clicks.size(), 4u);
  EXPECT_TRUE(form->isVisible());

  Key(Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 1000));
  EXPECT_EQ(clicks.back(), "BitBtn5");
}

TEST_F(Window, EnterPressesTheFocusedButtonOnlyAndEscNothing) {
  Show();
  CountClicks();
  form->BitBtn2->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, 1000));
  EXPECT_EQ(clicks.front(), "BitBtn2");

  form->DofFile->setFocus(Qt::TabFocusReason);
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  form->DisClip->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Return);
  form->BitBtn1->setFocus(Qt::OtherFocusReason);
  Key(Qt::Key_Escape);
  QTest::qWait(300);
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->DofFile->text(), "DofFile");
}

TEST_F(Window, EditSelectsAllUnlessFocusedByMouse) {
  Show();
  form->DofFile->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form->DofFile->selectedText(), "DofFile");
  form->BitBtn1->setFocus(Qt::OtherFocusReason);
  form->DofFile->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(form->DofFile->selectedText().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The conversion buttons and the error report.

TEST_F(Window, ConversionButtonsFillTheOutputInTheTargetCode) {
  form->SofMemo->setBytes("a\xD6\xD0\r\n\r\nb");  // "a中", "", "b" in GB2312
  form->BitBtn1->click();
  EXPECT_EQ(form->DofMemo->text().Whole(), "a\xA4\xA4\r\n\r\nb\r\n");
  EXPECT_EQ(form->DofMemo->viewCode(), Code::Big5);
  EXPECT_EQ(form->SofMemo->viewCode(), Code::Gb2312);

  form->SofMemo->setBytes("\xA4\xA4");  // 中 in Big5
  form->BitBtn2->click();
  EXPECT_EQ(form->DofMemo->text().Whole(), "\xD6\xD0\r\n");
  EXPECT_EQ(form->DofMemo->viewCode(), Code::Gb2312);
  EXPECT_EQ(form->SofMemo->viewCode(), Code::Big5);
  EXPECT_TRUE(platform.errors.empty());
}

// Characters typed or pasted as text are kept as characters and convert as the characters they
// are: one that the code read has through the table, one that only the code written has as
// itself, one that neither has as the filler, told in a message.  Bytes given to the box
// convert as the bytes they are; a box of both converts each run by its kind.
struct TypedCase {
  const char* what;
  char how;  // 't' typed, 'p' pasted as text (Ctrl+V), 'c' the source "Clipboard",
             // 'b' clipboard bytes of GB2312 (Ctrl+V), 'g' given bytes (as from a file),
             // 'k' typed, then all of it copied and pasted after itself (Ctrl+C, Ctrl+V),
             // 'm' given bytes, then the text typed after them, 'n' nothing
  QString text;
  std::string bytes;    // for 'b', 'g' and 'm'
  const char* presses;  // '1' BitBtn1, '2' BitBtn2, 's' and 'S' their standard forms,
                        // 'v' the text pasted at the end
  QString sofMemo;      // the input box as shown afterwards
  std::string output;   // the output box's bytes; "=": the input's bytes converted as they are
  std::vector<QString> messages = {};
};

void TypeInto(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(Window, TypedAndPastedCharactersConvertAsCharacters) {
  const std::string renminGb = "\xC8\xCB\xC3\xF1";  // 人民
  const std::string renminBig = "\xA4\x48\xA5\xC1";
  const std::string zhongwenGb = "\xD6\xD0\xCE\xC4\xB1\xB1\xBE\xA9";  // 中文北京
  const std::string zhongwenBig = "\xA4\xA4\xA4\xE5\xA5\x5F\xA8\xCA";
  // clang-format off
  const TypedCase cases[] = {
      {"a paste converted Big5 to GB2312 on a fresh window", 'p', u"人民"_qs, "", "2",
       u"人民"_qs, renminGb + "\r\n"},
      {"typed the same", 't', u"人民"_qs, "", "2", u"人民"_qs, renminGb + "\r\n"},
      {"the source Clipboard the same", 'c', u"人民"_qs, "", "2", u"人民"_qs, renminGb + "\r\n"},
      {"typed characters copied and pasted stay characters", 'k', u"人民"_qs, "", "2",
       u"人民人民"_qs, renminGb + renminGb + "\r\n"},
      {"pasted again after a conversion, then the other way", 'p', u"中文北京"_qs, "", "2v1",
       u"中文北京中文北京"_qs, zhongwenBig + zhongwenBig + "\r\n"},
      {"both ways and back", 'p', u"人民"_qs, "", "212", u"人民"_qs, renminGb + "\r\n"},
      {"ASCII stays", 't', u"ab"_qs, "", "2", u"ab"_qs, "ab\r\n"},
      {"typed characters of both codes stay", 't', u"我們们"_qs, "", "", u"我們们"_qs, ""},
      {"pasted characters of both codes and of neither stay", 'p', u"简們😀かな"_qs, "", "",
       u"简們😀かな"_qs, ""},
      {"pasted after a Big--->GB2312 press", 'n', u"们简体"_qs, "", "2v", u"们简体"_qs, ""},
      {"and then converted to Big5 (the table keeps 体, which Big5 has too)", 'n', u"们简体"_qs, "",
       "2v1", u"们简体"_qs, "\xAD\xCC\xC2\xB2\xCA\x5E\r\n"},
      {"traditional stays traditional", 't', u"我們"_qs, "", "1", u"我們"_qs,
       "\xA7\xDA\xAD\xCC\r\n"},
      {"simplified converts beside it", 'p', u"简們"_qs, "", "1", u"简們"_qs,
       "\xC2\xB2\xAD\xCC\r\n"},
      {"and the mirror to GB2312", 'p', u"們们"_qs, "", "2", u"們们"_qs, "\xC3\xC7\xC3\xC7\r\n"},
      {"a character neither has becomes the filler, named", 'p', u"中😀文😀"_qs, "", "1",
       u"中😀文😀"_qs, "\xA4\xA4\xA1\x40\xA4\xE5\xA1\x40\r\n",
       {u"2 characters of the input have no Big5 form; they were written as ideographic spaces: "
        u"😀."_qs}},
      {"the first few are named", 'p', u"😀☃★ابتث"_qs, "", "2", u"😀☃★ابتث"_qs,
       "\xA1\xA1\xA1\xA1\xA1\xEF\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\r\n",
       {u"6 characters of the input have no GB2312 form; they were written as ideographic "
        u"spaces: 😀 ☃ ا ب ت …."_qs}},
      {"a GB2312 file's bytes, then typed characters", 'm', u"們们"_qs, renminGb, "1",
       u"人民們们"_qs, renminBig + "\xAD\xCC\xAD\xCC\r\n"},
      {"a lead byte before typed characters stays single", 'm', u"中"_qs, "a\xB0", "1",
       u"a\uFFFD中"_qs, "a\xB0\xA4\xA4\r\n"},
      {"the standard forms take the characters' context", 'p', u"头发們"_qs, "", "s",
       u"头发們"_qs, "\xC0\x59\xBE\x76\xAD\xCC\r\n"},
      {"and the other way", 'p', u"乾燥们"_qs, "", "S", u"乾燥们"_qs,
       "\xB8\xC9\xD4\xEF\xC3\xC7\r\n"},
      {"given bytes convert as they are", 'g', {}, renminGb, "2", {}, "="},
      {"and clipboard bytes", 'b', u"人民"_qs, renminGb, "2", {}, "="},
  };
  // clang-format on
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.what);
    form = std::make_unique<TForm1>(platform, store);
    platform.messages.clear();
    MemoBox* in = form->SofMemo;
    auto* md = new QMimeData;
    if (!c.text.isNull()) md->setText(c.text);
    if (c.how == 'b')
      md->setData("text/plain;charset=GB2312", QByteArray::fromStdString(c.bytes));
    QGuiApplication::clipboard()->setMimeData(md);
    if (c.how == 'g' || c.how == 'm') in->setBytes(c.bytes);
    if (c.how == 'm') QTest::keyClick(in, Qt::Key_End, Qt::ControlModifier);
    if (c.how == 't' || c.how == 'k' || c.how == 'm') TypeInto(in, c.text);
    if (c.how == 'k') {
      QTest::keyClick(in, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(in, Qt::Key_C, Qt::ControlModifier);
      QTest::keyClick(in, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
    }
    if (c.how == 'p' || c.how == 'b') QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
    if (c.how == 'c') form->SisClip->click();
    bool gbToBig = true;
    for (const char* p = c.presses; *p != 0; ++p) {
      if (*p == 'v') {
        in->setSelection(in->text().Size(), in->text().Size());
        QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
        continue;
      }
      gbToBig = *p == '1' || *p == 's';
      if (*p == 's' || *p == 'S')
        gbToBig ? form->StandardGbToBig() : form->StandardBigToGb();
      else
        (gbToBig ? form->BitBtn1 : form->BitBtn2)->click();
    }
    if (c.output == "=") {
      EXPECT_EQ(in->text().Whole(), c.bytes);
      EXPECT_TRUE(in->holdsGivenBytes());
      const std::string asTheyAre = (gbToBig ? GbToBigLine(form->GbToBigTable, c.bytes)
                                             : BigToGbLine(form->BigToGbTable, c.bytes)) +
                                    "\r\n";
      EXPECT_EQ(form->DofMemo->text().Whole(), asTheyAre);
    } else {
      EXPECT_EQ(in->shownText(), c.sofMemo);
      EXPECT_EQ(form->DofMemo->text().Whole(), c.output);
    }
    EXPECT_EQ(platform.messages, c.messages);
    EXPECT_TRUE(platform.errors.empty());
  }
}

// A conversion leaves the input box as it was: no undo step; the output box is read-only and
// keeps no history.
TEST_F(Window, AConversionIsNoUndoStepOfTheInputBox) {
  TypeInto(form->SofMemo, u"人民"_qs);
  form->BitBtn2->click();
  form->BitBtn1->click();
  ASSERT_EQ(form->SofMemo->shownText(), u"人民"_qs);
  QTest::keyClick(form->DofMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->DofMemo->text().Whole(), "\xA4\x48\xA5\xC1\r\n");
  QTest::keyClick(form->SofMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->SofMemo->text().Whole(), "");
  EXPECT_FALSE(form->SofMemo->undo());
  QTest::keyClick(form->SofMemo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form->SofMemo->shownText(), u"人民"_qs);
  form->BitBtn2->click();
  EXPECT_EQ(form->DofMemo->text().Whole(), "\xC8\xCB\xC3\xF1\r\n");

  form->SofMemo->setBytes("\xC8\xCB");  // given: a conversion changes nothing
  form->BitBtn2->click();
  form->BitBtn1->click();
  EXPECT_TRUE(form->SofMemo->undo());
  EXPECT_EQ(form->SofMemo->shownText(), u"人民"_qs);
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
  return file.readAll().toStdString();
}

// Every entry under dir with its kind, permission bits, and content or link target.  A failed
// write leaves all of it as it was and nothing new (no fresh file) behind.
std::map<QString, std::string> Snapshot(const QString& dir) {
  std::map<QString, std::string> entries;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    std::string entry = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) entry.append(" ").append(ReadFile(path));
    if (S_ISLNK(st.st_mode)) entry.append(" -> ").append(QFile::symLinkTarget(path).toStdString());
    entries[path.mid(dir.size() + 1)] = entry;
  }
  return entries;
}

// The window's destination writes: a scratch folder, and an input text larger than the
// file-size limit of the full-disk case.
class Destinations : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);  // an ordinary user may enter
    for (int i = 0; i < 2000; ++i)
      input.append("a\xD6\xD0\xCE\xC4 ").append(std::to_string(i)).append("\r\n");
  }
  QString At(const char* name) const {
    QString s = QString::fromUtf8(name);
    return s.replace('@', dir.path());
  }
  // Converts with BitBtn1 to the file named dofFile.
  void Write(const QString& dofFile) {
    form->SofMemo->setBytes(input);
    form->DisFile->setChecked(true);
    form->DofFile->setText(dofFile);
    form->BitBtn1->click();
  }
  std::string Output() const { return GbToBigLine(form->GbToBigTable, input); }

  QTemporaryDir dir;
  std::string input;
};

const char kOld[] = "old content\r\n";

// What the window adds to a failed write (the writer's own faults are tested where it is): the
// report in a message box, with the full stop after a name and none after an empty one, then
// why on a line of its own (a write error also names the file); the output box keeps the whole
// converted text, and the next conversion writes normally.
TEST_F(Destinations, EachFailedWriteIsReportedAndTheWindowGoesOn) {
  struct Fault {
    const char* name;
    const char* dofFile;   // "@" stands for the scratch folder
    const char* report;    // as the error report shows it
    rlim_t fileSizeLimit;  // a full disk: no file grows beyond this (0: no limit)
  };
  const Fault faults[] = {
      {"missing folder", "@/nofolder/out.txt",
       "Cannot create file @/nofolder/out.txt.\nNo such file or directory", 0},
      {"empty name", "", "Cannot create file \nNo such file or directory", 0},  // no full stop
      {"full disk", "@/old.txt", "Stream write error.\n'@/old.txt': File too large", 4096},
  };
  ASSERT_GT(input.size(), 4096u);
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    platform.errors.clear();
    form->DofMemo->setBytes("older output\r\n");

    struct rlimit oldLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    void (*oldHandler)(int) = SIG_DFL;
    if (f.fileSizeLimit != 0) {
      oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
      struct rlimit limit = oldLimit;
      limit.rlim_cur = f.fileSizeLimit;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    Write(At(f.dofFile));
    if (f.fileSizeLimit != 0) {
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &oldLimit), 0);
      std::signal(SIGXFSZ, oldHandler);
    }

    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors[0], At(f.report));
    EXPECT_TRUE(form->DofMemo->text().Whole() == Output()) << "the output box lost text";

    // The window goes on: the next conversion writes.
    Write(dir.filePath("next.txt"));
    EXPECT_EQ(platform.errors.size(), 1u);
    EXPECT_TRUE(ReadFile(dir.filePath("next.txt")) == Output());
  }
}

// A destination that is a symbolic link: its target gets the text and the link stays, also when
// the target is in another folder or does not exist yet; nothing else is left in either folder.
TEST_F(Destinations, ASymbolicLinkIsFollowedToItsTarget) {
  struct LinkCase {
    const char* to;      // the link's content
    const char* target;  // the file it names, from the scratch folder
    bool targetExists;
  };
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  for (const LinkCase& c :
       {LinkCase{"old.txt", "old.txt", true}, LinkCase{"sub/old.txt", "sub/old.txt", true},
        LinkCase{"sub/new.txt", "sub/new.txt", false}}) {
    SCOPED_TRACE(c.to);
    const QString link = dir.filePath("link.txt");
    QFile::remove(link);
    ASSERT_EQ(::symlink(c.to, QFile::encodeName(link).constData()), 0);
    if (c.targetExists) {
      QFile file(dir.filePath(c.target));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(kOld);
    }
    auto expected = Snapshot(dir.path());
    Write(link);
    EXPECT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
    EXPECT_TRUE(ReadFile(link) == Output());
    EXPECT_EQ(QFile::symLinkTarget(link), dir.filePath(c.to));
    // Only the target's content changed (and a new target appeared).
    auto after = Snapshot(dir.path());
    EXPECT_TRUE(after[c.target].size() > 10 && after[c.target].find(Output()) != std::string::npos);
    expected.erase(c.target);
    after.erase(c.target);
    EXPECT_EQ(after, expected);
    QFile::remove(dir.filePath(c.target));
  }
}

// ---------------------------------------------------------------------------------------------
// Closing and the table-loading messages.

TEST_F(Window, CloseRunsFormDestroyOnce) {
  Show();
  form->BitBtn5->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->formDestroyCount(), 0);
  EXPECT_EQ(store.releases, 0);
  form->close();  // a second close request, as from the close box
  form.reset();
  EXPECT_EQ(store.releases, 2);  // one release of both tables
  EXPECT_TRUE(platform.messages.empty());
}

TEST(WindowStartup, TableLoadingMessagesShowBeforeTheWindow) {
  struct Case {
    const char* missing;
    std::vector<QString> messages;
    bool gbToBig, bigToGb;
  };
  const Case cases[] = {
      {"", {}, true, true},
      {"GBTOBIG", {"Load GBTOBIG Resource Error!"}, false, false},
      {"BIGTOGB", {"Load BIGTOGB Resource Error!"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    RecordingPlatform platform;
    CountingStore store(c.missing);
    {
      TForm1 form(platform, store);
      EXPECT_EQ(platform.messages, c.messages);
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.GbToBigTable != nullptr, c.gbToBig);
      EXPECT_EQ(form.BigToGbTable != nullptr, c.bigToGb);
      // Start-up goes on: the window shows and converts with what it has.
      form.show();
      form.SofMemo->setBytes("x");
      form.BitBtn1->click();
      EXPECT_EQ(form.DofMemo->text().Whole(), "x\r\n");
    }
    EXPECT_EQ(store.releases, 2);
    EXPECT_EQ(platform.messages, c.messages);  // nothing more at the end
  }
}

// ---------------------------------------------------------------------------------------------
// The standard forms.

// The standard forms by every way in: the buttons' context menus, the output box's, and the
// access keys with Shift, from any focus; the output box, the view code and the destination
// as after the plain buttons, while the access keys alone still convert by the table.
TEST_F(Window, StandardFormsFromTheMenusAndShiftWithTheAccessKeys) {
  Show();
  const std::string gb = "\xCD\xB7\xB7\xA2\r\n\xB7\xA2\xD5\xB9";               // 头发 发展
  const std::string big5 = "\xB0\xAE\xC0\xEA\r\n\xB0\xAE\xB6\xA9";             // 乾燥 乾隆
  const std::string toBig5 = "\xC0\x59\xBE\x76\r\n\xB5\x6F\xAE\x69\r\n";       // 頭髮 發展
  const std::string toGb = "\xB8\xC9\xD4\xEF\r\n\xC7\xAC\xC2\xA1\r\n";         // 干燥 乾隆
  const std::string plainToBig5 = "\xC0\x59\xB5\x6F\r\n\xB5\x6F\xAE\x69\r\n";  // 頭發 發展
  const auto action = [](QWidget* w, const char* name) {
    for (QAction* a : w->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return static_cast<QAction*>(nullptr);
  };
  const auto fromOutputMenu = [this](const char* name) {
    std::unique_ptr<QMenu> menu(form->DofMemo->createContextMenu());
    auto* a = menu->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->text().startsWith(name == std::string("standardGbToBig")
                                         ? "GB2312--->Big, standard forms\t"
                                         : "Big--->GB2312, standard forms\t"));
    a->trigger();
  };
  struct Case {
    const char* how;
    std::string input;
    std::function<void()> run;
    std::string output;
    Code view;
  };
  const Case cases[] = {
      {"BitBtn1's menu", gb, [&] { action(form->BitBtn1, "standardGbToBig")->trigger(); }, toBig5,
       Code::Big5},
      {"BitBtn2's menu", big5, [&] { action(form->BitBtn2, "standardBigToGb")->trigger(); }, toGb,
       Code::Gb2312},
      {"the output box's menu", gb, [&] { fromOutputMenu("standardGbToBig"); }, toBig5,
       Code::Big5},
      {"the output box's menu, the other way", big5, [&] { fromOutputMenu("standardBigToGb"); },
       toGb, Code::Gb2312},
      {"Shift+Alt+G in the input box", gb,
       [&] {
         form->SofMemo->setFocus();
         Key(Qt::Key_G, Qt::ShiftModifier | Qt::AltModifier);
       },
       toBig5, Code::Big5},
      {"Shift+Alt+B on BitBtn1", big5,
       [&] {
         form->BitBtn1->setFocus();
         Key(Qt::Key_B, Qt::ShiftModifier | Qt::AltModifier);
       },
       toGb, Code::Gb2312},
      {"Alt+G alone: the table", gb,
       [&] {
         form->BitBtn2->setFocus();
         Key(Qt::Key_G, Qt::AltModifier);
         QTest::qWait(200);  // the button's click comes later
       },
       plainToBig5, Code::Big5},
      {"nothing in the input box", "", [&] { fromOutputMenu("standardGbToBig"); }, "",
       Code::Big5},
  };
  CountClicks();
  const QString out = QDir::temp().filePath("gbbig_standard_out.txt");
  form->DisFile->setChecked(true);
  form->DofFile->setText(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    form->SofMemo->setBytes(c.input);
    form->DofMemo->setBytes("older output\r\n");
    c.run();
    EXPECT_EQ(form->DofMemo->text().Whole(), c.output);
    EXPECT_EQ(form->DofMemo->viewCode(), c.view);
    EXPECT_EQ(ReadFile(out), c.output);
    EXPECT_EQ(form->SofMemo->text().Whole(), c.input);
  }
  QFile::remove(out);
  EXPECT_TRUE(platform.errors.empty());
  QTest::qWait(200);
  EXPECT_EQ(clicks, std::vector<QString>{"BitBtn1"}) << "Shift+Alt pressed a button too";
  for (BitBtn* b : {form->BitBtn1, form->BitBtn2}) {
    EXPECT_EQ(b->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(b->toolTip().contains("gbbig --standard")) << b->toolTip().toStdString();
  }
  EXPECT_TRUE(form->BitBtn1->toolTip().contains("Shift+Alt+G"));
  EXPECT_TRUE(form->BitBtn2->toolTip().contains("Shift+Alt+B"));
}

// ---------------------------------------------------------------------------------------------
// Scrolling the boxes.

// A turn of the wheel (eighths of a degree: 120 a notch; positive y up, positive x left) over
// a box.
void Wheel(MemoBox* box, QPoint turn, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(10, 10);
  QWheelEvent event(at, box->viewport()->mapToGlobal(at), QPoint(), turn, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(box->viewport(), &event);
}

// How far the view is scrolled sideways, in pixels: read from where the caret at the start of
// the first line shows.
int SidewaysOffset(const MemoBox* box) {
  return box->viewport()->geometry().x() + 2 -
         box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

// The wheel scrolls either box as the platform's memo does without scroll bars, the caret left
// where it is; Page Down and Page Up move the caret and the view by a page.
TEST_F(Window, TheWheelScrollsBothBoxesAndPageKeysMoveTheCaretByAPage) {
  Show();
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += (i == 3 ? std::string(300, 'x') : "line " + std::to_string(i)) + "\r\n";
  }
  const int notch = 120;
  const int lines = QApplication::wheelScrollLines();
  struct Case {
    const char* what;
    std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> turns;
    int firstLine;  // -1: the last page
    int sideways;   // pixels; -1: the longest line's end at the right edge
  };
  const Case cases[] = {
      {"a notch down", {{{0, -notch}, Qt::NoModifier}}, lines, 0},
      {"down and up again", {{{0, -notch}, {}}, {{0, notch}, {}}}, 0, 0},
      {"up at the top", {{{0, notch}, {}}}, 0, 0},
      {"half notches add up", {{{0, -notch / 2}, {}}, {{0, -notch / 2}, {}}}, lines, 0},
      {"far down stops at the last page", {{{0, -100 * notch}, {}}}, -1, 0},
      {"Shift turns it sideways", {{{0, -notch}, Qt::ShiftModifier}}, 0, 1},
      {"a horizontal wheel", {{{-notch, 0}, {}}}, 0, 1},
      {"sideways and back", {{{-notch, 0}, {}}, {{notch, 0}, {}}}, 0, 0},
      {"not left of the line starts", {{{notch, 0}, {}}}, 0, 0},
      {"far right stops at the longest line's end", {{{-100 * notch, 0}, {}}}, 0, -1},
      {"not sideways where no line in view is long",
       {{{0, -4 * notch}, {}}, {{-notch, 0}, {}}},
       4 * lines,
       0},
  };
  for (MemoBox* box : {form->SofMemo, form->DofMemo}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(box->objectName().toStdString() + ": " + c.what);
      box->setBytes(text);
      ASSERT_EQ(box->verticalScrollBar()->value(), 0);
      const int start = SidewaysOffset(box);
      ASSERT_EQ(start, 0);
      for (const auto& [turn, modifiers] : c.turns) Wheel(box, turn, modifiers);
      const int page = box->verticalScrollBar()->pageStep();
      // The last page ends with the empty row after the final line break.
      EXPECT_EQ(box->verticalScrollBar()->value(), c.firstLine < 0 ? 101 - page : c.firstLine);
      const int usable = box->viewport()->width() - 4;
      const int longest = QFontMetrics(box->font()).horizontalAdvance(QString(300, u'x'));
      const int sideways = c.sideways == 1    ? lines * QFontMetrics(box->font()).height()
                           : c.sideways == -1 ? longest + 1 - usable
                                              : c.sideways;
      EXPECT_NEAR(SidewaysOffset(box), sideways, c.sideways == 1 ? 3 : 1);
      EXPECT_EQ(box->caretPosition(), 0u);
    }

    // Page Down and Page Up: the caret a page down and back, the view with it.
    box->setBytes(text);
    box->setFocus();
    const int page = box->verticalScrollBar()->pageStep();
    ASSERT_GT(page, 1);
    QTest::keyClick(box, Qt::Key_PageDown);
    EXPECT_EQ(box->text().RowOf(box->caretPosition()), static_cast<std::size_t>(page));
    EXPECT_EQ(box->verticalScrollBar()->value(), page);
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(box->caretPosition(), 0u);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Message boxes and what the error report says.

TEST(ErrorReport, TheMessageThenWhyOnALineOfItsOwn) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* report;
  };
  const Case cases[] = {
      {"no reason", [] { throw std::runtime_error("Unknown error"); }, "Unknown error."},
      {"no errno", [] { throw PlatformError("Cannot open file a"); }, "Cannot open file a."},
      {"errno", [] { throw PlatformError("Cannot open file a", EACCES); },
       "Cannot open file a.\nPermission denied"},
      {"write error",
       [] { throw PlatformError(std::string(kStreamWriteError), ENOSPC, "/o/a b", "/tmp/k"); },
       "Stream write error.\n'/o/a b': No space left on device; its whole new content is kept "
       "in '/tmp/k'"},
      {"capacity", [] { throw PlatformError(std::string(kMemoCapacityError)); },
       "Text exceeds memo capacity.\nA box holds at most 64 MiB (67108864 bytes); the command "
       "line converts files of any size: gbbig gb2big FILE -o OUT (or big2gb)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPlatform platform;
    RunHandler(platform, c.raise);
    EXPECT_EQ(platform.errors, std::vector<QString>{c.report});
  }
}

// Every box of the desktop has its icon and shows the text as given, line breaks included.
TEST(DesktopMessages, EachBoxHasItsIconAndShowsTheTextAsGiven) {
  QtPlatform desktop;
  const QString text = QStringLiteral("Cannot open file a.\nPermission denied <b>");
  struct Case {
    void (QtPlatform::*show)(const QString&);
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{&QtPlatform::ShowMessage, QMessageBox::Warning},
                        Case{&QtPlatform::ShowErrorReport, QMessageBox::Critical}}) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString shown;
    QString title;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      icon = box->icon();
      shown = box->textFormat() == Qt::PlainText ? box->text() : QString();
      title = box->windowTitle();
      box->accept();
    });
    timer.start(10);
    (desktop.*c.show)(text);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(title, kApplicationTitle);
  }
}

// ---------------------------------------------------------------------------------------------
// The radio button's checking rule, on a group of its own.

TEST(RadioButtonRule, CheckingUnchecksTheSiblingsThenRunsTheHandler) {
  QWidget group;
  QWidget other;
  auto* a = new RadioButton("a", &group);
  auto* b = new RadioButton("b", &group);
  auto* c = new RadioButton("c", &group);
  auto* elsewhere = new RadioButton("x", &other);
  std::vector<std::string> log;
  for (RadioButton* r : {a, b, c}) {
    r->onClick = [&log, r, a, b, c] {
      log.push_back(r->text().toStdString() + ":" + (a->isChecked() ? "1" : "0") +
                    (b->isChecked() ? "1" : "0") + (c->isChecked() ? "1" : "0"));
    };
  }
  elsewhere->setChecked(true);
  a->setChecked(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a:100"}));
  a->setChecked(true);  // the value it has: nothing
  b->setChecked(false);
  EXPECT_EQ(log.size(), 1u);
  b->setChecked(true);
  EXPECT_EQ(log.back(), "b:010");
  EXPECT_TRUE(elsewhere->isChecked());  // another parent is another group
  EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(a->focusPolicy(), Qt::ClickFocus);
  b->setChecked(false);  // no event, out of the tab order; nothing checked
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(b->focusPolicy(), Qt::ClickFocus);
  EXPECT_FALSE(a->isChecked() || b->isChecked() || c->isChecked());

  // A user's click only sets Checked: on the checked button it does nothing.
  group.show();
  QTest::mouseClick(c, Qt::LeftButton);
  EXPECT_EQ(log.back(), "c:001");
  QTest::mouseClick(c, Qt::LeftButton);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_TRUE(c->isChecked());

  // An arrow key gives the focus without checking; Space then checks.
  group.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&group));
  c->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(c, Qt::Key_Down);
  EXPECT_TRUE(a->hasFocus());
  EXPECT_FALSE(a->isChecked());
  EXPECT_EQ(log.size(), 3u);
  QTest::keyClick(a, Qt::Key_Space);
  EXPECT_EQ(log.back(), "a:100");
}

TEST(RadioButtonRule, HandlersNestInsideTheSetting) {
  QWidget group;
  auto* a = new RadioButton("a", &group);
  auto* b = new RadioButton("b", &group);
  std::vector<std::string> log;
  b->onClick = [&] {
    log.push_back("b in");
    a->setChecked(true);  // as SisFileClick checks SisMemo back
    log.push_back("b out");
  };
  a->onClick = [&] { log.push_back("a"); };
  b->setChecked(true);
  log.push_back("returned");
  EXPECT_EQ(log, (std::vector<std::string>{"b in", "a", "b out", "returned"}));
  EXPECT_TRUE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
}

}  // namespace
}  // namespace gbbig::ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
