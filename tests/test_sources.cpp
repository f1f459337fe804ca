// The sources and destinations of the window: loading a file into the input box, the file
// dialogs, and the source and destination groups driven through the dialog seams.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conversion/line_breaks.h"
#include "conversion/line_convert.h"
#include "system/errors.h"
#include "tests/as_ordinary_user.h"
#include "tests/memo_support.h"
#include "ui/bit_btn.h"
#include "ui/edit_box.h"
#include "ui/file_dialogs.h"
#include "ui/main.h"
#include "ui/memo_box.h"
#include "ui/platform.h"
#include "ui/radio_button.h"
#include "ui/source_file.h"

// Test output shows texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace gbbig::ui {
namespace {

void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path.toStdString();
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray bytes = file.readAll();
  return bytes.toStdString();
}

std::vector<std::string> LinesOf(const MemoBox& memo) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < memo.text().Count(); ++i) lines.emplace_back(memo.text().Line(i));
  return lines;
}

// A scratch folder that is also the current directory while a test runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Traversable by everyone, so that a test may look at it with other rights.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    old_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override { QDir::setCurrent(old_); }
  QString Path(const QString& name) const { return dir_.path() + '/' + name; }

  QTemporaryDir dir_;
  QString old_;
};

// ---------------------------------------------------------------------------------------------
// Loading a file into the input box.

struct BreakCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class LineBreaks : public ScratchDir, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineBreaks, FileBytesBecomeLines) {
  const BreakCase& c = GetParam();
  WriteFile(Path("in.txt"), c.file);
  MemoBox memo;
  memo.setBytes("old text\r\n");
  LoadSourceFile(memo, Path("in.txt"));
  EXPECT_EQ(LinesOf(memo), c.lines);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(Loading, LineBreaks,
                         ::testing::Values(BreakCase{"CrLf", "x\r\ny", {"x", "y"}},
                                           BreakCase{"Lf", "x\ny", {"x", "y"}},
                                           BreakCase{"Cr", "x\ry", {"x", "y"}},
                                           BreakCase{"LfCr", "x\n\ry", {"x", "", "y"}},
                                           BreakCase{"CrCrLf", "x\r\r\ny", {"x", "", "y"}},
                                           BreakCase{"FinalCrLf", "x\r\n", {"x"}},
                                           BreakCase{"FinalCrLfTwice", "x\r\n\r\n", {"x", ""}},
                                           BreakCase{"OnlyCrLf", "\r\n", {""}},
                                           BreakCase{"Empty", "", {}},
                                           BreakCase{"FinalLoneCr", "x\r", {"x"}},
                                           // Double-byte text divides only at its CR and LF bytes.
                                           BreakCase{"Gb2312",
                                                     "\xD6\xD0\xCE\xC4\n\xBA\xBA\xD7\xD6",
                                                     {"\xD6\xD0\xCE\xC4", "\xBA\xBA\xD7\xD6"}},
                                           // 0x00 is kept with everything after it.
                                           BreakCase{"Nul", "a\0b\nc\0"s, {"a\0b"s, "c\0"s}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Normalize, KeepsEveryOtherByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  }
  EXPECT_EQ(gbbig::NormalizeLineBreaks(all + "\n" + all + "\r"), all + "\r\n" + all + "\r\n");
}

struct ExistsCase {
  const char* name;
  bool exists;
};

class Existence : public ScratchDir {};

TEST_F(Existence, EntryThatIsNotAFolder) {
  WriteFile(Path("file"), "x");
  QDir(dir_.path()).mkdir("folder");
  ASSERT_EQ(::symlink("file", QFile::encodeName(Path("to_file")).constData()), 0);
  ASSERT_EQ(::symlink("folder", QFile::encodeName(Path("to_folder")).constData()), 0);
  ASSERT_EQ(::symlink("nowhere", QFile::encodeName(Path("dangling")).constData()), 0);
  ::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600);
  // Time stamps outside the years 1980 to 2107 do not make a file missing.
  WriteFile(Path("old"), "x");
  WriteFile(Path("future"), "x");
  const struct timeval epoch[2] = {{0, 0}, {0, 0}};
  const struct timeval y2200[2] = {{7258118400, 0}, {7258118400, 0}};
  ASSERT_EQ(::utimes(QFile::encodeName(Path("old")).constData(), epoch), 0);
  ASSERT_EQ(::utimes(QFile::encodeName(Path("future")).constData(), y2200), 0);

  for (const ExistsCase& c :
       {ExistsCase{"file", true}, ExistsCase{"folder", false}, ExistsCase{"to_file", true},
        ExistsCase{"to_folder", false}, ExistsCase{"dangling", false}, ExistsCase{"missing", false},
        ExistsCase{"fifo", true}, ExistsCase{"old", true}, ExistsCase{"future", true}}) {
    EXPECT_EQ(SourceFileExists(Path(c.name)), c.exists) << c.name;
    EXPECT_EQ(SourceFileExists(c.name), c.exists) << "relative " << c.name;
  }
  EXPECT_FALSE(SourceFileExists(""));
}

class LoadFailure : public ScratchDir {
 protected:
  // The memo must keep its text and view when a load fails.
  // reason: the errno that travels with the message (0 for a file refused for its kind).
  void ExpectRefused(const QString& name, const std::string& message, int reason = 0) {
    MemoBox memo;
    memo.setBytes("kept\r\n");
    memo.setViewCode(Code::Big5);
    try {
      LoadSourceFile(memo, name);
      ADD_FAILURE() << "no error for " << name.toStdString();
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.what(), message);
      EXPECT_EQ(error.Error(), reason);
    }
    EXPECT_EQ(memo.text().Whole(), "kept\r\n");
    EXPECT_EQ(memo.viewCode(), Code::Big5);
  }
};

TEST_F(LoadFailure, FifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
  ExpectRefused(Path("fifo"), CannotOpenFile(Path("fifo").toStdString()));
}

TEST_F(LoadFailure, DevicesAndFoldersAreRefused) {
  ExpectRefused("/dev/zero", "Cannot open file /dev/zero");
  ExpectRefused(dir_.path(), CannotOpenFile(dir_.path().toStdString()));
}

TEST_F(LoadFailure, MissingFile) {
  ExpectRefused(Path("missing"), CannotOpenFile(Path("missing").toStdString()), ENOENT);
}

TEST_F(LoadFailure, LargerThanTheMemoBeforeReading) {
  // A sparse file: refused by its size, its bytes are never read.
  const QString big = Path("big");
  WriteFile(big, "");
  ASSERT_EQ(
      ::truncate(QFile::encodeName(big).constData(), static_cast<off_t>(MemoBox::capacity()) + 1),
      0);
  ExpectRefused(big, std::string(kMemoCapacityError));
  EXPECT_THROW(ReadSourceFile(big, MemoBox::capacity()), PlatformError);
}

// Read to the end whatever size the file system reports; a failing read is an error.
TEST_F(LoadFailure, SizeIsNotTrustedAndReadErrorsAreReported) {
  EXPECT_FALSE(ReadSourceFile("/proc/self/stat", MemoBox::capacity()).empty());
  try {
    ReadSourceFile("/proc/self/mem", MemoBox::capacity());  // offset 0 is never mapped
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
    EXPECT_EQ(error.Error(), EIO);
  }
}

