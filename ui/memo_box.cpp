/*
 * Shows and edits a text held as bytes: a MemoModel keeps the bytes, caret, selection and history,
 * a MemoLayout turns byte positions into pixels, and Impl joins them with the state of the view.
 * Keys, input methods and the mouse are turned into calls on the model; after a change edited() or
 * replacedAll() brings the caret into view, repaints and emits bytesChanged. The model's change
 * listener makes the layout forget what it measured from the changed byte on, so the two stay in
 * step. Refusals for the capacity throw from the public methods but only beep when the user caused
 * them.
 */
#include "ui/memo_box.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "system/errors.h"
#include "ui/memo_layout.h"
#include "ui/memo_model.h"
#include "ui/paste_policy.h"

namespace gbbig::ui {
namespace {

// Pixels left free at the left and top of the viewport. Painting adds them, posAt takes them off
// again; both must use the same values or clicks land beside the drawn text.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
// Input methods see the caret's line up to this many bytes either side of the caret.
constexpr std::size_t kImReach = 1024;

// For the calls the program makes, such as setBytes and paste. The keyboard, the menu and the
// input methods go through typed and pasteQuietly, which beep instead.
[[noreturn]] void ThrowCapacity() { throw gbbig::PlatformError(std::string(kMemoCapacityError)); }

// ---- the key table

enum class KeyAction {
  // The key is not the box's own: event leaves it free to be a shortcut, and keyPressEvent ignores
  // it so that the parent gets it.
  None,
  CharNext,
  CharPrev,
  WordNext,
  WordPrev,
  LineDown,
  LineUp,
  LineStart,
  LineEnd,
  DocStart,
  DocEnd,
  PageDown,
  PageUp,
  SelectAll,
  Copy,
  Cut,
  Paste,
  Undo,
  Redo,
  Delete,
  Backspace,
  NewLine,
  Type,
};

struct KeyBinding {
  QKeySequence::StandardKey key;
  KeyAction action;
  // True extends the selection from its anchor, false drops it. Only the caret moves read it, so
  // rows such as Copy or SelectAll leave it false.
  bool select;
};

// Searched from the top, the first match winning. Each movement stands here twice, plain and
// selecting, with the same action, so keyPressEvent needs one case for both.
constexpr KeyBinding kBindings[] = {
    {QKeySequence::MoveToNextChar, KeyAction::CharNext, false},
    {QKeySequence::MoveToPreviousChar, KeyAction::CharPrev, false},
    {QKeySequence::MoveToNextWord, KeyAction::WordNext, false},
    {QKeySequence::MoveToPreviousWord, KeyAction::WordPrev, false},
    {QKeySequence::MoveToNextLine, KeyAction::LineDown, false},
    {QKeySequence::MoveToPreviousLine, KeyAction::LineUp, false},
    {QKeySequence::MoveToStartOfLine, KeyAction::LineStart, false},
    {QKeySequence::MoveToEndOfLine, KeyAction::LineEnd, false},
    {QKeySequence::MoveToStartOfDocument, KeyAction::DocStart, false},
    {QKeySequence::MoveToEndOfDocument, KeyAction::DocEnd, false},
    {QKeySequence::MoveToNextPage, KeyAction::PageDown, false},
    {QKeySequence::MoveToPreviousPage, KeyAction::PageUp, false},
    {QKeySequence::SelectNextChar, KeyAction::CharNext, true},
    {QKeySequence::SelectPreviousChar, KeyAction::CharPrev, true},
    {QKeySequence::SelectNextWord, KeyAction::WordNext, true},
    {QKeySequence::SelectPreviousWord, KeyAction::WordPrev, true},
    {QKeySequence::SelectNextLine, KeyAction::LineDown, true},
    {QKeySequence::SelectPreviousLine, KeyAction::LineUp, true},
    {QKeySequence::SelectStartOfLine, KeyAction::LineStart, true},
    {QKeySequence::SelectEndOfLine, KeyAction::LineEnd, true},
    {QKeySequence::SelectStartOfDocument, KeyAction::DocStart, true},
    {QKeySequence::SelectEndOfDocument, KeyAction::DocEnd, true},
    {QKeySequence::SelectNextPage, KeyAction::PageDown, true},
    {QKeySequence::SelectPreviousPage, KeyAction::PageUp, true},
    {QKeySequence::SelectAll, KeyAction::SelectAll, false},
    {QKeySequence::Copy, KeyAction::Copy, false},
    {QKeySequence::Cut, KeyAction::Cut, false},
    {QKeySequence::Paste, KeyAction::Paste, false},
    {QKeySequence::Undo, KeyAction::Undo, false},
    {QKeySequence::Redo, KeyAction::Redo, false},
    {QKeySequence::Delete, KeyAction::Delete, false},
    {QKeySequence::InsertParagraphSeparator, KeyAction::NewLine, false},
    {QKeySequence::InsertLineSeparator, KeyAction::NewLine, false},
};

// Undo and redo by the keys of every desktop: Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y.
const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
const QKeySequence kRedoKey2(Qt::CTRL | Qt::Key_Y);

// Decides in a fixed order: the undo and redo keys, the platform's standard keys, Backspace, then
// typed text. Both event and keyPressEvent ask here, so the keys withheld from shortcuts are the
// same ones that the box then handles.
std::pair<KeyAction, bool> ActionOf(const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  // The keypad and keyboard-group flags are masked out, since QKeySequence compares modifiers
  // exactly and Ctrl+Z with such a flag set would not equal kUndoKey.
  const QKeySequence pressed(e->keyCombination().key() |
                             (mods & ~Qt::KeypadModifier & ~Qt::GroupSwitchModifier));
  if (pressed == kUndoKey) return {KeyAction::Undo, false};
  if (pressed == kRedoKey || pressed == kRedoKey2) return {KeyAction::Redo, false};
  for (const KeyBinding& b : kBindings)
    if (e->matches(b.key)) return {b.action, b.select};
  // Shift+Backspace erases too. This must be tested before the text below, because a control
  // character as the key's text is not printable and the key would end as None.
  if (e->key() == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
    return {KeyAction::Backspace, false};
  const QString text = e->text();
  if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // One control character makes the whole key not typed text: Escape, with the text 0x1B, falls
    // through to None. The halves of a surrogate pair pass, so characters beyond 0xFFFF can be
    // typed.
    const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) {
      return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control;
    });
    if (printable) return {KeyAction::Type, false};
  }
  return {KeyAction::None, false};
}

