// The real desktop behind the message-box and screen seams.  The file dialogs are in
// file_dialogs.cpp.
#include "ui/platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace gbbig::ui {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtPlatform::ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void QtPlatform::ShowErrorReport(const QString& text) { ShowBox(QMessageBox::Critical, text); }

QSize QtPlatform::PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize();
}

}  // namespace gbbig::ui