TEST_F(LoadFailure, ExactlyTheLimitIsRead) {
  WriteFile(Path("four"), "abcd");
  EXPECT_EQ(ReadSourceFile(Path("four"), 4), "abcd");
  EXPECT_THROW(ReadSourceFile(Path("four"), 3), PlatformError);
}

TEST_F(LoadFailure, UnreadableFile) {
  WriteFile(Path("secret"), "x");
  ::chmod(QFile::encodeName(Path("secret")).constData(), 0);
  AsOrdinaryUser([&] {
    EXPECT_TRUE(SourceFileExists(Path("secret")));
    ExpectRefused(Path("secret"), CannotOpenFile(Path("secret").toStdString()), EACCES);
  });
}

// ---------------------------------------------------------------------------------------------
// Qt's file dialog with the settings of the two dialogs, shown without a modal loop.

class Chooser : public ScratchDir {
 protected:
  std::unique_ptr<FileChooser> Make(FileChooser::Kind kind, const QString& last = {},
                                    int filterIndex = 1) {
    FileDialogSettings settings;
    settings.filterIndex = filterIndex;
    auto chooser = std::make_unique<FileChooser>(kind, settings, last);
    chooser->ask = [this](QWidget*, const QString& text, bool) {
      questions.push_back(text);
      return answerYes;
    };
    chooser->warn = [this](QWidget*, const QString& text) { warnings.push_back(text); };
    chooser->show();
    return chooser;
  }
  // Types name into the dialog's name box and confirms it; true when the dialog took it.
  static bool Confirm(FileChooser& chooser, const QString& name) {
    Type(chooser, name);
    chooser.accept();
    return chooser.result() == QDialog::Accepted && !chooser.isVisible();
  }
  // As typing does it: selectFile leaves a focused name box alone, and typing there (with the
  // focus) drops the list's selection of an earlier name.
  static void Type(FileChooser& chooser, const QString& name) {
    auto* edit = chooser.findChild<QLineEdit*>("fileNameEdit");
    auto* list = chooser.findChild<QAbstractItemView*>("listView");
    ASSERT_TRUE(edit != nullptr && list != nullptr);
    list->clearSelection();
    edit->setText(name);
  }
  // The names the dialog lists in its folder.
  static std::set<QString> Listed(FileChooser& chooser) {
    auto* model = chooser.findChild<QFileSystemModel*>();
    std::set<QString> names;
    if (model == nullptr) return names;
    for (int tries = 0; tries < 100; ++tries) {
      QTest::qWait(20);
      const QModelIndex root = model->index(chooser.directory().absolutePath());
      if (model->canFetchMore(root)) model->fetchMore(root);
      names.clear();
      for (int row = 0; row < model->rowCount(root); ++row) {
        names.insert(model->index(row, 0, root).data().toString());
      }
      if (!names.empty() && tries > 10) break;
    }
    return names;
  }

  std::vector<QString> questions;
  std::vector<QString> warnings;
  bool answerYes = true;
};

TEST_F(Chooser, FiltersListTextFilesOfAnyCaseThenAllFiles) {
  for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.dat", "noext"}) WriteFile(Path(name), "x");
  auto open = Make(FileChooser::Kind::Open);
  auto* combo = open->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "Text Files(*.TXT)");
  EXPECT_EQ(combo->itemText(1), "All Files(*.*)");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(open->directory().absolutePath(), QDir(dir_.path()).absolutePath());
  EXPECT_EQ(Listed(*open), (std::set<QString>{"a.txt", "B.TXT", "c.Txt"}));

  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(open->chosenFilterIndex(), 2);
  EXPECT_EQ(Listed(*open), (std::set<QString>{"a.txt", "B.TXT", "c.Txt", "d.dat", "noext"}));
}

TEST_F(Chooser, StartsFromTheRememberedNameAndFilterEntry) {
  QDir(dir_.path()).mkdir("sub");
  WriteFile(Path("sub/last.txt"), "x");
  auto open = Make(FileChooser::Kind::Open, Path("sub/last.txt"), 2);
  EXPECT_EQ(open->directory().absolutePath(), QDir(Path("sub")).absolutePath());
  EXPECT_EQ(open->chosenFilterIndex(), 2);
  EXPECT_EQ(open->findChild<QComboBox*>("fileTypeCombo")->currentText(), "All Files(*.*)");
  ASSERT_TRUE(Confirm(*open, "last.txt"));
  EXPECT_EQ(open->chosenName(), Path("sub/last.txt"));
}

TEST_F(Chooser, OpenTakesOnlyAnExistingFile) {
  WriteFile(Path("here.txt"), "x");
  WriteFile(Path("both"), "x");
  WriteFile(Path("both.TXT"), "x");
  WriteFile(Path("plain"), "x");
  auto open = Make(FileChooser::Kind::Open);
  EXPECT_FALSE(Confirm(*open, "missing.txt"));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(open->isVisible());
  ASSERT_TRUE(Confirm(*open, Path("here.txt")));
  EXPECT_EQ(open->chosenName(), Path("here.txt"));

  // Without an extension the default one comes first, in any case; a file named exactly so
  // still opens.
  auto again = Make(FileChooser::Kind::Open);
  ASSERT_TRUE(Confirm(*again, "both"));
  EXPECT_EQ(again->chosenName(), Path("both.TXT"));
  WriteFile(Path("lower.txt"), "x");
  auto lower = Make(FileChooser::Kind::Open);
  ASSERT_TRUE(Confirm(*lower, "lower"));
  EXPECT_EQ(lower->chosenName(), Path("lower.txt"));
  auto plain = Make(FileChooser::Kind::Open);
  ASSERT_TRUE(Confirm(*plain, "plain"));
  EXPECT_EQ(plain->chosenName(), Path("plain"));
  EXPECT_TRUE(questions.empty());
}

// The user confirms with the Open button (or Enter, which presses it): it must take a name
// that only the default extension completes, and leave the refusal to the dialog's check.
TEST_F(Chooser, OpenButtonTakesNamesWithoutExtension) {
  WriteFile(Path("notes.TXT"), "x");
  auto open = Make(FileChooser::Kind::Open);
  auto* buttons = open->findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(buttons, nullptr);
  QPushButton* ok = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(ok, nullptr);
  Type(*open, "notes");
  EXPECT_TRUE(ok->isEnabled());
  ok->click();
  EXPECT_EQ(open->result(), QDialog::Accepted);
  EXPECT_EQ(open->chosenName(), Path("notes.TXT"));
}

TEST_F(Chooser, SaveAsksToReplaceAndToCreate) {
  WriteFile(Path("old.txt"), "x");
  auto save = Make(FileChooser::Kind::Save);
  answerYes = false;  // No: back to the dialog
  EXPECT_FALSE(Confirm(*save, "old.txt"));
  EXPECT_FALSE(Confirm(*save, "new.txt"));
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_TRUE(questions[0].contains("old.txt") && questions[0].contains("replace"));
  EXPECT_TRUE(questions[1].contains("new.txt") && questions[1].contains("create"));
  EXPECT_TRUE(save->isVisible());
  EXPECT_FALSE(QFile::exists(Path("new.txt")));  // nothing is created by the dialog

  answerYes = true;
  ASSERT_TRUE(Confirm(*save, "new.txt"));
  EXPECT_EQ(save->chosenName(), Path("new.txt"));
  EXPECT_FALSE(QFile::exists(Path("new.txt")));
}

