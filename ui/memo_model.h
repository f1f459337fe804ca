// The text model of a memo box, with no widget: the bytes (a gbbig::Text, edited in place,
// with its own row index), the view code they are read in, the units and word moves, caret and
// selection, the edit and re-encode rules, the capacity, and the undo history.  Every edit goes
// through one place (replaceBytes or replaceAll), where the history records it.
//
// Bytes pair by the conversion core's rule (see ui/view_codec.h).  Walking to a unit boundary
// must start where pairing is known, at a line start: a line longer than kMarkSpan bytes keeps
// boundaries about that far apart, found as far as something needs them, so that a 50 MB line
// costs what is walked near the caret.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/text.h"
#include "ui/paste_policy.h"
#include "ui/view_codec.h"

namespace gbbig::ui {

// One piece of a line as shown: a character per unit, and the unit's byte offset in the piece.
struct ShownLine {
  QString chars;
  std::vector<std::uint32_t> starts;
  std::size_t length = 0;  // bytes of the piece

  std::size_t offsetOf(qsizetype k) const {
    return k < chars.size() ? starts[static_cast<std::size_t>(k)] : length;
  }
  // The unit that holds the byte at offset (the end: one past the last unit).
  qsizetype indexOf(std::size_t offset) const;
};

class MemoModel {
 public:
  static constexpr std::size_t kCapacity = std::size_t{64} << 20;  // 64 MiB
  static constexpr std::size_t kMarkSpan = 4096;
  // The most the undo history holds besides the text: the bytes it keeps and kStepCost for
  // each step.
  static constexpr std::size_t kHistoryLimit = std::size_t{64} << 20;  // 64 MiB

  // Told after every change of the bytes or of the code they are read in, with the first byte
  // whose unit may have changed (0 for all).
  void setChangeListener(std::function<void(std::size_t from)> listener);

  // ---- the bytes and their lines (rows: one more than the CR LF pairs)
  const gbbig::Text& text() const { return text_; }
  // Counts the changes of the bytes.
  std::uint64_t revision() const { return revision_; }
  const std::string& bytes() const { return text_.Whole(); }
  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(bytes().data());
  }
  std::size_t size() const { return text_.Size(); }
  std::size_t lineCount() const { return text_.Rows(); }
  std::size_t lineStart(std::size_t l) const { return text_.RowStart(l); }
  std::size_t lineEnd(std::size_t l) const { return text_.RowEnd(l); }
  std::size_t lineOf(std::size_t pos) const { return text_.RowOf(pos); }

  Code code() const { return code_; }
  // Reads the same bytes in another code; caret and anchor snap to its unit boundaries.
  void setCode(Code code);
  // True while the bytes were given (setBytes, a paste of bytes) rather than typed or pasted
  // as characters: those are never re-encoded.
  bool given() const { return given_; }
  // The code a conversion reads the text in.  Characters typed or pasted as text (the box holds
  // nothing else) are re-encoded into it when every one of them fits: the characters stay, the
  // bytes change, one undo step.  Otherwise only the code they are read in changes; typed
  // characters that did not fit then count as given bytes, as they no longer show what was
  // typed.  Given bytes are never re-encoded.
  void setConversionCode(Code code);

  // ---- caret and selection: byte offsets at unit boundaries
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  std::pair<std::size_t, std::size_t> selection() const {
    return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
  }
  bool hasSelection() const { return anchor_ != caret_; }
  void select(std::size_t anchor, std::size_t caret);  // snapped to unit boundaries
  // To a boundary pos (as the walks below give); the anchor stays when extending.
  void moveCaret(std::size_t pos, bool extend);
  void selectAll();

  // ---- units and positions
  std::size_t snap(std::size_t pos) const;  // the unit boundary at or before pos
  std::size_t next(std::size_t pos) const;  // over a unit, or a line break
  std::size_t prev(std::size_t pos) const;
  std::size_t wordNext(std::size_t pos) const;
  std::size_t wordPrev(std::size_t pos) const;
  std::pair<std::size_t, std::size_t> wordAt(std::size_t pos) const;
  // The unit at i (a boundary before end, the end of its line): its character and length.
  QChar unitAt(std::size_t i, std::size_t end, std::size_t& len) const;
  // Shown text of [a, b), both at unit boundaries; line breaks "\r\n".
  QString shownRange(std::size_t a, std::size_t b) const;
  // The caret's line within `reach` bytes either side of the caret; `from` is where it starts.
  ShownLine aroundCaret(std::size_t reach, std::size_t& from) const;

