// The seams between the window and the desktop: message boxes, the application's default error
// report, the primary screen's size and the file dialogs.  QtPlatform is the real desktop;
// tests give a recording Platform so that no modal window ever opens.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <exception>
#include <utility>

#include "system/errors.h"

class QMessageBox;

namespace gbbig::ui {

class OpenDialog;
class SaveDialog;

inline const char kApplicationTitle[] = "Convert between GB2312 and Big5 code Chinese";
inline const char kWindowCaption[] = "Convert between Gb2312 and Big code Chinese";

struct Platform {
  virtual ~Platform() = default;
  // The plain message box: application title, the text, one OK button, the warning icon (its
  // messages tell of something that did not go as asked: a table missing, characters that
  // neither code has); modal.
  virtual void ShowMessage(const QString& text) = 0;
  // The default error report: application title, error icon, one OK; text as shown (the full
  // stop rule already applied).
  virtual void ShowErrorReport(const QString& text) = 0;
  // Runs a file dialog modally; true when a name was confirmed (then in the dialog's FileName).
  virtual bool ExecuteOpenDialog(OpenDialog& dialog) = 0;
  virtual bool ExecuteSaveDialog(SaveDialog& dialog) = 0;
  // Full size of the primary screen in pixels, read anew at each call.
  virtual QSize PrimaryScreenSize() = 0;
  // The part of the primary screen that panels and docks leave free, from the screen's top-left
  // corner; read anew at each call.  Unless told otherwise, the whole screen.
  virtual QRect PrimaryScreenAvailable() { return {QPoint(0, 0), PrimaryScreenSize()}; }
};

// The real desktop: QMessageBox, QFileDialog (Qt's own dialog), QGuiApplication's screen.
class QtPlatform : public Platform {
 public:
  void ShowMessage(const QString& text) override;
  void ShowErrorReport(const QString& text) override;
  bool ExecuteOpenDialog(OpenDialog& dialog) override;
  bool ExecuteSaveDialog(SaveDialog& dialog) override;
  QSize PrimaryScreenSize() override;
  QRect PrimaryScreenAvailable() override;
};

// Every message box of the program, the file dialogs' questions included, goes through
// FitMessageBox before it shows: it carries the application icon (not the icon of the window it
// stands over), and it is at least TitleBarWidth(its caption) wide, so that the window manager
// has room for the whole caption beside the title bar's icon and buttons.
void FitMessageBox(QMessageBox& box);
// The caption in the title font (bold, at least 10 points: window managers draw titles in a
// bold face of 8 to 10 points) plus room for five title-bar buttons of its height.
int TitleBarWidth(const QString& caption);
QFont TitleFont();

// What the default error report shows for an exception: its message with the full stop rule,
// then, on a line of its own, why, where the failure says:
//   Cannot open file /home/a/x.txt.            Stream write error.
//   Permission denied                          '/home/a/out.txt': No space left on device
// For the memo capacity the second line gives the boxes' limit and the way on for larger texts
// (the command line converts files of any size).
QString ErrorReport(const std::exception& error);

// Runs a handler as the application does: a PlatformError or any other exception that leaves
// it goes to the default error report; nothing crosses into Qt's own code.
template <class Handler>
void RunHandler(Platform& platform, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    platform.ShowErrorReport(ErrorReport(error));
  } catch (...) {
    platform.ShowErrorReport(QString::fromStdString(gbbig::ErrorReportText("Unknown error")));
  }
}

}  // namespace gbbig::ui