TEST_F(Chooser, SaveNeedsAnExistingFolderAndAddsTheExtension) {
  auto save = Make(FileChooser::Kind::Save);
  EXPECT_FALSE(Confirm(*save, Path("nofolder/out.txt")));
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(questions.empty());
  ASSERT_TRUE(Confirm(*save, "out"));
  EXPECT_EQ(save->chosenName(), Path("out.TXT"));
}

TEST_F(Chooser, NoPathLengthLimitButTheFileSystems) {
  // A path far beyond 259 characters, in folders of ordinary names.
  QString folder = dir_.path();
  while (folder.size() < 400) {
    folder += "/" + QString(60, 'd');
    ASSERT_TRUE(QDir().mkdir(folder));
  }
  const QString name = folder + "/long.txt";
  WriteFile(name, "x");
  auto open = Make(FileChooser::Kind::Open);
  ASSERT_TRUE(Confirm(*open, name));
  EXPECT_EQ(open->chosenName(), name);
  auto save = Make(FileChooser::Kind::Save);
  ASSERT_TRUE(Confirm(*save, folder + "/other.txt"));
  EXPECT_EQ(save->chosenName(), folder + "/other.txt");
}

// The real desktop runs the dialog modally and keeps what was confirmed for the next run.
TEST_F(Chooser, DesktopRunsItModallyAndRemembersTheConfirmedNameAndEntry) {
  WriteFile(Path("one.txt"), "x");
  QtPlatform desktop;
  OpenDialog open(desktop);
  std::vector<QString> folders;
  std::vector<int> entries;
  // Runs the dialog; act answers it once it is up.  A dialog still open after act is closed,
  // so that a fault cannot leave the test waiting.
  auto run = [&](auto& dialog, std::function<void(FileChooser&)> act) {
    QTimer timer;
    bool acted = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* chooser = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
      if (chooser == nullptr) return;
      if (acted) {
        ADD_FAILURE() << "the dialog stayed open";
        chooser->reject();
        return;
      }
      acted = true;
      folders.push_back(chooser->directory().absolutePath());
      entries.push_back(chooser->chosenFilterIndex());
      act(*chooser);
    });
    timer.start(10);
    return dialog.Execute();
  };
  auto type = [](FileChooser& c, const QString& name) {
    Type(c, name);
    c.accept();
  };
  const QString here = QDir(dir_.path()).absolutePath();

  EXPECT_TRUE(run(open, [&](FileChooser& c) {
    auto* combo = c.findChild<QComboBox*>("fileTypeCombo");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    type(c, "one.txt");
  }));
  EXPECT_EQ(open.FileName, Path("one.txt"));
  EXPECT_EQ(open.settings.filterIndex, 2);
  EXPECT_FALSE(run(open, [&](FileChooser& c) {
    EXPECT_EQ(c.selectedFiles().value(0), Path("one.txt"));
    c.reject();
  }));
  EXPECT_EQ(open.FileName, Path("one.txt"));
  EXPECT_EQ(folders, (std::vector<QString>{here, here}));
  EXPECT_EQ(entries, (std::vector<int>{1, 2}));

  // The save dialog has a memory of its own; here the user confirms creating the file.
  SaveDialog save(desktop);
  EXPECT_TRUE(run(save, [&](FileChooser& c) {
    c.ask = [](QWidget*, const QString&, bool) { return true; };
    type(c, "made");
  }));
  EXPECT_EQ(save.FileName, Path("made.TXT"));
  EXPECT_EQ(save.settings.filterIndex, 1);
  EXPECT_FALSE(QFile::exists(Path("made.TXT")));
  EXPECT_EQ(entries.back(), 1);
}

// ---------------------------------------------------------------------------------------------
// The window's source and destination groups, driven through the dialog seams.

// Answers the dialogs from a script and records each opening with the name it started from.
class RecordingPlatform : public Platform {
 public:
  void ShowMessage(const QString& text) override { messages.push_back(text); }
  void ShowErrorReport(const QString& text) override { errors.push_back(text); }
  bool ExecuteOpenDialog(OpenDialog& dialog) override {
    return Answer('O', dialog.FileName, dialog.FileName);
  }
  bool ExecuteSaveDialog(SaveDialog& dialog) override {
    return Answer('S', dialog.FileName, dialog.FileName);
  }
  QSize PrimaryScreenSize() override { return {1024, 768}; }

  // A name confirms, an empty text cancels; "!" before a name confirms it and removes the file
  // before the dialog returns, as another program might.
  std::deque<QString> answers;
  QString opened;  // e.g. "O() O(/tmp/x/a.txt) S()"
  std::vector<QString> messages;
  std::vector<QString> errors;

 private:
  bool Answer(char kind, const QString& from, QString& fileName) {
    if (!opened.isEmpty()) opened += ' ';
    opened += QString("%1(%2)").arg(kind).arg(from);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected dialog " << kind;
      return false;
    }
    QString answer = answers.front();
    answers.pop_front();
    if (answer.isEmpty()) return false;
    if (answer.startsWith('!')) {
      answer.remove(0, 1);
      EXPECT_TRUE(QFile::remove(answer)) << answer.toStdString();
    }
    fileName = answer;
    return true;
  }
};

enum class Do {
  ClickSisMemo,
  ClickSisFile,
  ClickSisClip,
  KeyInSofMemo,
  Brows3,
  ClickDisMemo,
  ClickDisFile,
  ClickDisClip,
  Brows4,
  TypeDofFile,   // arg: the text typed
  SetClipboard,  // arg: the text; empty: no text at all
  RewriteA,      // a.txt gets other content
  MakeSofFile,   // a file named "SofFile" in the current directory
  Convert,       // "&GB2312--->Big"
};

struct Step {
  Do what;
  std::vector<const char*> answers = {};  // for the dialogs this step opens
  const char* arg = "";
};

struct GroupCase {
  const char* name;
  std::vector<Step> steps;
  char source;  // the checked source button: 'M', 'F' or 'C'
  const char* sofFile;
  std::string sofMemo;
  char destination;  // 'M', 'F' or 'C'
  const char* dofFile;
  const char* opened;  // every dialog of the case, with the name it started from
};

