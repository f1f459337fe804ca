// The window's fixed size and fixed place.  The two handlers are pure functions of the fixed
// outer size and the primary screen's full size; FixedPlacement is the glue that applies them to
// a real top-level window, frame and title bar included, whenever its size, place or state
// changes, and again when the screen's size changes.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <functional>

class QWidget;

namespace gbbig::ui {

struct LimitPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The size-limits record: the platform's proposals, outer sizes in pixels.
struct SizeLimits {
  LimitPoint reserved;
  LimitPoint maxSize;
  LimitPoint maxPosition;
  LimitPoint minTrackSize;
  LimitPoint maxTrackSize;
};

// The placement about to be applied: the outer top-left corner and the outer size.
struct WindowPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  std::uint32_t flags = 0;
};

// Both tracking sizes := the fixed size; the maximised size and place stay as proposed.
void FormGetMinMaxInfo(SizeLimits& limits, std::int32_t fixedWidth, std::int32_t fixedHeight);
// The fixed size, centred on the screen (signed division truncating toward zero), then moved
// as little as needed into the screen's available area (the part that panels leave free, in
// the same coordinates): whole where it fits; on an area too small for it (a small or scaled
// screen) with its top-left corner at the area's, so that the title bar never lies above or
// left of the area and can always be reached.  Flags untouched.
void FormWindowPosChanging(WindowPlacement& placement, QSize screen, QRect available,
                           std::int32_t fixedWidth, std::int32_t fixedHeight);

// Applies a window's two placement handlers to its real top-level window, frame and title bar
// included: at the first showing, after any move, resize or maximise, and when the primary
// screen's place or size changes or another screen becomes primary.  The limits handler bounds
// the outer size; the placement handler gives the outer rectangle, in coordinates whose (0,0)
// is the primary screen's top-left corner (on a desktop of several screens the primary one need
// not start at the desktop's (0,0)).  Where the windowing system does not let a client place
// its window (Wayland) only the size is kept.  After a move or resize of its own it asks for
// the place once more a little later, once no mouse button is held (on X11, where a window
// manager may drop a move that comes during its own drag).
class FixedPlacement : public QObject {
  Q_OBJECT

 public:
  using LimitsHandler = std::function<void(SizeLimits&)>;
  using PlacementHandler = std::function<void(WindowPlacement&)>;
  FixedPlacement(QWidget* window, LimitsHandler limits, PlacementHandler placement);

  // Applies the fixed size and place now.
  void apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kSettleDelayMs = 150;
  static QPoint PrimaryOrigin();
  void schedule();
  void settle();
  void watchScreens();

  QWidget* window_;
  QTimer settle_;
  QPoint target_;  // the frame's place that the last apply() asked for
  LimitsHandler limits_;
  PlacementHandler placement_;
  bool scheduled_ = false;
  bool canPlace_ = true;
};

}  // namespace gbbig::ui
