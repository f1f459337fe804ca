/*
 * Builds a button's normal and disabled icons from one two-image strip and routes the keys pressed
 * while it has the focus. A key is tried as Enter, then as an arrow, then as an access letter, and
 * goes on to QPushButton when none of these uses it. The two keyboard helpers take a plain widget
 * and keep no state: siblings are gathered and captions parsed afresh for each key, so changes to
 * either take effect at once.
 */
#include "ui/bit_btn.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <vector>

#include "resources/bbclose.xpm"

namespace gbbig::ui {
namespace {

// The two halves of a glyph strip, the bottom-left colour made transparent.
QIcon GlyphIcon(const char* const* xpm, QSize* imageSize) {
  QImage strip = QPixmap(xpm).toImage().convertToFormat(QImage::Format_ARGB32);
  // Read before the loop, which overwrites this very pixel; the match covers alpha as well as
  // colour.
  const QRgb transparent = strip.pixel(0, strip.height() - 1);
  for (int y = 0; y < strip.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x) {
      if (line[x] == transparent) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  // A 32x16 strip gives side 16: the normal image starts at x = 0, the disabled one at x = 16.
  const int side = strip.height();
  *imageSize = QSize(side, side);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(strip.copy(0, 0, side, side)), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(strip.copy(side, 0, side, side)), QIcon::Disabled);
  return icon;
}

QChar AccessKeyOf(const QString& caption) {
  // Stopping one short keeps a trailing "&" from marking anything; "A&&B&c" skips the pair and
  // yields C.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return caption[i + 1].toUpper();
    ++i;  // "&&" is a plain "&"
  }
  return QChar();
}

}  // namespace

BitBtn::BitBtn(const QString& caption, const char* const* glyph, QWidget* parent)
    : QPushButton(caption, parent) {
  setAutoDefault(false);
  setDefault(false);
  setGlyph(glyph);
}

BitBtn::BitBtn(Kind kind, QWidget* parent) : BitBtn(QString(), nullptr, parent) {
  kind_ = kind;
  if (kind == Kind::Close) {
    setText(QStringLiteral("&Close"));
    setGlyph(bbclose_xpm);
    connect(this, &QAbstractButton::clicked, this, [this] { window()->close(); });
  }
}

void BitBtn::setGlyph(const char* const* glyph) {
  if (glyph == nullptr) return;
  QSize size;
  setIcon(GlyphIcon(glyph, &size));
  setIconSize(size);
}

QChar BitBtn::accessKey() const { return AccessKeyOf(text()); }

void BitBtn::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    animateClick();
    return;
  }
  if (MoveFocusAmongSiblings(this, event) || PressByAccessLetter(this, event)) return;
  QPushButton::keyPressEvent(event);
}

bool MoveFocusAmongSiblings(QWidget* from, QKeyEvent* event) {
  // Arrows on the numeric keypad carry KeypadModifier, so that bit alone is let through.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  bool forward;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      forward = true;
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      forward = false;
      break;
    default:
      return false;
  }
  event->accept();
  // The focus chain runs in tab order through the whole window; keep the siblings.
  std::vector<QWidget*> siblings;
  QWidget* parent = from->parentWidget();
  QWidget* w = from;
  do {
    if (w->parentWidget() == parent) siblings.push_back(w);
    w = w->nextInFocusChain();
  } while (w != from && w != nullptr);
  const std::size_t n = siblings.size();
  for (std::size_t step = 1; step < n; ++step) {
    // Index 0 is the starting widget itself; with n = 4, forward tries 1, 2, 3 and backward 3, 2,
    // 1.
    QWidget* next = siblings[forward ? step : n - step];
    if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      break;
    }
  }
  // The arrow counts as used even when no sibling could take the focus.
  return true;
}

bool PressByAccessLetter(QWidget* from, QKeyEvent* event) {
  const auto modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (modifiers != Qt::NoModifier || event->key() < Qt::Key_A || event->key() > Qt::Key_Z) {
    return false;
  }
  const QChar letter(u'A' + (event->key() - Qt::Key_A));
  // With duplicate letters the first enabled, visible button found wins.
  for (BitBtn* button : from->window()->findChildren<BitBtn*>()) {
    if (button->accessKey() == letter && button->isEnabled() && button->isVisible()) {
      event->accept();
      button->setFocus(Qt::ShortcutFocusReason);
      button->animateClick();
      return true;
    }
  }
  return false;
}

}  // namespace gbbig::ui
