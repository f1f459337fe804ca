// The open and save file dialogs: their settings and what each remembers from one opening to
// the next while the window runs (nothing is kept after it closes).
// Execute runs the dialog through the Platform seam; FileName holds the confirmed name.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace gbbig::ui {

struct Platform;

struct FileDialogSettings {
  QString defaultExt = "*.TXT";
  QStringList filters = {"Text Files(*.TXT)", "All Files(*.*)"};  // "name(patterns)" entries
  int filterIndex = 1;  // 1-based, the entry shown at the next opening
};

class OpenDialog {
 public:
  explicit OpenDialog(Platform& platform) : platform_(platform) {}
  bool Execute();
  FileDialogSettings settings;
  QString FileName;  // the name last confirmed; the next run starts from it

 private:
  Platform& platform_;
};

class SaveDialog {
 public:
  explicit SaveDialog(Platform& platform) : platform_(platform) {}
  bool Execute();
  FileDialogSettings settings;
  QString FileName;

 private:
  Platform& platform_;
};

// The desktop's file dialog behind both: Qt's own (non-native) QFileDialog with the settings
// above.  It starts from the remembered name (else in the current directory) with the
// remembered filter entry, and decides inside the dialog whether a name is taken:
//  - a name without an extension names an existing file with the default extension in any
//    case ("x" finds "x.TXT", else "x.txt"), else the name as given when only that exists,
//    else the name with the default extension (".TXT"); the same in both dialogs;
//  - Open: only an existing file;
//  - Save: only in an existing folder, and only after the user confirms replacing an existing
//    file or creating a new one; a No leaves the dialog open.  Enter answers Yes to creating
//    and No to replacing.
// No title of its own, one name only, no length limit but the file system's.  It opens wide
// enough for its columns (size, type, date) to show whole beside the names.
class FileChooser : public QFileDialog {
  Q_OBJECT

 public:
  enum class Kind { Open, Save };
  FileChooser(Kind kind, const FileDialogSettings& settings, const QString& lastName,
              QWidget* parent = nullptr);

  // The questions and warnings shown over the dialog; tests replace them.
  // true for Yes; yesByDefault: the answer that Enter gives.
  std::function<bool(QWidget* over, const QString& text, bool yesByDefault)> ask;
  std::function<void(QWidget* over, const QString& text)> warn;

  QString chosenName() const { return chosen_; }  // after acceptance: one full path
  int chosenFilterIndex() const;                  // 1-based entry selected now

  // The pattern list that an entry filters by; "*.*" stands for every name, as it does on the
  // original platform, also names without a dot.
  static QStringList PatternsOf(const QString& entry);

  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fitColumns();

  Kind kind_;
  QString defaultExt_;  // without "*.", e.g. "TXT"
  QString chosen_;
};

}  // namespace gbbig::ui
