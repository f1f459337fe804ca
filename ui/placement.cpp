#include "ui/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#ifdef GBBIG_HAVE_XCB
#include <xcb/xcb.h>
#include <QGuiApplication>
#endif

namespace gbbig::ui {
namespace {

#ifdef GBBIG_HAVE_XCB
xcb_connection_t* X11Connection() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}
#endif

// True when the X server reports a mouse button held down (only on X11).
bool PointerButtonHeld(const QWindow& window) {
#ifdef GBBIG_HAVE_XCB
  if (xcb_connection_t* connection = X11Connection()) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, static_cast<xcb_window_t>(window.winId())),
        nullptr);
    const bool held =
        reply != nullptr &&
        (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    std::free(reply);
    return held;
  }
#endif
  (void)window;
  return false;
}

// Asks the X window manager once more to put the window's client area at client (root
// coordinates), whatever Qt believes the place to be.  Qt's own calls either skip a place it
// already believes in (QWindow::setPosition) or switch the window to frame-inclusive
// positioning (QWindow::setFramePosition), which changes its window gravity: a window manager
// that frames the window anew then keeps the frame's place but not the client's, and the fixed
// size is lost.  A request of our own leaves Qt's state alone.
void RequestClientPosition(const QWindow& window, QPoint client) {
#ifdef GBBIG_HAVE_XCB
  if (xcb_connection_t* connection = X11Connection()) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(client.x()),
                                    static_cast<std::uint32_t>(client.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
  }
#endif
  (void)window;
  (void)client;
}

}  // namespace

void FormGetMinMaxInfo(SizeLimits& limits, std::int32_t fixedWidth, std::int32_t fixedHeight) {
  limits.minTrackSize = {fixedWidth, fixedHeight};
  limits.maxTrackSize = {fixedWidth, fixedHeight};
}

void FormWindowPosChanging(WindowPlacement& placement, QSize screen, QRect available,
                           std::int32_t fixedWidth, std::int32_t fixedHeight) {
  // Into [low, high - size] where it fits; at low where it does not.
  const auto inside = [](std::int32_t at, std::int32_t size, std::int32_t low, std::int32_t high) {
    return std::max(low, std::min(at, high - size));
  };
  placement.x = (static_cast<std::int32_t>(screen.width()) - fixedWidth) / 2;
  placement.y = (static_cast<std::int32_t>(screen.height()) - fixedHeight) / 2;
  if (!available.isEmpty()) {
    placement.x = inside(placement.x, fixedWidth, available.left(), available.right() + 1);
    placement.y = inside(placement.y, fixedHeight, available.top(), available.bottom() + 1);
  }
  placement.cx = fixedWidth;
  placement.cy = fixedHeight;
}

FixedPlacement::FixedPlacement(QWidget* window, LimitsHandler limits, PlacementHandler placement)
    : QObject(window),
      window_(window),
      limits_(std::move(limits)),
      placement_(std::move(placement)),
      canPlace_(!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleDelayMs);
  connect(&settle_, &QTimer::timeout, this, &FixedPlacement::settle);
  window_->installEventFilter(this);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] {
    watchScreens();
    schedule();
  });
  watchScreens();
  apply();
}

QPoint FixedPlacement::PrimaryOrigin() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? primary->geometry().topLeft() : QPoint();
}

void FixedPlacement::watchScreens() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    connect(screen, &QScreen::geometryChanged, this, &FixedPlacement::schedule,
            Qt::UniqueConnection);
    connect(screen, &QScreen::availableGeometryChanged, this, &FixedPlacement::schedule,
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
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QSize screen = primary != nullptr ? primary->geometry().size() : QSize();
  SizeLimits limits;
  limits.maxSize = {screen.width(), screen.height()};
  limits.minTrackSize = {w->minimumWidth() + frameWidth, w->minimumHeight() + frameHeight};
  limits.maxTrackSize = {screen.width(), screen.height()};
  limits_(limits);
  const QSize minClient(limits.minTrackSize.x - frameWidth, limits.minTrackSize.y - frameHeight);
  const QSize maxClient(limits.maxTrackSize.x - frameWidth, limits.maxTrackSize.y - frameHeight);
  if (w->minimumSize() != minClient) w->setMinimumSize(minClient);
  if (w->maximumSize() != maxClient) w->setMaximumSize(maxClient);

  // The platform's (0,0) is the primary screen's top-left corner.
  const QPoint origin = PrimaryOrigin();
  WindowPlacement placement{frame.x() - origin.x(), frame.y() - origin.y(), frame.width(),
                            frame.height(), 0};
  placement_(placement);
  const QSize clientSize(placement.cx - frameWidth, placement.cy - frameHeight);
  target_ = origin + QPoint(placement.x, placement.y);
  bool changed = false;
  if (w->size() != clientSize) {
    w->resize(clientSize);
    changed = true;
  }
  if (canPlace_ && w->frameGeometry().topLeft() != target_) {
    w->move(target_);  // a top-level move places the frame
    changed = true;
  }
  // A window manager can drop a move that comes during a drag of its own (xfwm4), and Qt then
  // reports the place asked for, not the real one: ask for the place once more a little later,
  // once no mouse button is held.
  if (changed && canPlace_) settle_.start();
}

void FixedPlacement::settle() {
  QWindow* handle = window_->windowHandle();
  if (handle == nullptr || !window_->isVisible() ||
      (window_->windowState() & Qt::WindowMinimized)) {
    return;
  }
  // While a button is held the window manager's drag goes on, and it would drop this move too.
  if (PointerButtonHeld(*handle)) {
    settle_.start();
    return;
  }
  const QPoint margins = window_->geometry().topLeft() - window_->frameGeometry().topLeft();
  RequestClientPosition(*handle, target_ + margins);
}

}  // namespace gbbig::ui