// "@a.txt" stands for the full name of a.txt in the scratch folder, and so on.
const char kA[] = "A1\r\nA2\n";
const char kALoaded[] = "A1\r\nA2\r\n";
const char kANew[] = "new A\r\n";
const char kB[] = "B\r\n";
const char kSofFile[] = "from SofFile\r\n";

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class Groups : public ScratchDir, public ::testing::WithParamInterface<GroupCase> {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    WriteFile(Path("a.txt"), kA);
    WriteFile(Path("b.txt"), kB);
    QGuiApplication::clipboard()->clear();
    form = std::make_unique<TForm1>(platform);
    form->show();
    QApplication::setActiveWindow(form.get());
  }
  void TearDown() override {
    form.reset();
    ScratchDir::TearDown();
  }
  QString Resolve(const char* text) const {
    const QString s = QString::fromUtf8(text);
    if (s.startsWith('!')) return '!' + Resolve(text + 1);
    return s.startsWith('@') ? Path(s.mid(1)) : s;
  }
  void Run(const Step& step) {
    for (const char* answer : step.answers) platform.answers.push_back(Resolve(answer));
    switch (step.what) {
      case Do::ClickSisMemo:
        form->SisMemo->click();
        break;
      case Do::ClickSisFile:
        form->SisFile->click();
        break;
      case Do::ClickSisClip:
        form->SisClip->click();
        break;
      case Do::KeyInSofMemo:
        form->SofMemo->setFocus();
        QTest::keyClick(form->SofMemo, Qt::Key_Left);
        break;
      case Do::Brows3:
        form->BitBtn3->click();
        break;
      case Do::ClickDisMemo:
        form->DisMemo->click();
        break;
      case Do::ClickDisFile:
        form->DisFile->click();
        break;
      case Do::ClickDisClip:
        form->DisClip->click();
        break;
      case Do::Brows4:
        form->BitBtn4->click();
        break;
      case Do::TypeDofFile:
        form->DofFile->selectAll();
        QTest::keyClicks(form->DofFile, step.arg);
        break;
      case Do::SetClipboard:
        if (*step.arg == 0) {
          QGuiApplication::clipboard()->clear();
        } else {
          QGuiApplication::clipboard()->setText(step.arg);
        }
        break;
      case Do::RewriteA:
        WriteFile(Path("a.txt"), kANew);
        break;
      case Do::MakeSofFile:
        WriteFile(Path("SofFile"), kSofFile);
        break;
      case Do::Convert:
        form->BitBtn1->click();
        break;
    }
    EXPECT_TRUE(platform.answers.empty()) << "a scripted dialog did not open";
    platform.answers.clear();
  }
  // The dialogs opened, as platform.opened records them, from "O() O(@a.txt)" and the like.
  QString Opened(const char* expected) const {
    QString opened;
    for (const QString& part : QString::fromUtf8(expected).split(' ', Qt::SkipEmptyParts)) {
      const qsizetype at = part.indexOf('@');
      if (!opened.isEmpty()) opened += ' ';
      opened += at < 0 ? part
                       : part.left(at) + Resolve(part.mid(at, part.size() - at - 1).toUtf8()) + ')';
    }
    return opened;
  }
  static char Checked(RadioButton* memo, RadioButton* file, RadioButton* clip) {
    const int on = memo->isChecked() + file->isChecked() + clip->isChecked();
    if (on != 1) return '?';
    return memo->isChecked() ? 'M' : file->isChecked() ? 'F' : 'C';
  }

  RecordingPlatform platform;
  std::unique_ptr<TForm1> form;
};

TEST_P(Groups, StateAfterEvents) {
  const GroupCase& c = GetParam();
  for (const Step& step : c.steps) Run(step);
  EXPECT_EQ(Checked(form->SisMemo, form->SisFile, form->SisClip), c.source);
  EXPECT_EQ(form->SofFile->text(), Resolve(c.sofFile));
  EXPECT_EQ(form->SofMemo->text().Whole(), c.sofMemo);
  EXPECT_EQ(Checked(form->DisMemo, form->DisFile, form->DisClip), c.destination);
  EXPECT_EQ(form->DofFile->text(), Resolve(c.dofFile));
  EXPECT_EQ(platform.opened, Opened(c.opened));
  EXPECT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
  // Only the checked button of each group is a tab stop.
  for (RadioButton* b :
       {form->SisMemo, form->SisFile, form->SisClip, form->DisMemo, form->DisFile, form->DisClip}) {
    EXPECT_EQ(b->focusPolicy() == Qt::StrongFocus, b->isChecked()) << b->text().toStdString();
  }
}

const auto kClick = [](Do what) { return Step{what}; };