// A selection as the clipboards get it: its Unicode text (line breaks CR LF), and its exact
// bytes under the charset type of the view code, decoded only when asked for.  A selection
// that holds characters typed or pasted as text is marked so that our boxes paste it as
// characters; its bytes are offered only when the view code has every one of its characters
// (then written in it, also only when asked for).
class SelectionData : public QMimeData {
 public:
  SelectionData(std::string bytes, CharRuns runs, Code code)
      : bytes_(std::move(bytes)), runs_(std::move(runs)), code_(code) {}
  // For a selection with typed characters this already runs the conversion in inCode, because the
  // charset type may be listed only if the conversion succeeds.
  QStringList formats() const override {
    QStringList types{QStringLiteral("text/plain")};
    if (inCode() != nullptr) types << CharsetMimeType(code_);
    if (!runs_.empty()) types << QLatin1String(kTypedCharactersType);
    return types;
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type == u"text/plain") return UnicodeText(code_, bytes_, runs_);
    if (type.compare(CharsetMimeType(code_), Qt::CaseInsensitive) == 0) {
      const std::string* b = inCode();
      return b == nullptr ? QVariant() : QByteArray(b->data(), static_cast<qsizetype>(b->size()));
    }
    // The marker has no content; its presence among the formats is the message.
    if (!runs_.empty() && type == QLatin1String(kTypedCharactersType)) return QByteArray();
    return {};
  }

 private:
  // The selection's bytes in the view code; null when the code lacks one of its characters.
  const std::string* inCode() const {
    // Without typed characters the bytes are given out as they were copied, with no conversion
    // that could alter them.
    if (runs_.empty()) return &bytes_;
    // The conversion runs at most once, and a failure is remembered as well as a success, so
    // repeated requests from a clipboard cost nothing more.
    if (!encoded_) {
      encoded_ = true;
      fits_ = BytesInCode(code_, bytes_, runs_, inCode_);
      if (!fits_) inCode_ = std::string();
    }
    return fits_ ? &inCode_ : nullptr;
  }

  std::string bytes_;
  CharRuns runs_;
  Code code_;
  // Mutable because the conversion is put off until formats or retrieveData, both const, first
  // need it.
  mutable std::string inCode_;
  mutable bool encoded_ = false;
  mutable bool fits_ = false;
};

// The selection of a model for the clipboards.
SelectionData* SelectionOf(const MemoModel& m) {
  // The range is half open: a is the first selected byte, b the one after the last. The new object
  // holds copies, so later edits do not change what was copied, and QClipboard::setMimeData takes
  // ownership of it.
  const auto [a, b] = m.selection();
  return new SelectionData(m.bytes().substr(a, b - a), m.charRuns().slice(a, b), m.code());
}

}  // namespace

// The view of the model: scrolling, the caret's blink, the text being composed, the drag.
struct MemoBox::Impl {
  // The listener keeps this pointer and the layout is built on the model, so an Impl must stay at
  // its address, and model must be declared before layout.
  explicit Impl(MemoBox* box) : q(box), layout(model) {
    model.setChangeListener([this](std::size_t from) { layout.forgetFrom(from); });
    layout.setFont(box->font());
  }