  // ---- edits: each returns false, the model unchanged, beyond the capacity; after one the
  // caret stands after what was put in, with no selection.
  bool setBytes(std::string bytes);  // the whole text, given bytes; caret at the start
  void clear();
  // The whole text as characters (a text file read as Unicode), stored as typed characters
  // are: in GB2312 when every one fits, else in Big5 when every one fits; caret at the start.
  // Unfit (neither code has them all) and TooBig (beyond the capacity): the model unchanged.
  enum class Stored { Yes, Unfit, TooBig };
  Stored setCharacters(const QString& s);
  // Typed or pasted characters in place of the selection, stored in the view code ("\n", a
  // lone CR and CR LF as CR LF).  A character the code lacks: while the box holds only typed
  // characters (or the selection is all of it) and the other code has them all, the whole text
  // is re-encoded into the other code; else "?".
  // typing: from the keyboard or an input method, joining the characters typed just before.
  bool insertCharacters(const QString& s, bool typing = false);
  bool insertBytes(std::string_view ins);  // given bytes in place of the selection
  bool eraseSelection();                   // false when there is none
  // The unit (or line break) after or before the caret; false when there is none.
  bool eraseUnit(bool forward);
  // A paste of what ReadPaste took; charactersOfBytes gives the characters of pasted bytes that
  // may not join the text as bytes.  *refused tells a refusal for the capacity.
  PasteKind paste(const PasteContent& content, const std::function<QString()>& charactersOfBytes,
                  bool* refused);
  // The same after emptying the model: the whole text becomes the paste, one undo step.
  PasteKind pasteWhole(const PasteContent& content,
                       const std::function<QString()>& charactersOfBytes, bool* refused);

  // ---- undo and redo
  // A step is one edit: what it changed is swapped back by undo and forth again by redo,
  // together with the caret, the selection, the code and whether the bytes were given, as they
  // were.  Typed characters join the step of the characters typed just before them, as do
  // Backspace and Delete next to the previous one.  Beyond kHistoryLimit the oldest steps are
  // dropped first (then the redo steps farthest away); a step that alone is larger (an edit
  // that replaces almost the full capacity) is not kept.
  bool undo();  // false when there is nothing to undo
  bool redo();
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  // Off (a read-only box): nothing is recorded, and what was is dropped.
  void setHistoryEnabled(bool on);
  std::size_t historyBytes() const { return historyBytes_; }
  std::size_t undoSteps() const { return undo_.size(); }

 private:
  struct Marks {
    std::vector<std::size_t> points;  // points[0] is the line start
    bool complete = false;            // the last point is the line end
  };
  enum class EditKind { Other, Typing, Backspace, Delete };
  struct State {
    std::size_t caret = 0, anchor = 0;
    Code code = Code::Gb2312;
    bool given = false;
  };
  struct Step {
    bool whole = false;  // the whole text; else the range [at, at + length) as it is now
    std::size_t at = 0, length = 0;
    std::string other;  // what undo (or redo) puts in its place
    State state;        // and the state that goes with it
    EditKind kind = EditKind::Other;
    std::size_t cost() const;
  };
  // Opened by every public edit: the state before it, and the kind of the outermost edit.
  class EditScope;
  State state() const { return {caret_, anchor_, code_, given_}; }
  void remember(std::size_t a, std::size_t b, std::size_t n);
  void rememberWhole(std::string old);
  void push(Step step);
  void dropRedo();
  void trim();
  void swapStep(Step& step);
  bool replay(std::deque<Step>& from, std::deque<Step>& to);
  void setCodeQuietly(Code code);

  Marks* marksOf(std::size_t l) const;
  // The last known boundary of line l at or before pos (the line start for a short line).
  std::size_t boundaryBefore(std::size_t l, std::size_t pos) const;
  // The shown text of [from, to), both boundaries of one line.
  ShownLine piece(std::size_t from, std::size_t to) const;
  void forgetFrom(std::size_t a);
  bool tooBig(std::size_t n) const;
  bool reencode(std::size_t a, std::size_t b, Code target, std::string& out) const;
  bool replaceBytes(std::size_t a, std::size_t b, std::string_view ins);
  bool replaceAll(std::string whole);
  void edited(std::size_t caret);
  template <class Accept>
  std::size_t scanBack(std::size_t l, std::size_t pos, Accept accept) const;
  template <class Accept>
  std::size_t scanOn(std::size_t l, std::size_t pos, Accept accept) const;

  gbbig::Text text_ = [] {
    gbbig::Text t;
    t.Empty();
    return t;
  }();
  Code code_ = Code::Gb2312;
  bool given_ = false;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::function<void(std::size_t)> listener_;
  std::deque<Step> undo_;  // newest last
  std::deque<Step> redo_;  // the next redo last
  std::size_t historyBytes_ = 0;
  std::uint64_t revision_ = 0;
  bool historyOn_ = true;
  bool joinable_ = false;  // the newest step may take the next typed characters or erasures
  int editDepth_ = 0;
  State editState_;
  EditKind editKind_ = EditKind::Other;
  bool scopeRecorded_ = false;  // the outermost edit has recorded its step
  // Known unit boundaries of the long lines, by line start: a cache that only walks fill.
  mutable std::map<std::size_t, Marks> marks_;
};

}  // namespace gbbig::ui
