#include "ui/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace gbbig::ui {

void FormGetMinMaxInfo(SizeLimits& limits, std::int32_t fixedWidth, std::int32_t fixedHeight) {
  limits.minTrackSize = {fixedWidth, fixedHeight};
  limits.maxTrackSize = {fixedWidth, fixedHeight};
}

void FormWindowPosChanging(WindowPlacement& placement, QSize screen, std::int32_t fixedWidth,
                           std::int32_t fixedHeight) {
  placement.x = (static_cast<std::int32_t>(screen.width()) - fixedWidth) / 2;
  placement.y = (static_cast<std::int32_t>(screen.height()) - fixedHeight) / 2;
  placement.cx = fixedWidth;
  placement.cy = fixedHeight;
}

FixedPlacement::FixedPlacement(QWidget* window, LimitsHandler limits, PlacementHandler placement)
    : QObject(window),
      window_(window),
      limits_(std::move(limits)),
      placement_(std::move(placement)),
      canPlace_(!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
  window_->installEventFilter(this);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] {
    watchScreens();
    schedule();
  });
  watchScreens();
  apply();
}

void FixedPlacement::watchScreens() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    connect(screen, &QScreen::geometryChanged, this, &FixedPlacement::schedule,
            Qt::UniqueConnection);
  }
}

bool FixedPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        schedule();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void FixedPlacement::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, &FixedPlacement::apply);
}

void FixedPlacement::apply() {
  scheduled_ = false;
  QWidget* w = window_;
  const Qt::WindowStates state = w->windowState();
  if (state & Qt::WindowMinimized) return;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // Maximising changes neither size nor place: the window stays in the normal state.
    w->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  }

  // Outer sizes less the frame that the window manager draws (none before the first showing).
  const QRect frame = w->frameGeometry();
  const QRect client = w->geometry();
  const int frameWidth = frame.width() - client.width();
  const int frameHeight = frame.height() - client.height();

  // The platform's proposals: the present limits and the screen, outer sizes.
  const QSize screen = w->screen() != nullptr ? w->screen()->geometry().size() : QSize();
  SizeLimits limits;
  limits.maxSize = {screen.width(), screen.height()};
  limits.minTrackSize = {w->minimumWidth() + frameWidth, w->minimumHeight() + frameHeight};
  limits.maxTrackSize = {screen.width(), screen.height()};
  limits_(limits);
  const QSize minClient(limits.minTrackSize.x - frameWidth, limits.minTrackSize.y - frameHeight);
  const QSize maxClient(limits.maxTrackSize.x - frameWidth, limits.maxTrackSize.y - frameHeight);
  if (w->minimumSize() != minClient) w->setMinimumSize(minClient);
  if (w->maximumSize() != maxClient) w->setMaximumSize(maxClient);

  WindowPlacement placement{frame.x(), frame.y(), frame.width(), frame.height(), 0};
  placement_(placement);
  const QSize clientSize(placement.cx - frameWidth, placement.cy - frameHeight);
  if (w->size() != clientSize) w->resize(clientSize);
  if (canPlace_ && w->frameGeometry().topLeft() != QPoint(placement.x, placement.y)) {
    w->move(placement.x, placement.y);  // a top-level move places the frame
  }
}

}  // namespace gbbig::ui