  MemoBox* q;
  MemoModel model;
  MemoLayout layout;
  bool readOnly = false;
  // The x that moves up and down aim at, in pixels from the line's start; negative means none, and
  // the next such move takes the caret's own x.
  qreal desiredX = -1;
  // How many pixels of the lines are scrolled out at the left; kept at zero or more.
  int hOffset = 0;
  // Text an input method is still composing. It is drawn at the caret but is not in the model, so
  // it has no byte positions and no undo step until it is committed.
  QString preedit;
  QBasicTimer blink;
  bool caretShown = true;
  bool dragging = false;
  QPoint wheelRest;  // the part of the wheel's turns not yet scrolled, in eighths of a degree

  qreal caretX() const { return layout.xAt(model.lineOf(model.caret()), model.caret()); }
  // The vertical scroll bar counts lines, not pixels, so its value is the index of the top line.
  std::size_t firstLine() const {
    return static_cast<std::size_t>(std::max(0, q->verticalScrollBar()->value()));
  }
  // Counts whole lines only, but at least one: a height of 111 with lines of 20 gives (111 - 1) /
  // 20 = 5, the half line at the bottom left out.
  std::size_t visibleLines() const {
    return static_cast<std::size_t>(
        std::max(1, (q->viewport()->height() - kMarginY) / layout.lineHeight()));
  }
  std::size_t posAt(QPoint pt) const {
    // Floor rather than integer division, so that points above the view give negative rows: y = -4
    // with lines of 20 gives -5 / 20, floored to -1. A drag above the box thus reaches the line
    // before the top one.
    const int row = static_cast<int>(std::floor(double(pt.y() - kMarginY) / layout.lineHeight()));
    const long long target = static_cast<long long>(firstLine()) + row;
    const std::size_t l = static_cast<std::size_t>(
        std::clamp<long long>(target, 0, static_cast<long long>(model.lineCount()) - 1));
    return layout.posAtX(l, pt.x() - kMarginX + hOffset);
  }
  ShownLine aroundCaret(std::size_t& from) const { return model.aroundCaret(kImReach, from); }

