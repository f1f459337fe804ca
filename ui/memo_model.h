// The text model of a memo box, with no widget: the store (a gbbig::Text, edited in place,
// with its own row index) and its runs of bytes and of characters (ui/char_runs.h), the view
// code the bytes are read in, the units and word moves, caret and selection, the edit rules,
// the capacity, and the undo history.  Every edit goes through one place (replaceBytes or
// replaceAll), where the history records it.
//
// What comes in as characters (typed, pasted as text, a UTF-8 file) is kept as characters, in
// a character run, whatever code has them; only a conversion writes them into codes
// (ui/memo_convert.h).  What comes in as bytes (setBytes, the clipboard's exact bytes) is kept
// as bytes, in a byte run, and shows in the view code.
//
// Bytes pair by the conversion core's rule (see ui/view_codec.h), within their run.  Walking to
// a unit boundary must start where pairing is known, at a line start: a line longer than
// kMarkSpan bytes keeps boundaries about that far apart, found as far as something needs them,
// so that a 50 MB line costs what is walked near the caret.  A unit of a character run is one
// character.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/text.h"
#include "ui/char_runs.h"
#include "ui/paste_policy.h"
#include "ui/view_codec.h"

namespace gbbig::ui {

// One piece of a line as shown: a character per unit (two UTF-16 units for one beyond the
// Basic Multilingual Plane), and the byte offset in the piece of the unit that each UTF-16 unit
// shows.
struct ShownLine {
  QString chars;
  std::vector<std::uint32_t> starts;
  std::size_t length = 0;  // bytes of the piece

  std::size_t offsetOf(qsizetype k) const {
    return k < chars.size() ? starts[static_cast<std::size_t>(k)] : length;
  }
  // The first UTF-16 unit of the unit that holds the byte at offset (the end: one past the
  // last).
  qsizetype indexOf(std::size_t offset) const;
};

class MemoModel {
 public:
  static constexpr std::size_t kCapacity = std::size_t{64} << 20;  // 64 MiB
  static constexpr std::size_t kMarkSpan = 4096;
  // The most the undo history holds besides the text: the bytes it keeps and kStepCost for
  // each step.
  static constexpr std::size_t kHistoryLimit = std::size_t{64} << 20;  // 64 MiB

  // Told after every change of the store or of the code the bytes are read in, with the first
  // byte whose unit may have changed (0 for all).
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

  // The character runs; every other byte is a byte run.
  const CharRuns& charRuns() const { return runs_; }
  // The run that holds the byte at pos (pos < size()).
  CharRuns::Span runAt(std::size_t pos) const { return runs_.spanAt(pos); }

  Code code() const { return code_; }
  // Reads the same bytes in another code (characters stay as they are); caret and anchor snap
  // to its unit boundaries.  A conversion reads the bytes in its source code this way.
  void setCode(Code code);
  // True while the text holds bytes that were given (setBytes, a paste of bytes) rather than
  // typed or pasted as characters.
  bool given() const { return runs_.bytesIn(0, size()); }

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
  // The unit at i (a boundary before end, the end of its line): its length; and the character
  // that shows it, with the length in len.
  std::size_t unitLength(std::size_t i, std::size_t end) const;
  char32_t unitAt(std::size_t i, std::size_t end, std::size_t& len) const;
  // Shown text of [a, b), both at unit boundaries; line breaks "\r\n".
  QString shownRange(std::size_t a, std::size_t b) const;
  // The caret's line within `reach` bytes either side of the caret; `from` is where it starts.
  ShownLine aroundCaret(std::size_t reach, std::size_t& from) const;

  // ---- edits: each returns false, the model unchanged, beyond the capacity; after one the
  // caret stands after what was put in, with no selection.
  bool setBytes(std::string bytes);  // the whole text, given bytes; caret at the start
  void clear();
  // The whole text as characters (a text file read as Unicode), kept as typed characters are;
  // caret at the start.
  bool setCharacters(const QString& s);
  // Typed or pasted characters in place of the selection, kept as characters ("\n", a lone CR
  // and CR LF as CR LF), whatever code has them.
  // typing: from the keyboard or an input method, joining the characters typed just before.
  bool insertCharacters(const QString& s, bool typing = false);
  bool insertBytes(std::string_view ins);  // given bytes in place of the selection
  bool eraseSelection();                   // false when there is none
  // The unit (or line break) after or before the caret; false when there is none.
  bool eraseUnit(bool forward);
  // A paste of what ReadPaste took; charactersOfBytes gives the characters of pasted bytes that
  // may not join the text as bytes: bytes of the other code than the view code, where bytes
  // outside the selection stay (a box reads its bytes in one code).  *refused tells a refusal
  // for the capacity.
  PasteKind paste(const PasteContent& content, const std::function<QString()>& charactersOfBytes,
                  bool* refused);
  // The same after emptying the model: the whole text becomes the paste, one undo step.
  PasteKind pasteWhole(const PasteContent& content,
                       const std::function<QString()>& charactersOfBytes, bool* refused);

  // ---- undo and redo
  // A step is one edit: what it changed is swapped back by undo and forth again by redo,
  // together with its runs, the caret, the selection and the code, as they were.  Typed
  // characters join the step of the characters typed just before them, as do Backspace and
  // Delete next to the previous one.  Beyond kHistoryLimit the oldest steps are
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
  };
  // The runs of a step's bytes, kept small: none (all bytes), all characters, or their list.
  class KeptRuns {
   public:
    KeptRuns() = default;
    KeptRuns(CharRuns runs, std::size_t n);  // the runs of n bytes
    // The runs of [a, b) of a text with the runs `all`, listed only where they are mixed.
    static KeptRuns Of(const CharRuns& all, std::size_t a, std::size_t b);
    CharRuns get(std::size_t n) const;
    // These runs of n bytes followed by `after`, of m bytes.
    KeptRuns joined(const KeptRuns& after, std::size_t n, std::size_t m) const;
    std::size_t cost() const;

   private:
    bool chars_ = false;
    std::unique_ptr<CharRuns> mixed_;
  };
  struct Step {
    bool whole = false;  // the whole text; else the range [at, at + length) as it is now
    std::size_t at = 0, length = 0;
    std::string other;   // what undo (or redo) puts in its place
    KeptRuns otherRuns;  // with its runs
    State state;         // and the state that goes with it
    EditKind kind = EditKind::Other;
    std::size_t cost() const;
  };
  // Opened by every public edit: the state before it, and the kind of the outermost edit.
  class EditScope;
  State state() const { return {caret_, anchor_, code_}; }
  void remember(std::size_t a, std::size_t b, std::size_t n);
  void rememberWhole(std::string old, CharRuns oldRuns);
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
  // ins in place of [a, b), bytes or characters; or of the whole text, with its runs.
  bool replaceBytes(std::size_t a, std::size_t b, std::string_view ins, bool chars);
  bool replaceAll(std::string whole, CharRuns wholeRuns);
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
  CharRuns runs_;
  Code code_ = Code::Gb2312;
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