// Each row: the steps from the start state, then the source group (checked button, SofFile,
// SofMemo's bytes), the destination group (checked button, DofFile) and the dialogs opened.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Source, Groups, ::testing::Values(
    GroupCase{"ClickCheckedSisMemo", {kClick(Do::ClickSisMemo)},
              'M', "SofFile", "", 'M', "DofFile", ""},
    GroupCase{"SisFileMissingDialogConfirmed", {{Do::ClickSisFile, {"@a.txt"}}},
              'F', "@a.txt", kALoaded, 'M', "DofFile", "O()"},
    GroupCase{"SisFileMissingDialogCancelled",
              {{Do::SetClipboard, {}, "clip"}, kClick(Do::ClickSisClip), {Do::ClickSisFile, {""}}},
              'M', "SofFile", "clip", 'M', "DofFile", "O()"},
    GroupCase{"SisFileNamesAnExistingFile", {kClick(Do::MakeSofFile), kClick(Do::ClickSisFile)},
              'F', "SofFile", kSofFile, 'M', "DofFile", ""},
    GroupCase{"SecondClickOnSisFileDoesNotReload",
              {{Do::ClickSisFile, {"@a.txt"}}, kClick(Do::RewriteA), kClick(Do::ClickSisFile)},
              'F', "@a.txt", kALoaded, 'M', "DofFile", "O()"},
    GroupCase{"SisFileAgainAfterSisMemoReloads",
              {{Do::ClickSisFile, {"@a.txt"}}, kClick(Do::RewriteA), kClick(Do::ClickSisMemo),
               kClick(Do::ClickSisFile)},
              'F', "@a.txt", kANew, 'M', "DofFile", "O()"},
    GroupCase{"KeyInSofMemoChecksSisMemo",
              {{Do::ClickSisFile, {"@a.txt"}}, kClick(Do::KeyInSofMemo)},
              'M', "@a.txt", kALoaded, 'M', "DofFile", "O()"},
    GroupCase{"SisClipPastes", {{Do::SetClipboard, {}, "clip"}, kClick(Do::ClickSisClip)},
              'C', "SofFile", "clip", 'M', "DofFile", ""},
    GroupCase{"SecondClickOnSisClipDoesNotPaste",
              {{Do::SetClipboard, {}, "one"}, kClick(Do::ClickSisClip),
               {Do::SetClipboard, {}, "two"}, kClick(Do::ClickSisClip)},
              'C', "SofFile", "one", 'M', "DofFile", ""},
    GroupCase{"SisClipWithoutTextEmptiesTheBox",
              {{Do::ClickSisFile, {"@a.txt"}}, {Do::SetClipboard, {}, ""}, kClick(Do::ClickSisClip)},
              'C', "@a.txt", "", 'M', "DofFile", "O()"},
    GroupCase{"Brows3Cancelled", {{Do::Brows3, {""}}},
              'M', "SofFile", "", 'M', "DofFile", "O()"},
    GroupCase{"Brows3ConfirmedLoads", {{Do::Brows3, {"@b.txt"}}},
              'F', "@b.txt", kB, 'M', "DofFile", "O()"},
    // "Brows" loads what it names also while "A exists file" is checked; a cancelled dialog
    // changes nothing, and a name gone before the load asks again, as SisFileClick does.
    GroupCase{"Brows3WhileSisFileCheckedLoads",
              {{Do::ClickSisFile, {"@a.txt"}}, {Do::Brows3, {"@b.txt"}}},
              'F', "@b.txt", kB, 'M', "DofFile", "O() O(@a.txt)"},
    GroupCase{"Brows3WhileSisFileCheckedCancelled",
              {{Do::ClickSisFile, {"@a.txt"}}, {Do::Brows3, {""}}},
              'F', "@a.txt", kALoaded, 'M', "DofFile", "O() O(@a.txt)"},
    GroupCase{"Brows3WhileSisFileCheckedNameGoneThenCancelled",
              {{Do::ClickSisFile, {"@a.txt"}}, {Do::Brows3, {"!@b.txt", ""}}},
              'M', "@b.txt", kALoaded, 'M', "DofFile", "O() O(@a.txt) O(@b.txt)"},
    GroupCase{"Brows3WhileSisFileCheckedTwiceReloads",
              {{Do::ClickSisFile, {"@a.txt"}}, kClick(Do::RewriteA), {Do::Brows3, {"@a.txt"}}},
              'F', "@a.txt", kANew, 'M', "DofFile", "O() O(@a.txt)"},
    GroupCase{"Brows3MissingNameOpensTheDialogAgain", {{Do::Brows3, {"@gone.txt", "@a.txt"}}},
              'F', "@a.txt", kALoaded, 'M', "DofFile", "O() O(@gone.txt)"},
    GroupCase{"Brows3MissingNameSecondDialogCancelled", {{Do::Brows3, {"@gone.txt", ""}}},
              'M', "@gone.txt", "", 'M', "DofFile", "O() O(@gone.txt)"},
    GroupCase{"SourceBrowsingLeavesTheDestination",
              {kClick(Do::ClickDisClip), {Do::Brows3, {"@b.txt"}}},
              'F', "@b.txt", kB, 'C', "DofFile", "O()"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Destination, Groups, ::testing::Values(
    GroupCase{"ClickDisFile", {kClick(Do::ClickDisFile)},
              'M', "SofFile", "", 'F', "DofFile", ""},
    GroupCase{"ClickDisClipThenAgain", {kClick(Do::ClickDisClip), kClick(Do::ClickDisClip)},
              'M', "SofFile", "", 'C', "DofFile", ""},
    GroupCase{"ClickDisMemoBack", {kClick(Do::ClickDisFile), kClick(Do::ClickDisMemo)},
              'M', "SofFile", "", 'M', "DofFile", ""},
    GroupCase{"EditDofFile", {{Do::TypeDofFile, {}, "typed"}},
              'M', "SofFile", "", 'M', "typed", ""},
    GroupCase{"Brows4Cancelled", {kClick(Do::ClickDisClip), {Do::Brows4, {""}}},
              'M', "SofFile", "", 'C', "DofFile", "S()"},
    GroupCase{"Brows4ConfirmedFromDisClip", {kClick(Do::ClickDisClip), {Do::Brows4, {"@out.txt"}}},
              'M', "SofFile", "", 'F', "@out.txt", "S()"},
    GroupCase{"Brows4StartsFromItsLastNameNotTheTypedOne",
              {{Do::Brows4, {"@out.txt"}}, {Do::TypeDofFile, {}, "typed"}, {Do::Brows4, {""}}},
              'M', "SofFile", "", 'F', "typed", "S() S(@out.txt)"},
    GroupCase{"DestinationBrowsingLeavesTheSource",
              {{Do::SetClipboard, {}, "clip"}, kClick(Do::ClickSisClip), {Do::Brows4, {"@out.txt"}}},
              'C', "SofFile", "clip", 'F', "@out.txt", "S()"},
    GroupCase{"EachDialogRemembersItsOwnName",
              {{Do::Brows3, {"@a.txt"}}, {Do::Brows3, {""}}, {Do::Brows4, {""}}},
              'F', "@a.txt", kALoaded, 'M', "DofFile", "O() O(@a.txt) S()"},
    GroupCase{"ConversionLeavesBothGroups",
              {{Do::Brows4, {"@out.txt"}}, {Do::SetClipboard, {}, "x"}, kClick(Do::ClickSisClip),
               kClick(Do::Convert)},
              'C', "SofFile", "x", 'F', "@out.txt", "S()"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class WindowSources : public Groups {};

// The capacity report: the message, then the boxes' limit and the way on.
const char kCapacityReport[] =
    "Text exceeds memo capacity.\nA box holds at most 64 MiB (67108864 bytes); the command line "
    "converts files of any size: gbbig gb2big FILE -o OUT (or big2gb)";

// A failed load reports its message; SisFile stays checked, SofFile shows the name, the box
// keeps its text and view, and the window goes on working.  Each row starts on a new window
// with the clipboard's text taken as the source.
TEST_F(WindowSources, EachFailureWithItsMessage) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketName = QFile::encodeName(Path("socket"));
  ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.constData(),
              static_cast<std::size_t>(socketName.size()));
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  // Sparse files: one byte over the capacity, and exactly the capacity with a lone LF at its
  // end, which grows by one byte when its line break becomes CR LF.
  const off_t capacity = static_cast<off_t>(MemoBox::capacity());
  WriteFile(Path("big"), "");
  ASSERT_EQ(::truncate(QFile::encodeName(Path("big")).constData(), capacity + 1), 0);
  WriteFile(Path("lf"), "");
  ASSERT_EQ(::truncate(QFile::encodeName(Path("lf")).constData(), capacity - 1), 0);
  std::ofstream(QFile::encodeName(Path("lf")).toStdString(), std::ios::binary | std::ios::app)
      << '\n';
  ASSERT_EQ(QFileInfo(Path("lf")).size(), capacity);
  WriteFile(Path("secret"), "x");
  ::chmod(QFile::encodeName(Path("secret")).constData(), 0);

  struct Failure {
    const char* name;
    Do how;  // Brows3 or ClickSisFile
    std::vector<const char*> answers;
    const char* sofFile;  // the name that SofFile shows afterwards
    QString report;
    const char* opened;
    bool ordinaryUser = false;
  };
  // The message, then why on a line of its own.
  const auto cannotOpen = [this](const char* name, const char* reason) {
    return "Cannot open file " + Path(name) + ".\n" + reason;
  };
  const QString capacityReport = kCapacityReport;
  const Failure failures[] = {
      {"fifo",
       Do::Brows3,
       {"@fifo"},
       "@fifo",
       cannotOpen("fifo", "It is a FIFO, not a regular file"),
       "O()"},
      {"device",
       Do::Brows3,
       {"/dev/zero"},
       "/dev/zero",
       "Cannot open file /dev/zero.\nIt is a device, not a regular file",
       "O()"},
      {"socket",
       Do::Brows3,
       {"@socket"},
       "@socket",
       cannotOpen("socket", "It is a socket, not a regular file"),
       "O()"},
      {"over the capacity", Do::Brows3, {"@big"}, "@big", capacityReport, "O()"},
      {"over the capacity with CR LF", Do::Brows3, {"@lf"}, "@lf", capacityReport, "O()"},
      {"unreadable",
       Do::Brows3,
       {"@secret"},
       "@secret",
       cannotOpen("secret", "Permission denied"),
       "O()",
       true},
      // Removed by another program between the dialog and the load.  After "Brows" the
      // existence test finds it gone and opens the dialog again.
      {"removed after the dialog",
       Do::ClickSisFile,
       {"!@gone.txt"},
       "@gone.txt",
       cannotOpen("gone.txt", "No such file or directory"),
       "O()"},
      {"removed after both dialogs",
       Do::Brows3,
       {"!@gone.txt", "!@gone2.txt"},
       "@gone2.txt",
       cannotOpen("gone2.txt", "No such file or directory"),
       "O() O(@gone.txt)"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    form.reset();
    platform.errors.clear();
    platform.opened.clear();
    form = std::make_unique<TForm1>(platform);
    form->show();
    WriteFile(Path("gone.txt"), "x");
    WriteFile(Path("gone2.txt"), "x");
    Run({Do::SetClipboard, {}, "kept"});
    Run(kClick(Do::ClickSisClip));
    const Code view = form->SofMemo->viewCode();

    const auto act = [&] { Run({f.how, f.answers}); };
    if (f.ordinaryUser) {
      AsOrdinaryUser(act);
    } else {
      act();
    }
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors.front(), f.report);
    EXPECT_TRUE(form->SisFile->isChecked());
    EXPECT_EQ(form->SofFile->text(), Resolve(f.sofFile));
    EXPECT_EQ(form->SofMemo->text().Whole(), "kept");
    EXPECT_EQ(form->SofMemo->viewCode(), view);
    EXPECT_EQ(platform.opened, Opened(f.opened));

    Run(kClick(Do::Convert));
    EXPECT_EQ(form->DofMemo->text().Whole(), "kept\r\n");
    EXPECT_EQ(platform.errors.size(), 1u);
  }
}

// A file of nothing but 0x00 bytes: every byte kept, shown as control pictures, and converted
// unchanged in both directions, to the output box and to a file.
TEST_F(WindowSources, AFileOfZeroBytesIsKeptShownAndConvertedUnchanged) {
  const std::string zeros(256 * 1024, '\0');
  WriteFile(Path("zeros"), zeros);
  Run({Do::Brows3, {"@zeros"}});
  ASSERT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
  EXPECT_EQ(form->SofMemo->text().Whole(), zeros);
  EXPECT_EQ(form->SofMemo->shownText(), QString(static_cast<qsizetype>(zeros.size()), u'\u2400'));
  EXPECT_TRUE(gbbig::test::ShowsText(*form->SofMemo));

  form->DisFile->setChecked(true);
  form->DofFile->setText(Path("out"));
  for (BitBtn* button : {form->BitBtn1, form->BitBtn2}) {
    SCOPED_TRACE(button->objectName().toStdString());
    button->click();
    EXPECT_EQ(form->DofMemo->text().Whole(), zeros + "\r\n");
    EXPECT_EQ(ReadFile(Path("out")), zeros + "\r\n");
  }
  EXPECT_EQ(form->SofMemo->text().Whole(), zeros);
  EXPECT_TRUE(gbbig::test::ShowsText(*form->DofMemo));
  EXPECT_TRUE(platform.errors.empty());
}

// Where two large byte strings first differ (npos: equal), so that a mismatch names an offset
// rather than printing megabytes.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const auto at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
  const std::size_t i = static_cast<std::size_t>(at.first - a.begin());
  return i < n || a.size() != b.size() ? i : std::string_view::npos;
}

