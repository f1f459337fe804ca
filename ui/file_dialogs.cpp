#include "ui/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTime>
#include <QTreeView>
#include <algorithm>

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

  ask = [](QWidget* over, const QString& text, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, over->windowTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, over);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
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

  if (auto* model = findChild<QFileSystemModel*>()) {
    connect(model, &QFileSystemModel::directoryLoaded, this, &FileChooser::fitColumns,
            Qt::QueuedConnection);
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

// Qt sizes the detail view's columns for short English texts ("128.88 GB", "10/29/81
// 02:02PM"), so the locale's sizes and dates and the longer type names show cut.  Each column
// gets the width of the widest text it can show (of the size and date columns: any size and
// any date; of every column: the rows listed now, and its header), and the dialog grows, as
// far as the screen lets it, until all of them fit beside the names.  It runs at the showing
// and again once the folder is listed.
void FileChooser::fitColumns() {
  constexpr int kRowsMeasured = 4096;  // a huge folder costs no more
  auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || !isVisible()) return;
  QHeaderView* header = view->header();
  const QFontMetrics metrics(view->font());
  const int margin =
      2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  const QLocale locale = QLocale::system();
  QStringList sizes;
  for (qint64 unit = 1; unit <= (qint64{1} << 40); unit <<= 10)
    sizes << locale.formattedDataSize(unit * 1023 + unit * 99 / 100);
  QStringList dates;
  for (int month = 1; month <= 12; ++month)
    dates << locale.toString(QDateTime(QDate(2028, month, 28), QTime(23, 58, 58)),
                             QLocale::ShortFormat);
  const QStringList texts[] = {{}, sizes, {}, dates};
  for (int column = 1; column < header->count() && column < 4; ++column) {
    int width =
        QFontMetrics(header->font())
            .horizontalAdvance(header->model()->headerData(column, Qt::Horizontal).toString()) +
        2 * margin + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    for (const QString& text : texts[column])
      width = std::max(width, metrics.horizontalAdvance(text) + 2 * margin);
    const QModelIndex root = view->rootIndex();
    const int rows = std::min(view->model()->rowCount(root), kRowsMeasured);
    for (int row = 0; row < rows; ++row) {
      const QString text = view->model()->index(row, column, root).data().toString();
      width = std::max(width, metrics.horizontalAdvance(text) + 2 * margin);
    }
    if (header->sectionSize(column) < width) header->resizeSection(column, width);
  }
  // The name column keeps its width; the dialog grows by what the view lacks.
  const int needed = header->length() - view->viewport()->width();
  if (needed <= 0) return;
  // Room for a vertical scroll bar too, which a long folder brings.
  int width = this->width() + needed +
              view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  if (const QScreen* screen = this->screen())
    width = std::min(width, screen->availableGeometry().width());
  if (width > this->width()) resize(width, height());
}

void FileChooser::showEvent(QShowEvent* e) {
  QFileDialog::showEvent(e);
  fitColumns();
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
    // Creating is what the user just asked for; replacing loses a file, so No is the default.
    if (!ask(this, question, !info.exists())) return;  // back to the dialog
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
