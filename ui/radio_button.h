// The radio button of the window, with the checking rule that the handlers rest on:
//  - setting Checked to the value it already has does nothing, and no event follows;
//  - setting it to false unchecks the button and takes it out of the tab order; no event;
//  - setting it to true on an unchecked button checks it and makes it the tab stop, sets every
//    other RadioButton with the same parent to false, then runs onClick; setChecked returns
//    only after onClick has finished;
//  - a click by the user (mouse, Space) only sets Checked to true; a click on the checked
//    button does nothing.
// Arrow keys move the focus among the controls with the same parent without checking anything.
// Qt's exclusive groups and toggled signals are not used: they follow other rules.
#pragma once

#include <QRadioButton>
#include <functional>

class QKeyEvent;

namespace gbbig::ui {

class RadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit RadioButton(const QString& caption, QWidget* parent = nullptr);

  // Hides QAbstractButton::setChecked, which must not be called on a RadioButton.
  void setChecked(bool checked);

  std::function<void()> onClick;  // the OnClick handler; empty: none

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateTabStop();
};

}  // namespace gbbig::ui
