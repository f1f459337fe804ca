// The window on the desktop, offscreen with two screens side by side, the primary one on the
// right at (1024,50) (Qt's offscreen platform with tests/offscreen_two_screens.json; Qt 6.4
// takes the screen whose name sorts first as primary, whatever the order of the list): the fixed
// place on the primary screen, the message boxes (application icon, room for the whole caption) and
// the Save dialog's reading of a name without an extension.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "resources/mainicon.xpm"
#include "ui/file_dialogs.h"
#include "ui/main.h"
#include "ui/platform.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace gbbig::ui {
namespace {

QImage IconImage(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

TEST(Desktop, TheWindowIsCentredOnThePrimaryScreenWhereverItStands) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2) << "run with tests/offscreen_two_screens.json";
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(1024, 50, 1024, 768));

  QtPlatform platform;
  TForm1 form(platform);
  form.show();
  // (1024 - 563) / 2 and (768 - 412) / 2 from the primary screen's top-left corner.
  const QRect expected(1024 + 230, 50 + 178, 563, 412);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }, 2000))
      << form.frameGeometry().x() << "," << form.frameGeometry().y();
  EXPECT_EQ(form.screen(), QGuiApplication::primaryScreen());

  // Moved onto the other screen, it comes back.
  form.move(100, 100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }, 2000))
      << form.frameGeometry().x() << "," << form.frameGeometry().y();
}

// Every kind of message box the program shows, opened over the main window (whose icon is the
// rocket) as the program opens them, then inspected and closed.
TEST(Desktop, MessageBoxesCarryTheApplicationIconAndRoomForTheirCaption) {
  QtPlatform platform;
  TForm1 form(platform);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QImage applicationIcon = IconImage(QApplication::windowIcon());
  ASSERT_NE(applicationIcon, IconImage(form.windowIcon()));

  FileDialogSettings settings;
  FileChooser chooser(FileChooser::Kind::Save, settings, {}, &form);
  chooser.setWindowTitle(QStringLiteral("Save As"));
  chooser.show();

  struct Case {
    const char* what;
    std::function<void()> open;
    QString caption;
  };
  const QString title = QString::fromUtf8(kApplicationTitle);
  const std::vector<Case> cases = {
      {"plain message", [&] { platform.ShowMessage("Short."); }, title},
      {"error report", [&] { platform.ShowErrorReport("Out of memory."); }, title},
      {"dialog question", [&] { chooser.ask(&chooser, "a.txt already exists.", false); },
       "Save As"},
      {"dialog warning", [&] { chooser.warn(&chooser, "Path does not exist."); }, "Save As"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), 2000);
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      seen = true;
      EXPECT_EQ(box->windowTitle(), c.caption);
      EXPECT_EQ(IconImage(box->windowIcon()), applicationIcon);
      const int captionWidth = QFontMetrics(TitleFont()).horizontalAdvance(c.caption);
      EXPECT_GE(box->width(), captionWidth);
      EXPECT_GE(box->width(), TitleBarWidth(c.caption));
      box->done(QMessageBox::No);
    });
    c.open();
    EXPECT_TRUE(seen);
  }
}

// The title font is a bold face, and a message box of a short text, left to size itself, is
// narrower than the room the whole application title needs: without FitMessageBox the window
// manager would cut the caption, so the test above checks the widening, not Qt's own size.
TEST(Desktop, AShortMessageBoxNeedsWideningForTheApplicationTitle) {
  EXPECT_TRUE(TitleFont().bold());
  const QString title = QString::fromUtf8(kApplicationTitle);
  QMessageBox box(QMessageBox::NoIcon, title, QStringLiteral("Short."), QMessageBox::Ok);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_LT(box.width(), TitleBarWidth(title));
  QMessageBox fitted(QMessageBox::NoIcon, title, QStringLiteral("Short."), QMessageBox::Ok);
  FitMessageBox(fitted);
  fitted.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fitted));
  EXPECT_GE(fitted.width(), TitleBarWidth(title));
}

// Types name into the dialog's name box, as the user does (no name of the list selected), and
// confirms it.
void TypeAndConfirm(FileChooser& chooser, const char* name) {
  auto* edit = chooser.findChild<QLineEdit*>("fileNameEdit");
  auto* list = chooser.findChild<QAbstractItemView*>("listView");
  ASSERT_TRUE(edit != nullptr && list != nullptr);
  list->clearSelection();
  edit->setText(QString::fromUtf8(name));
  chooser.accept();
}