  void updateRange() {
    const std::size_t vis = visibleLines();
    const std::size_t count = model.lineCount();
    // The last line may rise only to the bottom of the view: 100 lines with 30 visible give a
    // maximum of 70. The range of a scroll bar is an int, hence the cap.
    const int max = count > vis ? static_cast<int>(std::min<std::size_t>(count - vis, INT_MAX)) : 0;
    q->verticalScrollBar()->setRange(0, max);
    q->verticalScrollBar()->setPageStep(static_cast<int>(vis));
  }
  void ensureCaretVisible() {
    // The range comes first, because setValue clamps to it: after an edit that added lines, the
    // old range could stop short of the caret.
    updateRange();
    const std::size_t l = model.lineOf(model.caret());
    const std::size_t first = firstLine();
    const std::size_t vis = visibleLines();
    if (l < first)
      q->verticalScrollBar()->setValue(static_cast<int>(l));
    else if (l >= first + vis)
      q->verticalScrollBar()->setValue(static_cast<int>(l - vis + 1));
    const int usable = std::max(1, q->viewport()->width() - 2 * kMarginX);
    qreal x = caretX();
    // The composed text is counted in, so that its end, where the caret is drawn, stays in view
    // while composing.
    for (QChar c : preedit) x += layout.advance(c);
    const int cx = static_cast<int>(std::ceil(x));
    if (cx < hOffset)
      hOffset = std::max(0, cx - usable / 3);
    else if (cx > hOffset + usable - 1)
      hOffset = cx - usable * 2 / 3;
    q->viewport()->update();
  }
  // Scrolls the view sideways by dx pixels, the caret left where it is: not left of the line
  // starts, and to the right only as far as the longest line in view reaches (found by walking
  // the lines no further than the view's new right edge).
  void scrollSideways(int dx) {
    const int usable = std::max(1, q->viewport()->width() - 2 * kMarginX);
    int offset = std::max(0, hOffset + dx);
    if (dx > 0) {
      qreal reach = 0;
      const std::size_t end = std::min(model.lineCount(), firstLine() + visibleLines());
      for (std::size_t l = firstLine(); l < end; ++l)
        reach = std::max(reach, layout.xAt(l, layout.posAtX(l, offset + usable)));
      const int limit = static_cast<int>(std::ceil(reach)) + 1 - usable;  // the caret's pixel
      // With usable = 300 and a longest line of 450 the limit is 151, so a step of 200 from 0
      // stops there. If hOffset is already beyond the limit, as after scrolling to shorter lines,
      // the max keeps a turn to the right from moving the view left.
      offset = std::max(hOffset, std::min(offset, limit));
    }
    if (offset == hOffset) return;
    hOffset = offset;
    q->viewport()->update();
  }
  void caretMoved() {
    caretShown = true;
    // Restarting the timer keeps the caret lit for a full half period after each move. It is
    // active only with focus, so this must not start it elsewhere.
    if (blink.isActive()) blink.start(std::max(1, QApplication::cursorFlashTime() / 2), q);
    ensureCaretVisible();
    if (q->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  void moveTo(std::size_t pos, bool select) {
    model.moveCaret(pos, select);
    caretMoved();
  }
  // After the model's bytes changed: the caret where the edit left it.
  void edited() {
    desiredX = -1;
    caretMoved();
    emit q->bytesChanged();
  }
  // After the whole text was replaced: the view at its start.
  void replacedAll() {
    hOffset = 0;
    desiredX = -1;
    updateRange();
    q->verticalScrollBar()->setValue(0);
    caretMoved();
    emit q->bytesChanged();
  }

  // A paste from the clipboard (of the mode), into the selection or, whole, in place of the
  // whole text; *refused tells a refusal for the capacity.
  PasteKind pasteFrom(QClipboard::Mode mode, bool whole, bool* refused) {
    *refused = false;
    if (readOnly) return PasteKind::Nothing;
    const QMimeData* md = QGuiApplication::clipboard()->mimeData(mode);
    const PasteContent content = ReadPaste(md, model.code(), MemoModel::kCapacity);
    // Passed as a function, so the clipboard's text need not be decoded unless the model asks for
    // it. It refers to locals here and is valid only during the call.
    const auto chars = [&] { return CharactersOfPaste(*md, content); };
    const std::uint64_t before = model.revision();
    const PasteKind kind =
        whole ? model.pasteWhole(content, chars, refused) : model.paste(content, chars, refused);
    // The revision, not the returned kind, tells whether anything changed; an unchanged text emits
    // no bytesChanged.
    if (model.revision() != before) edited();
    return kind;
  }

  // The selection, as the user made it, offered as the platform's selection clipboard.
  void offerSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a selection the platform's selection clipboard keeps what it had, which may come
    // from another program.
    if (!clipboard->supportsSelection() || !model.hasSelection()) return;
    clipboard->setMimeData(SelectionOf(model), QClipboard::Selection);
  }

  // The editing commands as the keyboard and the context menu run them: a refusal beeps.
  void typed(const QString& s) {
    if (readOnly) return;
    if (model.insertCharacters(s, true))
      edited();
    else
      QApplication::beep();
  }
  void pasteQuietly(QClipboard::Mode mode = QClipboard::Clipboard) {
    bool refused = false;
    pasteFrom(mode, false, &refused);
    if (refused) QApplication::beep();
  }
  void erase(bool forward) {
    if (readOnly) return;
    // A selection is erased alone; only without one does a single unit go, after the caret if
    // forward, else before it. If neither erases anything, no change is reported.
    if (model.eraseSelection() || model.eraseUnit(forward)) edited();
  }
};

// ---- MemoBox

MemoBox::MemoBox(QWidget* parent) : QAbstractScrollArea(parent), d_(new Impl(this)) {
  // Both bars stay hidden, yet the vertical one is in use: its range and value hold the view's top
  // line. Sideways scrolling is kept in hOffset instead.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  d_->updateRange();
}

MemoBox::~MemoBox() { delete d_; }

const gbbig::Text& MemoBox::text() const { return d_->model.text(); }

// Works on a read-only box too, since readOnly holds back the user and not the program. On a
// refusal it throws before the view is touched or bytesChanged is emitted.
void MemoBox::setBytes(std::string bytes) {
  if (!d_->model.setBytes(std::move(bytes))) ThrowCapacity();
  d_->replacedAll();
}

void MemoBox::clear() {
  d_->model.clear();
  d_->replacedAll();
}

std::size_t MemoBox::capacity() { return MemoModel::kCapacity; }

Code MemoBox::viewCode() const { return d_->model.code(); }

// Changes only how the bytes are read, so bytesChanged is not emitted. The aimed x is dropped
// because the same bytes may now have other widths.
void MemoBox::setViewCode(Code code) {
  if (d_->model.code() == code) return;
  d_->model.setCode(code);
  d_->desiredX = -1;
  d_->caretMoved();
}

void MemoBox::setCharacters(const QString& text) {
  if (!d_->model.setCharacters(text)) ThrowCapacity();
  d_->replacedAll();
}

const MemoModel& MemoBox::model() const { return d_->model; }

void MemoBox::setReadOnly(bool readOnly) {
  d_->readOnly = readOnly;
  // A read-only box records no history, and undo and redo refuse there as well. Text still being
  // composed is dropped below, as it could no longer be committed.
  d_->model.setHistoryEnabled(!readOnly);
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  d_->preedit.clear();
  viewport()->update();
}

bool MemoBox::isReadOnly() const { return d_->readOnly; }

void MemoBox::selectAll() {
  d_->model.selectAll();
  viewport()->update();  // the view stays where it is
}

void MemoBox::copy() {
  // An empty selection must leave the clipboard as it is rather than empty it.
  if (!d_->model.hasSelection()) return;
  QGuiApplication::clipboard()->setMimeData(SelectionOf(d_->model));
}

PasteKind MemoBox::paste() {
  bool refused = false;
  const PasteKind kind = d_->pasteFrom(QClipboard::Clipboard, false, &refused);
  if (refused) ThrowCapacity();
  return kind;
}

// Replaces the whole text in place of the selection. The kind matters to the caller: for RawBytes,
// TForm1::SisClipClick goes on to choose a view code. A read-only box returns Nothing.
PasteKind MemoBox::pasteWhole() {
  bool refused = false;
  const PasteKind kind = d_->pasteFrom(QClipboard::Clipboard, true, &refused);
  if (refused) ThrowCapacity();
  return kind;
}

bool MemoBox::undo() {
  if (d_->readOnly || !d_->model.undo()) return false;
  d_->edited();
  return true;
}

bool MemoBox::redo() {
  if (d_->readOnly || !d_->model.redo()) return false;
  d_->edited();
  return true;
}

void MemoBox::cut() {
  if (d_->readOnly || !d_->model.hasSelection()) return;
  // Copying must come first, while the selected bytes are still in the model.
  copy();
  if (d_->model.eraseSelection()) d_->edited();
}

void MemoBox::deleteSelection() {
  if (!d_->readOnly && d_->model.eraseSelection()) d_->edited();
}

// Decodes the whole text anew on each call, so it is costly for a large one.
QString MemoBox::shownText() const { return d_->model.shownRange(0, d_->model.size()); }

std::size_t MemoBox::caretPosition() const { return d_->model.caret(); }
std::size_t MemoBox::anchorPosition() const { return d_->model.anchor(); }

void MemoBox::setSelection(std::size_t anchor, std::size_t caret) {
  d_->model.select(anchor, caret);
  d_->desiredX = -1;
  d_->caretMoved();
}

bool MemoBox::holdsGivenBytes() const { return d_->model.given(); }

// The menu is a child of the box and is not shown here. A caller must delete it or, like
// contextMenuEvent, let it delete itself on closing; otherwise each one lives as long as the box.
QMenu* MemoBox::createContextMenu() {
  auto* menu = new QMenu(this);
  const bool sel = d_->model.hasSelection();
  const bool editable = !d_->readOnly;
  const bool canPaste = CanPaste(QGuiApplication::clipboard()->mimeData());
  auto add = [&](const char* name, const QString& caption, const QKeySequence& key, bool enabled,
                 auto run) {
    const QString shortcut = key.toString(QKeySequence::NativeText);
    // The key is only caption text after a tab, which Qt shows in the shortcut column. The action
    // gets no shortcut of its own, so the keys stay with keyPressEvent.
    QAction* action = menu->addAction(shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, run);
  };
  if (editable) {
    add("undo", tr("&Undo"), kUndoKey, d_->model.canUndo(), [this] { undo(); });
    add("redo", tr("&Redo"), kRedoKey, d_->model.canRedo(), [this] { redo(); });
    menu->addSeparator();
    add("cut", tr("Cu&t"), QKeySequence::Cut, sel, [this] { cut(); });
  }
  add("copy", tr("&Copy"), QKeySequence::Copy, sel, [this] { copy(); });
  if (editable) {
    add("paste", tr("&Paste"), QKeySequence::Paste, canPaste, [this] { d_->pasteQuietly(); });
    add("delete", tr("&Delete"), QKeySequence::Delete, sel, [this] { deleteSelection(); });
  }
  menu->addSeparator();
  add("selectAll", tr("Select &All"), QKeySequence::SelectAll, d_->model.size() > 0, [this] {
    selectAll();
    d_->offerSelection();
  });
  if (addToContextMenu) {
    menu->addSeparator();
    addToContextMenu(*menu);
  }
  return menu;
}

QVariant MemoBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  const MemoModel& m = d_->model;
  switch (query) {
    case Qt::ImEnabled:
      return !d_->readOnly;
    case Qt::ImCursorRectangle: {
      const int row = static_cast<int>(m.lineOf(m.caret())) - static_cast<int>(d_->firstLine());
      const int x = kMarginX - d_->hOffset + static_cast<int>(d_->caretX());
      const int lh = d_->layout.lineHeight();
      const QRect r(x, kMarginY + row * lh, 1, lh);
      // Qt expects this rectangle in the widget's coordinates, while the painting is in the
      // viewport's, which the frame shifts.
      return r.translated(viewport()->geometry().topLeft());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition: {
      std::size_t from = 0;
      // Input methods count UTF-16 units within the excerpt around the caret, the model counts
      // bytes. The queries for cursor, anchor and surrounding text take the same excerpt, so that
      // their numbers fit together.
      const ShownLine s = d_->aroundCaret(from);
      return static_cast<int>(s.indexOf(m.caret() - from));
    }
    case Qt::ImAnchorPosition: {
      std::size_t from = 0;
      const ShownLine s = d_->aroundCaret(from);
      // An anchor outside the excerpt cannot be expressed in it and is given as the caret's place,
      // which reads as no selection.
      const bool near = m.anchor() >= from && m.anchor() <= from + s.length;
      return static_cast<int>(s.indexOf((near ? m.anchor() : m.caret()) - from));
    }
    case Qt::ImSurroundingText: {
      std::size_t from = 0;
      return d_->aroundCaret(from).chars;
    }
    case Qt::ImCurrentSelection: {
      const auto [a, b] = m.selection();
      // Above 1,048,576 bytes the selection is reported as empty, which spares decoding it for a
      // query that input methods may repeat often.
      return b - a <= (1u << 20) ? m.shownRange(a, b) : QString();
    }
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

bool MemoBox::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Accepting the override makes Qt send the key as a key press. Read-only boxes claim their
    // keys as well, as ActionOf does not look at readOnly. Letters with Alt held are not typed
    // text, so Shift+Alt+G can remain a shortcut.
    if (ActionOf(ke).first != KeyAction::None) {
      ke->accept();  // the box's own keys, plain letters included, are not shortcuts here
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void MemoBox::paintEvent(QPaintEvent*) {
  const MemoModel& m = d_->model;
  const MemoLayout& layout = d_->layout;
  QPainter p(viewport());
  const QFont& f = layout.paintFont();
  p.setFont(f);
  const QFontMetricsF fm(f);
  const int lh = layout.lineHeight();
  const QPalette& pal = palette();
  const QPalette::ColorGroup group =
      !isEnabled() ? QPalette::Disabled : (hasFocus() ? QPalette::Active : QPalette::Inactive);
  const QColor fg = pal.color(group, QPalette::Text);
  const QColor hl = pal.color(group, QPalette::Highlight);
  const QColor hlText = pal.color(group, QPalette::HighlightedText);
  const auto [a, b] = m.selection();
  const std::size_t caret = m.caret();
  const std::size_t first = d_->firstLine();
  const std::size_t caretLine = m.lineOf(caret);
  const qreal right = viewport()->width();
  // One row more for the division rounding down and one for the margin: a height of 111 with lines
  // of 20 gives 7 rows, the last ones partly or wholly cut off.
  const std::size_t rows = static_cast<std::size_t>(viewport()->height() / lh + 2);
  for (std::size_t r = 0; r < rows && first + r < m.lineCount(); ++r) {
    const std::size_t l = first + r;
    const std::size_t end = m.lineEnd(l);
    const qreal y = kMarginY + static_cast<qreal>(r) * lh;
    const qreal baseline = y + fm.ascent();
    // From the last checkpoint left of the view (and not after the caret, where the text
    // being composed pushes what follows to the right).
    MemoLayout::Checkpoint from = layout.markBeforeX(l, d_->hOffset - kMarginX);
    if (l == caretLine && from.pos > caret) from = layout.markBefore(l, caret);
    qreal x = kMarginX - d_->hOffset + from.x;
    qreal caretAt = -1;
    std::size_t len = 0;
    for (std::size_t pos = from.pos;; pos += len) {
      // Tested before the end of the line, so that a caret behind the last character is found too,
      // and before the unit is drawn, so that composed text pushes it to the right.
      if (l == caretLine && pos == caret) {
        if (!d_->preedit.isEmpty()) {
          const qreal at = x;
          p.setPen(fg);
          for (QChar c : d_->preedit) {
            p.drawText(QPointF(x, baseline), QString(c));
            x += layout.advance(c);
          }
          p.drawLine(QPointF(at, baseline + 1), QPointF(x, baseline + 1));
        }
        caretAt = x;
      }
      // Stopping at the right edge, together with the start at a checkpoint, keeps the cost of a
      // very long line near that of its visible part.
      if (pos >= end || x > right) break;
      const char32_t c = m.unitAt(pos, end, len);
      const qreal w = layout.advance(c);
      // Units wholly left of the view are measured, to keep x right, but not drawn.
      if (x + w >= 0) {
        const bool selected = pos >= a && pos < b;
        if (selected) p.fillRect(QRectF(x, y, w, lh), hl);
        p.setPen(selected ? hlText : fg);
        // A negative result means an ordinary character. Control bytes are drawn as a box with two
        // hex digits, so 7 shows as 07 and 27 as 1B.
        const int control = MemoLayout::controlByte(c);
        if (control < 0) {
          p.drawText(QPointF(x, baseline), c <= 0xFFFF ? QString(QChar(static_cast<char16_t>(c)))
                                                       : QString::fromUcs4(&c, 1));
        } else {
          const QRectF box(x + 1.5, y + 2.5, w - 3, lh - 5);
          p.drawRect(box);
          p.setFont(layout.hexFont());
          p.drawText(box, Qt::AlignCenter,
                     QStringLiteral("%1").arg(control, 2, 16, QChar(u'0')).toUpper());
          p.setFont(f);
        }
      }
      x += w;
    }
    // The break counts as selected only if the selection reaches the next line's start. With a
    // line end at 2 and the next start at 4, a selection of 1 to 4 marks it and 1 to 3 does not.
    // The last line has no break.
    if (a < b && l + 1 < m.lineCount() && a <= end && b >= m.lineStart(l + 1) && x <= right)
      p.fillRect(QRectF(x, y, layout.advance(u' '), lh), hl);  // the selected line break
    // A negative caretAt means that the caret is not in this row or lies left of the view.
    if (caretAt >= 0 && d_->caretShown && hasFocus())
      p.fillRect(QRectF(std::floor(caretAt), y, 1, lh), fg);
  }
}

void MemoBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  d_->updateRange();
}

void MemoBox::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // The layout needs the new font before the range is computed, since the line height decides
    // how many lines fit.
    d_->layout.setFont(font());
    d_->updateRange();
    viewport()->update();
  }
}

void MemoBox::keyPressEvent(QKeyEvent* e) {
  Impl& d = *d_;
  const MemoModel& m = d.model;
  const auto keyAction = ActionOf(e);
  const auto action = keyAction.first;
  const bool select = keyAction.second;
  const auto [a, b] = m.selection();
  const std::size_t caret = m.caret();
  auto lineMove = [&](long long lines) {
    if (d.desiredX < 0) d.desiredX = d.caretX();
    const long long target = static_cast<long long>(m.lineOf(caret)) + lines;
    const std::size_t l = static_cast<std::size_t>(
        std::clamp<long long>(target, 0, static_cast<long long>(m.lineCount()) - 1));
    const qreal keepX = d.desiredX;
    d.moveTo(d.layout.posAtX(l, keepX), select);
    d.desiredX = keepX;
  };
  auto move = [&](std::size_t pos) {
    d.desiredX = -1;
    d.moveTo(pos, select);
  };
  switch (action) {
    case KeyAction::None:
      e->ignore();
      return;
    case KeyAction::CharNext:
      // Without Shift, a selection collapses to its edge instead of moving a step: with bytes 3 to
      // 7 selected, Right goes to 7 and Left to 3.
      move(!select && a != b ? b : m.next(caret));
      break;
    case KeyAction::CharPrev:
      move(!select && a != b ? a : m.prev(caret));
      break;
    case KeyAction::WordNext:
      move(m.wordNext(caret));
      break;
    case KeyAction::WordPrev:
      move(m.wordPrev(caret));
      break;
    case KeyAction::LineDown:
      lineMove(1);
      break;
    case KeyAction::LineUp:
      lineMove(-1);
      break;
    case KeyAction::PageDown:
    case KeyAction::PageUp: {
      const long long page = static_cast<long long>(d.visibleLines());
      const long long step = action == KeyAction::PageDown ? page : -page;
      QScrollBar* bar = verticalScrollBar();
      // The view is scrolled before the caret moves by the same number of lines, so the caret
      // keeps its row. The other way round, ensureCaretVisible would scroll just far enough to
      // leave it at the edge.
      bar->setValue(
          static_cast<int>(std::clamp<long long>(bar->value() + step, 0, bar->maximum())));
      lineMove(step);
      break;
    }
    case KeyAction::LineStart:
      move(m.lineStart(m.lineOf(caret)));
      break;
    case KeyAction::LineEnd:
      move(m.lineEnd(m.lineOf(caret)));
      break;
    case KeyAction::DocStart:
      move(0);
      break;
    case KeyAction::DocEnd:
      move(m.size());
      break;
    case KeyAction::SelectAll:
      selectAll();
      d.offerSelection();
      break;
    case KeyAction::Copy:
      copy();
      break;
    case KeyAction::Cut:
      cut();
      break;
    case KeyAction::Paste:
      d.pasteQuietly();
      break;
    case KeyAction::Undo:
      undo();
      break;
    case KeyAction::Redo:
      redo();
      break;
    case KeyAction::Delete:
      d.erase(true);
      break;
    case KeyAction::Backspace:
      d.erase(false);
      break;
    case KeyAction::NewLine:
      d.typed(QStringLiteral("\n"));
      break;
    case KeyAction::Type:
      d.typed(e->text());
      break;
  }
  // Covers the moves that extend the selection; SelectAll has select false and offers its own
  // above.
  if (select) d.offerSelection();
  e->accept();
}

// Reports any released key, also arrows and others that leave the text unchanged; listeners must
// not take the signal for a change of the bytes.
void MemoBox::keyReleaseEvent(QKeyEvent* e) {
  e->accept();
  emit keyReleased();
}

void MemoBox::inputMethodEvent(QInputMethodEvent* e) {
  if (d_->readOnly) {
    e->ignore();
    return;
  }
  d_->preedit = e->preeditString();
  const QString commit = e->commitString();
  if (e->replacementLength() > 0) {
    // Characters around the caret (in its line, as the input method sees them) that the
    // commit replaces.
    std::size_t at = 0;
    const ShownLine s = d_->aroundCaret(at);
    const qsizetype k = s.indexOf(d_->model.caret() - at);
    // The start is relative to the caret and may be negative: with k = 5, a start of -2 and a
    // length of 2 the range is 3 to 5. Clamping keeps it within the excerpt.
    const qsizetype from = std::clamp<qsizetype>(k + e->replacementStart(), 0, s.chars.size());
    const qsizetype to = std::clamp<qsizetype>(from + e->replacementLength(), 0, s.chars.size());
    // The range is made the selection, so that the commit is typed over it; with an empty commit
    // it is just erased.
    d_->model.moveCaret(at + s.offsetOf(from), false);
    d_->model.moveCaret(at + s.offsetOf(to), true);
    if (commit.isEmpty() && d_->model.eraseSelection()) d_->edited();
  }
  if (!commit.isEmpty()) d_->typed(commit);
  // Needed without a commit too, because composed text alone can push the caret out of view; it
  // also repaints.
  d_->ensureCaretVisible();
  e->accept();
  // Committed text is reported like a released key, so listeners learn of input that came without
  // one.
  if (!commit.isEmpty()) emit keyReleased();
}

void MemoBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton && !d_->readOnly &&
      QGuiApplication::clipboard()->supportsSelection()) {
    // The selection clipboard at the pointer.
    d_->desiredX = -1;
    // The caret goes to the pointer first, dropping the selection, so the paste is inserted there
    // and replaces nothing. A selection this box had offered can still be pasted, as the clipboard
    // holds a copy.
    d_->moveTo(d_->posAt(e->position().toPoint()), false);
    d_->pasteQuietly(QClipboard::Selection);
    e->accept();
    return;
  }
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const std::size_t pos = d_->posAt(e->position().toPoint());
  d_->desiredX = -1;
  d_->dragging = true;
  d_->moveTo(pos, e->modifiers().testFlag(Qt::ShiftModifier));
}

