// The real desktop behind the message-box and screen seams.  The file dialogs are in
// file_dialogs.cpp.
#include "ui/platform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

namespace gbbig::ui {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  FitMessageBox(box);
  box.exec();
}

}  // namespace

QFont TitleFont() {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  if (font.pointSizeF() > 0 && font.pointSizeF() < 10) font.setPointSizeF(10);
  if (font.pixelSize() > 0 && font.pixelSize() < 13) font.setPixelSize(13);
  return font;
}

int TitleBarWidth(const QString& caption) {
  const QFontMetrics metrics(TitleFont());
  return metrics.horizontalAdvance(caption) + 5 * (metrics.height() + 8);
}

void FitMessageBox(QMessageBox& box) {
  box.setWindowIcon(QApplication::windowIcon());
  // QMessageBox sizes itself to its layout's minimum width when shown: a spacer across the
  // bottom row raises that minimum.  The layout is built anew when the icon or the informative
  // text changes, so this comes last.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QMargins margins = grid->contentsMargins();
    const int width = TitleBarWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

void QtPlatform::ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void QtPlatform::ShowErrorReport(const QString& text) { ShowBox(QMessageBox::Critical, text); }

QSize QtPlatform::PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize();
}

}  // namespace gbbig::ui