// size bytes of lines that each end in CR LF: mostly GB2312 characters with ASCII and any other
// byte but CR and LF among them, mostly short lines and now and then one of up to 4 MiB.
std::string LargeText(std::size_t size) {
  std::string text(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  std::size_t i = 0;
  while (i < size) {
    const std::size_t room = size - i - 2;
    std::size_t n = next() % 4096 == 0 ? next() % (std::size_t{4} << 20) : next() % 160;
    if (n > room || room - n < 2) n = room;  // never leave a single byte after the last break
    const std::size_t end = i + n;
    while (i < end) {
      const std::uint64_t r = next();
      const unsigned kind = r % 10;
      if (kind < 7 && i + 1 < end) {
        text[i++] = static_cast<char>(0xB0 + (r >> 8) % 0x48);
        text[i++] = static_cast<char>(0xA1 + (r >> 16) % 0x5E);
      } else if (kind < 9) {
        text[i++] = static_cast<char>(0x20 + (r >> 8) % 0x5F);
      } else {
        char b = static_cast<char>(r >> 8);
        if (b == '\r' || b == '\n') b = 0;
        text[i++] = b;
      }
    }
    text[i++] = '\r';
    text[i++] = '\n';
  }
  return text;
}

// A text as large as the box takes, loaded from a file and converted both ways: the output is
// the line converters' result over the whole text, as the line breaks pass through them.
TEST_F(WindowSources, TheLargestTextLoadsFromAFileAndConvertsBothWays) {
  std::string input = LargeText(MemoBox::capacity());
  WriteFile(Path("large.txt"), input);
  Run({Do::Brows3, {"@large.txt"}});
  ASSERT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
  EXPECT_EQ(FirstDifference(form->SofMemo->text().Whole(), input), std::string_view::npos);
  std::string().swap(input);  // the box's bytes stand for it from here on
  EXPECT_TRUE(gbbig::test::ShowsText(*form->SofMemo));

  struct Direction {
    BitBtn* button;
    std::string (*convert)(const std::uint8_t*, std::string_view);
    const std::uint8_t* table;
  };
  for (const Direction& d : {Direction{form->BitBtn1, &GbToBigLine, form->GbToBigTable},
                             Direction{form->BitBtn2, &BigToGbLine, form->BigToGbTable}}) {
    SCOPED_TRACE(d.button->objectName().toStdString());
    d.button->click();
    ASSERT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
    EXPECT_EQ(FirstDifference(form->DofMemo->text().Whole(),
                              d.convert(d.table, form->SofMemo->text().Whole())),
              std::string_view::npos);
    EXPECT_EQ(form->DofMemo->text().Count(), form->SofMemo->text().Count());
    EXPECT_TRUE(gbbig::test::ShowsText(*form->DofMemo));
  }

  // The same text without its final line break converts to two bytes more than the output box
  // takes: the file gets all of it, the box is left empty rather than showing an older output,
  // and the capacity is reported.
  std::string unbroken = form->SofMemo->text().Whole();
  unbroken.replace(unbroken.size() - 2, 2, "xy");
  form->SofMemo->setBytes(std::move(unbroken));
  form->DisFile->setChecked(true);
  form->DofFile->setText(Path("out.txt"));
  form->BitBtn1->click();
  ASSERT_EQ(platform.errors.size(), 1u);
  EXPECT_EQ(platform.errors.front(), kCapacityReport);
  EXPECT_EQ(form->DofMemo->text().Count(), 0u);
  EXPECT_EQ(
      FirstDifference(ReadFile(Path("out.txt")),
                      GbToBigLine(form->GbToBigTable, form->SofMemo->text().Whole()) + "\r\n"),
      std::string_view::npos);

  // A file that cannot be written is reported in place of the capacity.
  platform.errors.clear();
  ASSERT_TRUE(QDir().mkpath(Path("folder")));
  form->DofFile->setText(Path("folder"));
  form->BitBtn1->click();
  ASSERT_EQ(platform.errors.size(), 1u);
  EXPECT_EQ(platform.errors.front(), "Cannot create file " + Path("folder") + ".\nIs a directory");
  EXPECT_EQ(form->DofMemo->text().Count(), 0u);

  // With the clipboard as destination the clipboard step does not run: it keeps what it had.
  platform.errors.clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  form->DisClip->setChecked(true);
  form->BitBtn1->click();
  ASSERT_EQ(platform.errors.size(), 1u);
  EXPECT_EQ(platform.errors.front(), kCapacityReport);
  EXPECT_EQ(form->DofMemo->text().Count(), 0u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// Drags a payload over target and drops it there when the window takes it; true when taken.
// The payload is given to the events only, as a drag does.
bool DragAndDrop(QWidget* target, const QMimeData& data) {
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// A file dropped anywhere on the window loads as if chosen with "Brows", also while "A exists
// file" is checked, and the open dialog starts from it next time.  A folder, a remote URL and
// plain text are not taken by the window (text still drops into the destination name); the
// first of several files is.  A failed load is reported as after "Brows".
TEST_F(WindowSources, ADroppedFileLoadsAsIfChosenWithBrows) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkpath(Path("folder")));
  struct DropCase {
    const char* what;
    QWidget* target;
    std::vector<QString> urls;  // local names; "http:..." as it is
    const char* text;           // the payload's plain text, if any
    bool taken;
    char source;
    const char* sofFile;
    std::string sofMemo;
    const char* error = "";
  };
  const auto url = [this](const QString& s) {
    return s.startsWith("http") ? QUrl(s) : QUrl::fromLocalFile(Path(s));
  };
  // clang-format off
  const DropCase cases[] = {
      {"on the input box", form->SofMemo->viewport(), {"a.txt"}, "", true, 'F', "@a.txt",
       kALoaded},
      {"on the output box, while the source is a file", form->DofMemo->viewport(), {"b.txt"},
       "", true, 'F', "@b.txt", kB},
      {"on the destination name", form->DofFile, {"a.txt"}, "", true, 'F', "@a.txt", kALoaded},
      {"on a button", form->BitBtn1, {"b.txt"}, "", true, 'F', "@b.txt", kB},
      {"on the window", form.get(), {"a.txt"}, "", true, 'F', "@a.txt", kALoaded},
      {"the first of two", form->Source, {"b.txt", "a.txt"}, "", true, 'F', "@b.txt", kB},
      {"a folder", form->SofMemo->viewport(), {"folder"}, "", false, 'F', "@b.txt", kB},
      {"a remote file", form->SofMemo->viewport(), {"http://example.org/a.txt"}, "", false, 'F',
       "@b.txt", kB},
      {"text", form->SofMemo->viewport(), {}, "some text", false, 'F', "@b.txt", kB},
      {"a FIFO", form->SofMemo->viewport(), {"fifo"}, "", true, 'F', "@fifo", kB,
       "It is a FIFO, not a regular file"},
  };
  // clang-format on
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform.errors.clear();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& u : c.urls) urls << url(u);
    if (!urls.isEmpty()) data.setUrls(urls);
    if (*c.text != 0) data.setText(c.text);
    EXPECT_EQ(DragAndDrop(c.target, data), c.taken);
    EXPECT_EQ(Checked(form->SisMemo, form->SisFile, form->SisClip), c.source);
    EXPECT_EQ(form->SofFile->text(), Resolve(c.sofFile));
    EXPECT_EQ(form->SofMemo->text().Whole(), c.sofMemo);
    EXPECT_EQ(form->DofFile->text(), "DofFile");
    if (*c.error == 0) {
      EXPECT_TRUE(platform.errors.empty()) << platform.errors.front().toStdString();
    } else {
      ASSERT_EQ(platform.errors.size(), 1u);
      EXPECT_TRUE(platform.errors.front().endsWith(c.error))
          << platform.errors.front().toStdString();
    }
  }
  EXPECT_EQ(platform.opened, "");

  // Text still drops into the destination name; "Brows" starts from the file dropped last.
  QMimeData text;
  text.setText("typed.txt");
  EXPECT_TRUE(DragAndDrop(form->DofFile, text));
  EXPECT_NE(form->DofFile->text(), "DofFile");
  Run({Do::Brows3, {""}});
  EXPECT_EQ(platform.opened, Opened("O(@fifo)"));
}

