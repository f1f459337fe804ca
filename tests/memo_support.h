// What a memo box shows, read from its picture.
#pragma once

#include <QImage>
#include <QPalette>
#include <QRect>

#include "ui/memo_box.h"

namespace gbbig::test {

// True when a pixel of the box's text area within rows [top, top + height) differs from the
// box's background: something is drawn there.  The whole height when height is 0.
inline bool ShowsText(gbbig::ui::MemoBox& box, int top = 0, int height = 0) {
  const QImage image = box.viewport()->grab().toImage();
  if (image.size() != box.viewport()->size()) return false;
  const QRgb base = box.palette().color(QPalette::Base).rgb();
  const QRect area = QRect(0, top, image.width(), height > 0 ? height : image.height() - top)
                         .intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (base & 0xFFFFFF)) return true;
  return false;
}

}  // namespace gbbig::test
