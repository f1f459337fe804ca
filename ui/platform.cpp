// The real desktop behind the message-box and screen seams.  The file dialogs are in
// file_dialogs.cpp.
#include "ui/platform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <string>

#include "system/errors.h"
#include "system/quote.h"
#include "ui/memo_box.h"
#include "ui/source_file.h"

namespace gbbig::ui {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  FitMessageBox(box);
  box.exec();
}

// The second line of a report: why the operation failed, or "" where nothing says.
std::string ReasonOf(const std::exception& error) {
  const auto* failure = dynamic_cast<const gbbig::PlatformError*>(&error);
  if (failure == nullptr) return {};
  if (failure->what() == gbbig::kMemoCapacityError) {
    const std::size_t limit = MemoBox::capacity();
    return "A box holds at most " + std::to_string(limit >> 20) + " MiB (" +
           std::to_string(limit) +
           " bytes); the command line converts files of any size: gbbig gb2big FILE -o OUT (or "
           "big2gb)";
  }
  if (const auto* refused = dynamic_cast<const RefusedSource*>(&error)) return refused->Reason();
  if (failure->Error() == 0) return {};
  std::string reason;
  if (!failure->Destination().empty()) reason = gbbig::QuotedName(failure->Destination()) + ": ";
  reason += gbbig::WithReason("", failure->Error()).substr(2);  // the text after ": "
  if (!failure->KeptCopy().empty())
    reason += "; its whole new content is kept in " + gbbig::QuotedName(failure->KeptCopy());
  return reason;
}

}  // namespace

QString ErrorReport(const std::exception& error) {
  std::string text = gbbig::ErrorReportText(error.what());
  const std::string reason = ReasonOf(error);
  if (!reason.empty()) text += "\n" + reason;
  return QString::fromStdString(text);
}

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

void QtPlatform::ShowMessage(const QString& text) { ShowBox(QMessageBox::Warning, text); }

void QtPlatform::ShowErrorReport(const QString& text) { ShowBox(QMessageBox::Critical, text); }

QSize QtPlatform::PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize();
}

QRect QtPlatform::PrimaryScreenAvailable() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->availableGeometry().translated(-screen->geometry().topLeft());
}

}  // namespace gbbig::ui
