// A memo box that keeps bytes: a multi-line text box over a byte store (a gbbig::Text) that
// shows its bytes decoded in a view code (GB2312 or Big5).  The bytes it holds are exactly the
// bytes given to it; showing never changes them.  No scroll bars, no wrapping: the view follows
// the caret.
#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <string>

#include "conversion/text.h"

namespace gbbig::ui {

enum class ViewCode { Gb2312, Big5 };

class MemoBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit MemoBox(QWidget* parent = nullptr);
  ~MemoBox() override;

  // The byte store.  setBytes replaces the whole text (throws PlatformError "Text exceeds memo
  // capacity" beyond capacity(), leaving the box as it was).
  const gbbig::Text& text() const;
  void setBytes(std::string bytes);
  void appendLine(std::string_view line);  // the line's bytes and CR LF
  void clear();                            // holds no lines afterwards
  static std::size_t capacity();           // at least 64 MB

  ViewCode viewCode() const;
  void setViewCode(ViewCode code);  // changes how the bytes show, never the bytes

  void setReadOnly(bool readOnly);
  bool isReadOnly() const;

  // The memo's own commands.
  void selectAll();
  void copy();         // selection to the clipboard: Unicode text and exact bytes with charset
  void paste();        // clipboard at the caret (bytes with our charset first, else Unicode)
  void cut();
  void deleteSelection();
  QString shownText() const;  // the whole text as shown (for tests and accessibility)

 signals:
  // A key was released while the box had the focus, or an input method committed text.
  void keyReleased();
  // The stored bytes changed (typing, paste, setBytes, clear, append).
  void bytesChanged();

 private:
  struct Impl;
  Impl* d_;
};

}  // namespace gbbig::ui