void MemoBox::mouseMoveEvent(QMouseEvent* e) {
  if (!d_->dragging || !(e->buttons() & Qt::LeftButton)) return;
  // The pointer may be outside the box: posAt limits it to existing lines and moveTo scrolls the
  // caret into view.
  d_->moveTo(d_->posAt(e->position().toPoint()), true);
}

void MemoBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !d_->dragging) return;
  d_->dragging = false;
  // Offered once, at the end of the drag, rather than copying the selection at each move of the
  // mouse.
  d_->offerSelection();
}

void MemoBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const auto [from, to] = d_->model.wordAt(d_->posAt(e->position().toPoint()));
  d_->model.moveCaret(from, false);
  d_->model.moveCaret(to, true);
  // The word stays selected if the mouse moves before the button is released. As the release then
  // does nothing, the selection is offered here.
  d_->dragging = false;
  d_->caretMoved();
  d_->offerSelection();
}

void MemoBox::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createContextMenu();
  // popup returns at once, so the menu cannot be deleted here and must delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void MemoBox::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  d_->caretShown = true;
  const int flash = QApplication::cursorFlashTime();
  // A flash time of zero or less means no blinking: the timer stays off and the caret remains
  // shown.
  if (flash > 0) d_->blink.start(std::max(1, flash / 2), this);
  viewport()->update();
}

