// The bitmap button: a push button with a small picture (its glyph) left of its caption, 4 pixels
// between, the two centred together.  "&" in the caption marks the access key (Alt with the
// letter from anywhere in the window; the letter alone while a button or radio button has the
// focus).  Enter presses the focused button; no button is ever a default button.  The close kind
// has the caption "&Close", the door glyph, and closes its window when pressed.
#pragma once

#include <QPushButton>

class QKeyEvent;

namespace gbbig::ui {

class BitBtn : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { Custom, Close };

  // glyph: an XPM image of two equal square images side by side, the first shown normally, the
  // second while disabled; the colour of its bottom-left pixel is drawn transparent.  Null: none.
  BitBtn(const QString& caption, const char* const* glyph, QWidget* parent = nullptr);
  // A button of the close kind: caption and glyph come with the kind.
  BitBtn(Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  // The access key letter (upper case) marked by "&" in the caption; 0 when there is none.
  QChar accessKey() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setGlyph(const char* const* glyph);
  Kind kind_ = Kind::Custom;
};

// Keyboard rules shared by buttons and radio buttons.  Each returns true when it used the key.
// Arrow keys: focus to the next (Right, Down) or previous (Left, Up) control with the same parent
// in tab order, wrapping, skipping controls that are disabled or take no focus; never checks.
bool MoveFocusAmongSiblings(QWidget* from, QKeyEvent* event);
// A letter without Alt: presses the window's bitmap button with that access key.
bool PressByAccessLetter(QWidget* from, QKeyEvent* event);

}  // namespace gbbig::ui
