// The single-line edit box: selects its whole text when it gets the focus other than by a mouse
// click (so typing replaces it); Enter presses nothing.  A dragged file is left to the window
// (which loads it as the source); dragged text drops into the box as usual.
#pragma once

#include <QLineEdit>

namespace gbbig::ui {

class EditBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit EditBox(const QString& text, QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace gbbig::ui
