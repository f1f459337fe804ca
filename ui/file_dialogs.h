// The open and save file dialogs: their settings and what each remembers between runs.
// Execute runs the dialog through the Platform seam; FileName holds the confirmed name.
#pragma once

#include <QString>
#include <QStringList>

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

}  // namespace gbbig::ui
