/*
 * Radio button that handles exclusion among its direct siblings itself, and calls onClick after
 * the others are cleared.
 */
#include "ui/radio_button.h"

#include <QKeyEvent>

#include "ui/bit_btn.h"

namespace gbbig::ui {

RadioButton::RadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  // Exclusion is done in setChecked instead.
  setAutoExclusive(false);
  updateTabStop();
}

void RadioButton::setChecked(bool checked) {
  // Without this, setting the same state again would repeat onClick.
  if (checked == isChecked()) return;
  QRadioButton::setChecked(checked);
  updateTabStop();
  if (!checked) return;
  if (QWidget* parent = parentWidget()) {
    for (RadioButton* sibling : parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly)) {
      // The nested call returns before the loop and onClick, so just the newly checked button
      // reports.
      if (sibling != this) sibling->setChecked(false);
    }
  }
  if (onClick) onClick();
}

// Called by QAbstractButton for a completed click (mouse or Space).
void RadioButton::nextCheckState() { setChecked(true); }

void RadioButton::keyPressEvent(QKeyEvent* event) {
  if (MoveFocusAmongSiblings(this, event) || PressByAccessLetter(this, event)) return;
  QRadioButton::keyPressEvent(event);
}

void RadioButton::updateTabStop() {
  // Tab stops at a checked button; unchecked ones take focus by click.
  setFocusPolicy(isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace gbbig::ui
