#include "ui/edit_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/source_file.h"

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

// An ignored drag goes on to the parents, up to the window.
void EditBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) return event->ignore();
  QLineEdit::dragEnterEvent(event);
}

void EditBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) return event->ignore();
  QLineEdit::dragMoveEvent(event);
}

void EditBox::dropEvent(QDropEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) return event->ignore();
  QLineEdit::dropEvent(event);
}

}  // namespace gbbig::ui
