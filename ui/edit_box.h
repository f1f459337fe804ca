// The single-line edit box: selects its whole text when it gets the focus other than by a mouse
// click (so typing replaces it); Enter presses nothing.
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
};

}  // namespace gbbig::ui