// The mend of the existence test: an old time stamp does not make the file missing.
TEST_F(WindowSources, OldTimeStampLoadsWithoutADialog) {
  WriteFile(Path("SofFile"), kSofFile);
  const struct timeval epoch[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::utimes(QFile::encodeName(Path("SofFile")).constData(), epoch), 0);
  Run(kClick(Do::ClickSisFile));
  EXPECT_EQ(platform.opened, "");
  EXPECT_EQ(form->SofMemo->text().Whole(), kSofFile);
}

// SofMemoKeyUp runs for a key released in the box, also the Tab that brought the focus there,
// and for text that an input method commits; not for a key released after the focus left,
// nor for a paste from the box's context menu.
TEST_F(WindowSources, WhatCountsAsAKeyReleasedInTheBox) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Run({Do::SetClipboard, {}, "clip"});
  Run(kClick(Do::ClickSisClip));
  form->DofFile->setFocus();
  QTest::keyPress(form->DofFile, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->SofMemo);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(form->SisMemo->isChecked());

  Run(kClick(Do::ClickSisClip));
  QTest::keyPress(form->SofMemo, Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), form->SofMemo);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(form->SisClip->isChecked());

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE4\xB8\xAD"));
  QCoreApplication::sendEvent(form->SofMemo, &commit);
  EXPECT_TRUE(form->SisMemo->isChecked());

  Run(kClick(Do::ClickSisClip));
  std::unique_ptr<QMenu> menu(form->SofMemo->createContextMenu());
  auto* paste = menu->findChild<QAction*>("paste");
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  EXPECT_EQ(form->SofMemo->text().Whole(), "clipclip");
  EXPECT_TRUE(form->SisClip->isChecked());
  EXPECT_TRUE(platform.errors.empty());
}

// Text that arrives as bytes is shown in the code the detector picks; the bytes stay as they
// came.
const char kBig5Text[] =
    "\xB3\x6F\xAC\x4F\xA4\x40\xAC\x71\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xAA\xBA\xA4\xE5\xB3\xB9\xA1"
    "\x41"
    "\xA5\xCE\xA8\xD3\xB4\xFA\xB8\xD5\xC5\xE3\xA5\xDC\xAA\xBA\xBD\x73\xBD\x58\xA1\x43";
