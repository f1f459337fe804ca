// A memo box that keeps bytes and characters: a multi-line text box over a text model
// (ui/memo_model.h, a gbbig::Text of runs of bytes and of characters, ui/char_runs.h) that
// shows its bytes decoded in a view code (GB2312 or Big5, see ui/view_codec.h) and its
// characters as they are, laid out by ui/memo_layout.h, pasting by ui/paste_policy.h.  Showing
// never changes a byte.  No scroll bars, no wrapping: the view follows the caret.  Only what is
// visible is decoded when painted, and caret moves, clicks and painting cost what is shown even
// on a line of many megabytes.
//
// Typed and pasted characters are kept as characters, whichever code has them (or neither);
// Enter stores CR LF, and pasted text gets CR LF for every CR LF, lone CR and lone LF.  Only a
// conversion writes them into codes (ui/memo_convert.h).  Bytes given to the box (setBytes: a
// GB2312 or Big5 file; a paste of clipboard bytes) stay the bytes they are, shown in the view
// code, which a conversion sets to the code it reads.
//
// The wheel scrolls the view as the platform's memo does without scroll bars, the caret left
// where it is: wheelScrollLines() lines a notch; Shift+wheel and a horizontal wheel sideways,
// as far as the longest line in view reaches.  Page Up and Page Down move the caret and the
// view by a page.
//
// Undo and redo (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y; the context menu) in an editable box, with
// the history of ui/memo_model.h (at most 64 MiB besides the text).  A read-only box keeps no
// history.
//
// Where the platform has a selection clipboard (X11's PRIMARY), a selection that the user
// makes with the mouse or the keyboard is offered there, and a middle click in an editable box
// pastes it at the pointer, as the context menu's Paste does (it is no key release).
//
// Capacity: capacity() bytes.  setBytes, setCharacters and paste() beyond it throw
// PlatformError "Text exceeds memo capacity" and leave the box as it was (pasteWhole throws
// too, and leaves the box empty); typing and the paste of Ctrl+V, of a middle click or of the
// context menu beyond it are refused with a beep, the box unchanged.
#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "conversion/text.h"
#include "ui/char_runs.h"
#include "ui/paste_policy.h"
#include "ui/view_codec.h"

class QMenu;

namespace gbbig::ui {

class MemoModel;

class MemoBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit MemoBox(QWidget* parent = nullptr);
  ~MemoBox() override;

  // The byte store.  setBytes replaces the whole text (throws PlatformError "Text exceeds memo
  // capacity" beyond capacity(), leaving the box as it was).  text() is the box's own text:
  // its bytes change with the box.
  const gbbig::Text& text() const;
  void setBytes(std::string bytes);
  void clear();                   // holds no lines afterwards
  static std::size_t capacity();  // 64 MiB

  Code viewCode() const;
  void setViewCode(Code code);  // changes how the bytes show, never the bytes
  // The whole text as characters, kept as typed characters are.  Throws PlatformError beyond
  // the capacity, leaving the box as it was.
  void setCharacters(const QString& text);
  // The text model, for a conversion of the text run by run.
  const MemoModel& model() const;

  void setReadOnly(bool readOnly);
  bool isReadOnly() const;

  // The memo's own commands.
  void selectAll();
  // Selection to the clipboard as Unicode text (line breaks CR LF) and as its exact bytes,
  // type text/plain;charset=GB2312 or ...=Big5 after the view code; a selection that holds
  // characters typed or pasted as text is marked as such (kTypedCharactersType), and has its
  // bytes offered only when the view code has all of its characters.  No selection: nothing.
  void copy();
  // Clipboard at the caret, in place of the selection; nothing in a read-only box.  Preference:
  //  1. bytes with one of our charsets (the view code's first), line breaks made CR LF.  When
  //     no other bytes stay beside them (an empty box, all selected, or only characters
  //     outside the selection) the view code becomes their charset; beside bytes of the other
  //     code the clipboard's characters are kept as characters (a box reads its bytes in one
  //     code);
  //  2. plain text that is not valid UTF-8: its bytes as they are (the view code is left for
  //     the caller to pick);
  //  3. the Unicode text, as typed characters.
  // A copy marked as typed characters is taken as its Unicode text (3): what was typed stays
  // characters from box to box.
  // Throws PlatformError beyond the capacity, leaving the box as it was.
  PasteKind paste();
  // Empties the box and pastes: the whole text becomes the clipboard's, one undo step.  Beyond
  // the capacity it throws as paste() does, the box left empty.
  PasteKind pasteWhole();
  bool undo();  // false when there was nothing to undo (or the box is read-only)
  bool redo();
  void cut();
  void deleteSelection();
  QString shownText() const;  // the whole text as shown, line breaks "\r\n" (for tests)

  // Selection and caret as byte offsets into the text (always at character boundaries).
  std::size_t caretPosition() const;
  std::size_t anchorPosition() const;
  void setSelection(std::size_t anchor, std::size_t caret);

  // True while the box holds bytes that were given (setBytes, a paste of bytes) rather than
  // typed or pasted as characters.
  bool holdsGivenBytes() const;

  // The menu that a right click shows: Undo, Redo, Cut, Copy, Paste, Delete, Select All
  // (read-only: Copy, Select All), then what addToContextMenu adds.  The caller owns it.
  QMenu* createContextMenu();
  // Adds the window's own commands at the end of the box's menu; empty: none.
  std::function<void(QMenu& menu)> addToContextMenu;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 signals:
  // A key was released while the box had the focus, or an input method committed text.
  void keyReleased();
  // The stored bytes changed (typing, paste, setBytes, clear).
  void bytesChanged();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  struct Impl;
  Impl* d_;
};

}  // namespace gbbig::ui