// The Save dialog reads a typed name without an extension as the Open dialog does.
TEST(Desktop, SaveResolvesANameWithoutExtensionAsOpenDoes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const QString& name) { return dir.filePath(name); };
  for (const char* name : {"x.txt", "u.TXT", "w.txt", "w.TXT", "plain", "y.dat"}) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* typed;
    const char* chosen;
    bool exists;  // the question asked: replace (true) or create
  };
  const Case cases[] = {
      {"x", "x.txt", true},       // the existing file in other case, not a second "x.TXT"
      {"u", "u.TXT", true},       // the default extension as written
      {"w", "w.TXT", true},       // both exist: the default extension's own case first
      {"plain", "plain", true},   // only the name as given exists
      {"y", "y.TXT", false},      // another extension does not count
      {"new", "new.TXT", false},  // nothing exists: the default extension
      {"x.txt", "x.txt", true},   // an extension given stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    for (auto kind : {FileChooser::Kind::Open, FileChooser::Kind::Save}) {
      if (kind == FileChooser::Kind::Open && !c.exists) continue;
      FileDialogSettings settings;
      FileChooser chooser(kind, settings, path("last.txt"));
      std::vector<QString> questions;
      chooser.ask = [&](QWidget*, const QString& text, bool) {
        questions.push_back(text);
        return true;
      };
      chooser.warn = [](QWidget*, const QString& text) { ADD_FAILURE() << text.toStdString(); };
      chooser.show();
      TypeAndConfirm(chooser, c.typed);
      EXPECT_EQ(chooser.result(), QDialog::Accepted);
      EXPECT_EQ(chooser.chosenName(), path(c.chosen));
      if (kind == FileChooser::Kind::Save) {
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].startsWith(QString::fromUtf8(c.chosen) + " already exists"),
                  c.exists)
            << questions[0].toStdString();
      }
    }
  }
  EXPECT_FALSE(QFile::exists(path("x.TXT")));
}

// The Save dialog's questions as the desktop asks them: Enter answers Yes to creating a file,
// which takes the name, and No to replacing one, which leaves the dialog open.
TEST(Desktop, EnterCreatesButDoesNotReplace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile old(dir.filePath("old.txt"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  struct Case {
    const char* typed;
    QMessageBox::StandardButton byDefault;
    bool taken;
  };
  for (const Case& c : {Case{"new", QMessageBox::Yes, true}, Case{"old", QMessageBox::No, false}}) {
    SCOPED_TRACE(c.typed);
    FileDialogSettings settings;
    FileChooser chooser(FileChooser::Kind::Save, settings, dir.filePath("last.txt"));
    chooser.show();
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      byDefault = box->standardButton(box->defaultButton());
      QTest::keyClick(box, Qt::Key_Return);
    });
    timer.start(10);
    TypeAndConfirm(chooser, c.typed);
    EXPECT_EQ(byDefault, c.byDefault);
    EXPECT_EQ(chooser.result() == QDialog::Accepted, c.taken);
    EXPECT_EQ(chooser.isVisible(), !c.taken);
  }
}

// The detail view shows every column whole beside the names: a size in MiB, the type, and the
// date in the locale's short form.
TEST(Desktop, TheFileDialogOpensWideEnoughForItsColumns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile big(dir.filePath("big.txt"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(qint64{57} * 1024 * 1024 + 300 * 1024));  // sparse
  big.close();
  for (auto kind : {FileChooser::Kind::Open, FileChooser::Kind::Save}) {
    FileDialogSettings settings;
    settings.filterIndex = 2;
    FileChooser chooser(kind, settings, dir.filePath("big.txt"));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    auto* view = chooser.findChild<QTreeView*>("treeView");
    auto* model = chooser.findChild<QFileSystemModel*>();
    ASSERT_TRUE(view != nullptr && model != nullptr);
    ASSERT_TRUE(view->isVisible());
    QModelIndex row;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          row = model->index(dir.filePath("big.txt"));
          return row.isValid() && !row.siblingAtColumn(3).data().toString().isEmpty();
        },
        5000));
    QTest::qWait(50);
    const QFontMetrics metrics(view->font());
    // The view elides a text that leaves less than this margin either side.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    QHeaderView* header = view->header();
    for (int column = 1; column <= 3; ++column) {
      const QString text = row.siblingAtColumn(column).data().toString();
      SCOPED_TRACE(text.toStdString());
      EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + 2 * margin);
      EXPECT_EQ(view->visualRect(row.siblingAtColumn(column)).width(), header->sectionSize(column));
    }
    EXPECT_LE(header->length(), view->viewport()->width());
    EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance("big.txt"));
  }
}

}  // namespace
}  // namespace gbbig::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" GBBIG_TWO_SCREENS);
  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QPixmap(mainicon_xpm)));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
