#include "ui/edit_box.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace gbbig::ui {

EditBox::EditBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void EditBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:         // back from its own context menu
    case Qt::ActiveWindowFocusReason:  // the window became active again
      break;
    default:
      selectAll();
  }
}

void EditBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // presses no button
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace gbbig::ui
