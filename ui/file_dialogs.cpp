#include "ui/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/platform.h"

namespace gbbig::ui {

bool OpenDialog::Execute() { return platform_.ExecuteOpenDialog(*this); }
bool SaveDialog::Execute() { return platform_.ExecuteSaveDialog(*this); }

namespace {

// "Text Files(*.TXT)" -> "Text Files", {"*.TXT"}.
void SplitEntry(const QString& entry, QString& label, QStringList& patterns) {
  const qsizetype open = entry.lastIndexOf('(');
  if (open < 0 || !entry.endsWith(')')) {
    label = entry;
    patterns = entry.split(' ', Qt::SkipEmptyParts);
    return;
  }
  label = entry.left(open);
  patterns = entry.mid(open + 1, entry.size() - open - 2).split(' ', Qt::SkipEmptyParts);
}

bool HasExtension(const QString& path) { return QFileInfo(path).fileName().contains('.'); }

// An existing file named base.EXT, the extension in any case ("a" finds "a.TXT", else "a.txt"):
// names differ in case here, and the text filter lists them all.
QString ExistingWithExtension(const QFileInfo& base, const QString& ext) {
  const QString exact = base.filePath() + '.' + ext;
  if (QFileInfo(exact).isFile()) return exact;
  const QString prefix = base.fileName() + '.';
  const QDir folder = base.absoluteDir();
  for (const QString& entry : folder.entryList({prefix + ext}, QDir::Files, QDir::Name)) {
    if (entry.startsWith(prefix) && entry.size() == prefix.size() + ext.size()) {
      return folder.filePath(entry);
    }
  }
  return {};
}

QComboBox* FilterCombo(const QFileDialog& dialog) {
  return dialog.findChild<QComboBox*>("fileTypeCombo");
}

}  // namespace

QStringList FileChooser::PatternsOf(const QString& entry) {
  QString label;
  QStringList patterns;
  SplitEntry(entry, label, patterns);
  for (QString& pattern : patterns) {
    if (pattern == "*.*") pattern = "*";
  }
  return patterns;
}

FileChooser::FileChooser(Kind kind, const FileDialogSettings& settings, const QString& lastName,
                         QWidget* parent)
    : QFileDialog(parent), kind_(kind) {
  defaultExt_ = settings.defaultExt;
  if (defaultExt_.startsWith("*.")) defaultExt_.remove(0, 2);
  if (defaultExt_.startsWith('.')) defaultExt_.remove(0, 1);

  ask = [](QWidget* over, const QString& text) {
    QMessageBox box(QMessageBox::Question, over->windowTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, over);
    box.setDefaultButton(QMessageBox::No);
    FitMessageBox(box);
    return box.exec() == QMessageBox::Yes;
  };
  warn = [](QWidget* over, const QString& text) {
    QMessageBox box(QMessageBox::Warning, over->windowTitle(), text, QMessageBox::Ok, over);
    FitMessageBox(box);
    box.exec();
  };

  // Qt's own dialog: the native ones cannot ask before creating a file.  Both prompts are ours.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::DontConfirmOverwrite, true);
  // One name only.  Existence is checked in accept(), not by Qt's ExistingFile mode: that one
  // disables the Open button for a name that only the default extension completes.
  setAcceptMode(kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);

  // The dialog filters by the patterns; the list shows the entries as they are written.  Name
  // matching keeps Qt's default, which ignores case, so "*.TXT" lists "a.txt" too.
  QStringList internal;
  for (const QString& entry : settings.filters) {
    QString label;
    QStringList patterns;
    SplitEntry(entry, label, patterns);
    internal << label + '(' + PatternsOf(entry).join(' ') + ')';
  }
  setNameFilters(internal);
  const int index = settings.filterIndex >= 1 && settings.filterIndex <= internal.size()
                        ? settings.filterIndex - 1
                        : 0;
  if (!internal.isEmpty()) selectNameFilter(internal.at(index));
  if (QComboBox* combo = FilterCombo(*this)) {
    for (int i = 0; i < settings.filters.size() && i < combo->count(); ++i) {
      combo->setItemText(i, settings.filters.at(i));
    }
  }

  // No initial folder of its own: the remembered name's folder, else the current directory.
  if (lastName.isEmpty()) {
    setDirectory(QDir::currentPath());
  } else {
    const QFileInfo last(lastName);
    setDirectory(last.absolutePath());
    selectFile(last.fileName());
  }
}

int FileChooser::chosenFilterIndex() const {
  if (const QComboBox* combo = FilterCombo(*this)) return combo->currentIndex() + 1;
  const qsizetype i = nameFilters().indexOf(selectedNameFilter());
  return i < 0 ? 1 : static_cast<int>(i) + 1;
}

void FileChooser::accept() {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return QFileDialog::accept();
  QString name = files.first();
  const QFileInfo given(name);
  // A folder (or "..") is entered, as Qt's dialog does it.
  if (given.isDir() || given.fileName() == "..") return QFileDialog::accept();

  // A name without an extension resolves alike in both dialogs, so that saving "x" where
  // "x.txt" exists offers that file rather than a second one, "x.TXT", beside it.
  if (!defaultExt_.isEmpty() && !HasExtension(name)) {
    if (const QString found = ExistingWithExtension(given, defaultExt_); !found.isEmpty()) {
      name = found;
    } else if (!given.exists()) {
      name += '.' + defaultExt_;
    }
  }
  const QFileInfo info(name);

  if (kind_ == Kind::Open) {
    if (!info.exists() || info.isDir()) {
      warn(this, tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                     .arg(info.fileName()));
      return;
    }
  } else {
    if (info.isDir()) {
      setDirectory(info.absoluteFilePath());
      return;
    }
    if (!QFileInfo(info.absolutePath()).isDir()) {
      warn(this,
           tr("%1\nPath does not exist.\nCheck the path and try again.").arg(info.absolutePath()));
      return;
    }
    const QString question =
        info.exists() ? tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName())
                      : tr("%1 does not exist.\nDo you want to create it?").arg(info.fileName());
    if (!ask(this, question)) return;  // back to the dialog
  }
  chosen_ = info.absoluteFilePath();
  QDialog::accept();
}

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

}  // namespace

bool QtPlatform::ExecuteOpenDialog(OpenDialog& dialog) {
  FileChooser chooser(FileChooser::Kind::Open, dialog.settings, dialog.FileName, DialogParent());
  if (chooser.exec() != QDialog::Accepted || chooser.chosenName().isEmpty()) return false;
  dialog.FileName = chooser.chosenName();
  dialog.settings.filterIndex = chooser.chosenFilterIndex();
  return true;
}

bool QtPlatform::ExecuteSaveDialog(SaveDialog& dialog) {
  FileChooser chooser(FileChooser::Kind::Save, dialog.settings, dialog.FileName, DialogParent());
  if (chooser.exec() != QDialog::Accepted || chooser.chosenName().isEmpty()) return false;
  dialog.FileName = chooser.chosenName();
  dialog.settings.filterIndex = chooser.chosenFilterIndex();
  return true;
}

}  // namespace gbbig::ui