void MemoBox::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  d_->blink.stop();
  d_->dragging = false;
  viewport()->update();
}

void MemoBox::timerEvent(QTimerEvent* e) {
  // Only the blink timer is handled here; the base class gets the others.
  if (e->timerId() == d_->blink.timerId()) {
    d_->caretShown = !d_->caretShown;
    viewport()->update();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

// The bar's value counts lines, so shifting pixels by the given distances would be wrong;
// paintEvent draws anew from firstLine.
void MemoBox::scrollContentsBy(int, int) { viewport()->update(); }

void MemoBox::wheelEvent(QWheelEvent* e) {
  constexpr int kNotch = 120;  // eighths of a degree: one step of a common wheel
  QPoint turn = e->angleDelta();
  // Shift turns the wheel sideways (X11 gives it as a vertical turn with Shift held).
  if (e->modifiers().testFlag(Qt::ShiftModifier) && turn.x() == 0) turn = QPoint(turn.y(), 0);
  if (turn.isNull()) {
    e->ignore();
    return;
  }
  Impl& d = *d_;
  // Fine wheels and touchpads send turns smaller than a notch; summing them keeps slow scrolling
  // from being rounded away.
  d.wheelRest += turn;
  const int lines = std::max(1, QApplication::wheelScrollLines());
  // Up and left are positive turns; whole lines are scrolled, the rest waits for more turns.
  const int down = -d.wheelRest.y() * lines / kNotch;
  const int right = -d.wheelRest.x() * lines / kNotch;
  // Takes off only what was scrolled. At 3 lines a notch, a turn of -50 gives 150 / 120 = 1 line,
  // worth 40, and leaves -10 for the next event.
  d.wheelRest -= QPoint(-right * kNotch / lines, -down * kNotch / lines);
  if (down != 0) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(bar->value() + down, 0, bar->maximum()));
  }
  // Sideways a notch moves as far as a notch moves down: its lines' height, the text's width.
  if (right != 0) d.scrollSideways(right * d.layout.lineHeight());
  e->accept();
}

}  // namespace gbbig::ui