const char kGbText[] =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB6\xCE\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xB5\xC4\xCE\xC4\xD5\xC2\xA3"
    "\xAC"
    "\xD3\xC3\xC0\xB4\xB2\xE2\xCA\xD4\xCF\xD4\xCA\xBE\xB5\xC4\xB1\xE0\xC2\xEB\xA1\xA3";

TEST_F(WindowSources, BytesFromAFileOrTheClipboardPickTheViewCode) {
  WriteFile(Path("big5.txt"), kBig5Text);
  Run({Do::Brows3, {"@big5.txt"}});
  EXPECT_EQ(form->SofMemo->text().Whole(), kBig5Text);
  EXPECT_EQ(form->SofMemo->viewCode(), Code::Big5);
  WriteFile(Path("gb.txt"), kGbText);
  Run(kClick(Do::ClickSisMemo));
  Run({Do::Brows3, {"@gb.txt"}});
  EXPECT_EQ(form->SofMemo->viewCode(), Code::Gb2312);

  // Plain text on the clipboard that is not UTF-8: its bytes, shown as the detector says.
  auto* mime = new QMimeData;
  mime->setData("text/plain", QByteArray(kBig5Text));
  QGuiApplication::clipboard()->setMimeData(mime);
  Run(kClick(Do::ClickSisClip));
  EXPECT_EQ(form->SofMemo->text().Whole(), kBig5Text);
  EXPECT_EQ(form->SofMemo->viewCode(), Code::Big5);
  EXPECT_TRUE(platform.errors.empty());
}

// A UTF-8 file is loaded as its characters (a leading byte-order mark dropped), as a paste of
// them would be, whichever code has them, and they then convert as characters.  Characters
// that neither code has are named in a message (how many, the first few) and kept as
// characters all the same; any other file is loaded as its bytes.  The file is only read.
struct Utf8Case {
  const char* what;
  std::string file;
  QString shown;        // the input box's text after the load, as characters
  std::string bytes;    // else its bytes
  Code code;            // and the code they show in
  const char* presses;  // '1' BitBtn1, '2' BitBtn2, in order
  std::string output;   // the output box's bytes afterwards; empty: the bytes converted
  std::vector<QString> messages;
};

TEST_F(WindowSources, Utf8FilesLoadAsCharacters) {
  const std::string renminGb = "\xC8\xCB\xC3\xF1";  // 人民
  const QString noBig5 = u"1 character of the input has no Big5 form; it was written as an "
                         u"ideographic space: 😀."_qs;
  // clang-format off
  const Utf8Case cases[] = {
      {"GB2312 holds them all", "\xE4\xB8\xAD\xE6\x96\x87\n\xE5\x8C\x97\xE4\xBA\xAC",  // 中文 北京
       u"中文\r\n北京"_qs, {}, Code::Gb2312, "1", "\xA4\xA4\xA4\xE5\r\n\xA5\x5F\xA8\xCA\r\n", {}},
      {"the byte-order mark is dropped", "\xEF\xBB\xBF\xE4\xBA\xBA\xE6\xB0\x91",  // 人民
       u"人民"_qs, {}, Code::Gb2312, "2", renminGb + "\r\n", {}},
      {"every line break becomes CR LF", "\xE4\xB8\xAD\r\xE6\x96\x87\r\n\n",
       u"中\r\n文\r\n\r\n"_qs, {}, Code::Gb2312, "", "", {}},
      {"only Big5 holds them all", "\xE5\x80\x91",  // 們
       u"們"_qs, {}, Code::Gb2312, "2", "\xC3\xC7\r\n", {}},
      {"simplified and traditional mixed, to Big5", "\xE4\xBB\xAC\xE5\x80\x91",  // 们們
       u"们們"_qs, {}, Code::Gb2312, "1", "\xAD\xCC\xAD\xCC\r\n", {}},
      {"simplified and traditional mixed, to GB2312", "\xE4\xBB\xAC\xE5\x80\x91",
       u"们們"_qs, {}, Code::Gb2312, "2", "\xC3\xC7\xC3\xC7\r\n", {}},
      {"a character neither has is named and kept", "\xEF\xBB\xBF\xE4\xB8\xAD\xF0\x9F\x98\x80",  // 中😀
       u"中😀"_qs, {}, Code::Gb2312, "1", "\xA4\xA4\xA1\x40\r\n",
       {u"The file is UTF-8 text with 1 character that neither GB2312 nor Big5 has: 😀. It was "
        u"loaded as characters; a conversion writes an ideographic space for each."_qs, noBig5}},
      {"many are counted, the first few named",
       "\xE2\x98\x83\xE2\x98\x83\xE4\xB8\xAD\xD8\xA7\xD8\xA8\xD8\xAA\xD8\xAB\xD8\xAC\xD8\xAD",  // ☃☃中ابتثجح
       u"☃☃中ابتثجح"_qs, {}, Code::Gb2312, "",  "",
       {u"The file is UTF-8 text with 8 characters that neither GB2312 nor Big5 has: ☃ ا ب ت ث "
        u"…. It was loaded as characters; a conversion writes an ideographic space for each."_qs}},
      {"a GB2312 file is its bytes", renminGb, {}, renminGb, Code::Gb2312, "2", "", {}},
      {"also when its bytes are well-formed UTF-8", "\xC2\xA5\xC2\xA5",  // 楼楼, UTF-8 "¥¥"
       {}, "\xC2\xA5\xC2\xA5", Code::Gb2312, "", "", {}},
      {"a Big5 file is its bytes", kBig5Text, {}, kBig5Text, Code::Big5, "", "", {}},
      {"ASCII is its bytes", "ab\n", {}, "ab\r\n", Code::Gb2312, "", "", {}},
  };
  // clang-format on
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.what);
    form = std::make_unique<TForm1>(platform);
    platform.messages.clear();
    WriteFile(Path("u.txt"), c.file);
    Run({Do::Brows3, {"@u.txt"}});
    if (c.bytes.empty()) {
      EXPECT_EQ(form->SofMemo->shownText(), c.shown);
      EXPECT_FALSE(form->SofMemo->holdsGivenBytes());
    } else {
      EXPECT_EQ(form->SofMemo->text().Whole(), c.bytes);
      EXPECT_EQ(form->SofMemo->viewCode(), c.code);
      EXPECT_TRUE(form->SofMemo->holdsGivenBytes());
    }
    const std::string loaded = form->SofMemo->text().Whole();
    bool gbToBig = true;
    for (const char* p = c.presses; *p != 0; ++p) {
      gbToBig = *p == '1';
      (gbToBig ? form->BitBtn1 : form->BitBtn2)->click();
    }
    // Empty: the bytes as loaded, converted as they are.
    const std::string asTheyAre = *c.presses == 0 ? ""
                                  : gbToBig ? GbToBigLine(form->GbToBigTable, loaded) + "\r\n"
                                            : BigToGbLine(form->BigToGbTable, loaded) + "\r\n";
    EXPECT_EQ(form->DofMemo->text().Whole(), c.output.empty() ? asTheyAre : c.output);
    EXPECT_EQ(platform.messages, c.messages);
    EXPECT_EQ(ReadFile(Path("u.txt")), c.file);
    EXPECT_TRUE(platform.errors.empty());
  }
}

}  // namespace
}  // namespace gbbig::ui

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
