/*
 * Keeps a memo box's text as one byte string, in which runs mark the stretches held as UTF-8
 * characters and the rest is bytes of the present code. Edits end in replaceBytes or replaceAll,
 * which record an undo step, change bytes and runs together, drop the stale unit boundaries and
 * tell the listener; the caret is placed after that. Moves and word searches read units forward
 * from a known boundary, since a byte in the middle of a line does not tell whether it begins a
 * pair. Undo and redo swap a step's content with the text's.
 */
#include "ui/memo_model.h"

#include <algorithm>
#include <iterator>

namespace gbbig::ui {
namespace {

// Calls f for every character of a text, its line breaks (CR LF, lone CR, lone LF) as one U+000A
// each; stops when f gives false, and tells whether it never did.
template <class F>
bool ForEachChar(const QString& s, F f) {
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    char32_t u = c.unicode();
    if (c == u'\r') {
      u = U'\n';
      // The LF of a CR LF is passed over here, so the pair reaches f as one U+000A.
      if (i + 1 < n && s.at(i + 1) == u'\n') ++i;
    } else if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      u = QChar::surrogateToUcs4(c, s.at(i + 1));
      ++i;
    }
    if (!f(u)) return false;
  }
  return true;
}

// The store of typed characters: UTF-8, line breaks CR LF.
std::string Encode(const QString& chars) {
  std::string out;
  // Three bytes per UTF-16 unit is enough room: a surrogate pair gives four bytes for two units,
  // and a lone LF gives two.
  out.reserve(static_cast<std::size_t>(chars.size()) * 3);
  ForEachChar(chars, [&](char32_t c) {
    if (c == U'\n')
      out += "\r\n";
    else
      AppendUtf8(c, out);
    return true;
  });
  return out;
}

// Word classes for word moves and double clicks.
int CharClass(char32_t c) {
  // Spaces are 0, ASCII letters, digits and the underscore 1, other letters and digits 3, what
  // remains 2. As 1 and 3 differ, a word move in "abc漢字" stops between c and 漢.
  if (QChar::isSpace(c)) return 0;
  if (c < 0x80) return QChar::isLetterOrNumber(c) || c == U'_' ? 1 : 2;
  return QChar::isLetterOrNumber(c) ? 3 : 2;
}

}  // namespace

qsizetype ShownLine::indexOf(std::size_t offset) const {
  if (offset >= length) return chars.size();
  // The first of the UTF-16 units that show the unit: the first start at offset, else the
  // first of the unit before.
  const auto at = std::lower_bound(starts.begin(), starts.end(), offset);
  if (at != starts.end() && *at == offset) return at - starts.begin();
  // The offset lies inside a unit here. With starts 0, 0, 4 and offset 2, the search stops at the
  // 4; the entry before it holds 0, whose first place is index 0, so a surrogate pair is not
  // split.
  return std::lower_bound(starts.begin(), starts.end(), *(at - 1)) - starts.begin();
}

void MemoModel::setChangeListener(std::function<void(std::size_t)> listener) {
  listener_ = std::move(listener);
}

// Another code pairs the same bytes differently, so the boundaries go before snap walks the text
// again. The listener is told 0 because the whole text may show differently. No undo step is made
// here; an edit that changes the code has it in its saved state.
void MemoModel::setCode(Code code) {
  if (code_ == code) return;
  code_ = code;
  marks_.clear();
  if (listener_) listener_(0);
  caret_ = snap(caret_);
  anchor_ = snap(anchor_);
}

void MemoModel::select(std::size_t anchor, std::size_t caret) {
  anchor_ = snap(anchor);
  caret_ = snap(caret);
}

// Unlike select, this does not snap: pos must already be a unit boundary, such as next or prev
// return.
void MemoModel::moveCaret(std::size_t pos, bool extend) {
  caret_ = pos;
  if (!extend) anchor_ = pos;
}

void MemoModel::selectAll() {
  anchor_ = 0;
  caret_ = size();
}

// ---- unit boundaries of long lines

void MemoModel::forgetFrom(std::size_t a) {
  // Lines starting after a have moved or changed, so their keys no longer hold. The line that
  // starts at or before a keeps its start as key.
  marks_.erase(marks_.upper_bound(a), marks_.end());
  if (marks_.empty()) return;
  Marks& m = std::prev(marks_.end())->second;
  // A unit that ends at a may pair with what follows it now (a lead byte ending the line).
  while (m.points.size() > 1 && m.points.back() >= a) m.points.pop_back();
  // The line may now end elsewhere, so the walk has to find its end again.
  m.complete = false;
}

// Gives null for a line of at most kMarkSpan bytes, which is cheap to walk from its start. The
// pointer leads into marks_, so it must not be used after the marks are cleared.
MemoModel::Marks* MemoModel::marksOf(std::size_t l) const {
  const std::size_t start = lineStart(l);
  if (lineEnd(l) - start <= kMarkSpan) return nullptr;
  const auto [it, fresh] = marks_.try_emplace(start);
  if (fresh) it->second.points.push_back(start);
  return &it->second;
}

// Returns the last checkpoint at or before pos, which must not lie before the line's start.
// Checkpoints are added only until one reaches pos, so the rest of a long line is not walked.
std::size_t MemoModel::boundaryBefore(std::size_t l, std::size_t pos) const {
  Marks* m = marksOf(l);
  if (m == nullptr) return lineStart(l);
  const std::size_t end = lineEnd(l);
  const auto* p = data();
  while (!m->complete && m->points.back() < pos) {
    std::size_t i = m->points.back();
    const std::size_t stop = std::min(end, i + kMarkSpan);
    while (i < stop) {
      // Run by run: within one the walk needs no look-up.
      const CharRuns::Span run = runAt(i);
      // Units are cut at the run's end, so a lead byte that closes a byte run does not pair with
      // the first byte of a character. They are not cut at stop: a unit that begins before it is
      // walked whole, and the checkpoint falls after it.
      const std::size_t runEnd = std::min(end, run.to);
      const std::size_t runStop = std::min(stop, runEnd);
      if (run.chars) {
        while (i < runStop) i += std::min(Utf8Length(p[i]), runEnd - i);
      } else {
        while (i < runStop) i += UnitLength(code_, p + i, runEnd - i);
      }
    }
    // The points must rise strictly for the binary search below, so a walk that did not move adds
    // none.
    if (i > m->points.back()) m->points.push_back(i);
    m->complete = i >= end;
  }
  // The first point is the line start, which is not after pos, so there is an element to step back
  // to.
  return *(std::upper_bound(m->points.begin(), m->points.end(), pos) - 1);
}

// ---- units and positions

std::size_t MemoModel::unitLength(std::size_t i, std::size_t end) const {
  // Expects i to be a unit boundary before end. From inside a pair, the trail byte would be read
  // as the beginning of a unit.
  const auto* p = data();
  if (runs_.empty()) return UnitLength(code_, p + i, end - i);
  const CharRuns::Span run = runAt(i);
  end = std::min(end, run.to);
  return run.chars ? std::min(Utf8Length(p[i]), end - i) : UnitLength(code_, p + i, end - i);
}

// Rounds down to the start of the unit that holds pos. For a two-byte unit at 4 and pos 5, the
// walk stands at 4, sees 4 + 2 > 5 and returns 4. A position past the text or within a line break
// becomes the line's end.
std::size_t MemoModel::snap(std::size_t pos) const {
  pos = std::min(pos, size());
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return end;
  std::size_t i = boundaryBefore(l, pos);
  while (i < pos) {
    const std::size_t len = unitLength(i, end);
    if (i + len > pos) break;
    i += len;
  }
  return i;
}

// From a line's end the step goes to the next line's start, so a CR LF is crossed at once. At the
// end of the text pos comes back unchanged.
std::size_t MemoModel::next(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return l + 1 < lineCount() ? lineStart(l + 1) : pos;
  return pos + unitLength(pos, end);
}

std::size_t MemoModel::prev(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t start = lineStart(l);
  if (pos <= start) return l > 0 ? lineEnd(l - 1) : pos;
  const std::size_t end = lineEnd(l);
  // Asking for pos - 1 gives a checkpoint strictly before pos, even where pos is one itself. From
  // there the units are read forward until one reaches pos, as pairs cannot be told apart
  // backward.
  std::size_t i = boundaryBefore(l, pos - 1);
  for (;;) {
    const std::size_t len = unitLength(i, end);
    if (i + len >= pos) return i;
    i += len;
  }
}

char32_t MemoModel::unitAt(std::size_t i, std::size_t end, std::size_t& len) const {
  len = unitLength(i, end);
  if (!runs_.empty() && runAt(i).chars) return ShownCharacter(DecodeUtf8(data() + i, len));
  return ShownUnit(code_, data() + i, len);
}

// Both from and to must be unit boundaries of one line. Every UTF-16 unit in chars has an entry in
// starts, counted from the piece's beginning, so both halves of a surrogate pair carry the same
// offset.
ShownLine MemoModel::piece(std::size_t from, std::size_t to) const {
  ShownLine s;
  s.length = to - from;
  const auto* p = data();
  for (std::size_t i = from; i < to;) {
    const CharRuns::Span run = runAt(i);
    const std::size_t runEnd = std::min(to, run.to);
    if (run.chars) {
      while (i < runEnd) {
        const std::size_t len = std::min(Utf8Length(p[i]), runEnd - i);
        const qsizetype k = s.chars.size();
        AppendUtf16(ShownCharacter(DecodeUtf8(p + i, len)), s.chars);
        s.starts.insert(s.starts.end(), static_cast<std::size_t>(s.chars.size() - k),
                        static_cast<std::uint32_t>(i - from));
        i += len;
      }
    } else {
      const std::size_t k = s.starts.size();
      DecodeLine(code_, std::string_view(bytes()).substr(i, runEnd - i), s.chars, &s.starts);
      // DecodeLine counts from the part it was given, so the entries it added are moved on. With
      // from 100 and i 106, a start of 2 becomes 8.
      for (std::size_t j = k; j < s.starts.size(); ++j)
        s.starts[j] += static_cast<std::uint32_t>(i - from);
      i = runEnd;
    }
  }
  return s;
}

// Walks back over the units of line l before pos while accept(character) holds; returns the
// start of the last unit accepted (pos when none was).
template <class Accept>
std::size_t MemoModel::scanBack(std::size_t l, std::size_t pos, Accept accept) const {
  const std::size_t start = lineStart(l);
  for (std::size_t to = pos; to > start;) {
    // The line is decoded backward in pieces, from one checkpoint to the next. As the piece's
    // start lies before to, the loop gets on.
    const std::size_t from = boundaryBefore(l, to - 1);
    const ShownLine s = piece(from, to);
    for (qsizetype k = s.chars.size(); k > 0;) {
      // The unit that ends at k: one UTF-16 unit, or a surrogate pair.
      qsizetype j = k - 1;
      char32_t c = s.chars[j].unicode();
      if (j > 0 && s.chars[j].isLowSurrogate() && s.chars[j - 1].isHighSurrogate())
        c = QChar::surrogateToUcs4(s.chars[--j], s.chars[k - 1]);
      // Here k stands just after the refused character, which is where the last accepted one
      // begins.
      if (!accept(c)) return from + s.offsetOf(k);
      k = j;
    }
    to = from;
  }
  return start;
}

// Walks on over the units of line l from pos while accept(character) holds.
template <class Accept>
std::size_t MemoModel::scanOn(std::size_t l, std::size_t pos, Accept accept) const {
  const std::size_t end = lineEnd(l);
  // Filled by unitAt while the loop's condition is tested, so it holds the length of the accepted
  // unit when pos moves on.
  std::size_t len = 0;
  while (pos < end && accept(unitAt(pos, end, len))) pos += len;
  return pos;
}

// Passes the rest of the word, then the spaces after it: in "foo  bar" from 0, first to 3, then to
// 5. From a space it passes just the spaces. It stops at the line's end, and the next call from
// there goes to the following line.
std::size_t MemoModel::wordNext(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return next(pos);
  std::size_t len = 0;
  const int cls = CharClass(unitAt(pos, end, len));
  if (cls != 0) pos = scanOn(l, pos, [cls](char32_t c) { return CharClass(c) == cls; });
  return scanOn(l, pos, [](char32_t c) { return CharClass(c) == 0; });
}

// Mirrors wordNext: spaces first, then one word. In "foo  bar" from 5, the spaces lead back to 3
// and the word to 0.
std::size_t MemoModel::wordPrev(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  if (pos <= lineStart(l)) return prev(pos);
  pos = scanBack(l, pos, [](char32_t c) { return CharClass(c) == 0; });
  // No class yet: the first character met before the spaces sets it, and the scan goes on while
  // the class stays the same.
  int cls = -1;
  return scanBack(l, pos, [&cls](char32_t c) {
    if (cls < 0) cls = CharClass(c);
    return CharClass(c) == cls;
  });
}

std::pair<std::size_t, std::size_t> MemoModel::wordAt(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t start = lineStart(l);
  const std::size_t end = lineEnd(l);
  // An empty line has no unit to look at, and prev(end) below would leave the line.
  if (start == end) return {pos, pos};
  const std::size_t u = pos < end ? pos : prev(end);  // at the end: the last unit
  std::size_t len = 0;
  const int cls = CharClass(unitAt(u, end, len));
  const auto same = [cls](char32_t c) { return CharClass(c) == cls; };
  return {scanBack(l, u, same), scanOn(l, u + len, same)};
}

QString MemoModel::shownRange(std::size_t a, std::size_t b) const {
  if (a >= b) return {};
  return ShownText(code_, std::string_view(bytes()).substr(a, b - a), runs_.slice(a, b));
}

// Limits the work in a long line to about reach bytes on either side of the caret. Both cuts are
// snapped down, so a unit cut on the left is taken in whole and one cut on the right is left out.
// The piece's place in the text is returned in from.
ShownLine MemoModel::aroundCaret(std::size_t reach, std::size_t& from) const {
  const std::size_t l = lineOf(caret_);
  const std::size_t start = lineStart(l);
  const std::size_t end = lineEnd(l);
  from = caret_ - start > reach ? snap(caret_ - reach) : start;
  const std::size_t to = end - caret_ > reach ? snap(caret_ + reach) : end;
  return piece(from, to);
}

// ---- the undo history

class MemoModel::EditScope {
 public:
  // Edits nest, as when paste calls insertCharacters. The outermost scope alone saves the state
  // and sets the kind, so undo returns to the caret, anchor and code from before the whole edit.
  EditScope(MemoModel& m, EditKind kind) : m_(m) {
    if (m_.editDepth_++ > 0) return;
    m_.editState_ = m_.state();
    m_.editKind_ = kind;
    m_.scopeRecorded_ = false;
  }
  ~EditScope() { --m_.editDepth_; }
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;

 private:
  MemoModel& m_;
};

namespace {
// A step's own bytes besides what it keeps: the step itself and its place in the history.
constexpr std::size_t kStepCost = 128;

// A text kept by the history holds no more room than it needs.
std::string Kept(std::string bytes) {
  // Spare room above an eighth of the size is given back, as cost counts capacity. For 800 bytes
  // the limit is 100: a capacity of 1000 shrinks, one of 880 stays.
  if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
  return bytes;
}
}  // namespace

// Depends on capacities, so a step's cost must be taken off historyBytes_ before the step changes
// and added again afterwards.
std::size_t MemoModel::Step::cost() const { return other.capacity() + otherRuns.cost() + kStepCost; }

// Most of the memory is spared for uniform text: no runs means all bytes, one run over all n bytes
// becomes a flag, and a CharRuns is kept for mixtures alone.
MemoModel::KeptRuns::KeptRuns(CharRuns runs, std::size_t n) {
  if (runs.empty()) return;
  if (runs.runs().size() == 1 && runs.runs()[0].from == 0 && runs.runs()[0].to == n) {
    chars_ = true;
    return;
  }
  runs.shrink();
  mixed_ = std::make_unique<CharRuns>(std::move(runs));
}

// The two uniform cases are settled without slicing the runs.
MemoModel::KeptRuns MemoModel::KeptRuns::Of(const CharRuns& all, std::size_t a, std::size_t b) {
  KeptRuns kept;
  if (!all.charsIn(a, b)) return kept;
  const CharRuns::Span s = all.spanAt(a);
  if (s.chars && s.to >= b) {
    kept.chars_ = true;
    return kept;
  }
  return KeptRuns(all.slice(a, b), b - a);
}

// Here n and m are the byte lengths of this part and of the one after it. The second part's runs
// are shifted by n, and the constructor reduces the result to a flag where it can.
MemoModel::KeptRuns MemoModel::KeptRuns::joined(const KeptRuns& after, std::size_t n,
                                                std::size_t m) const {
  KeptRuns kept;
  if (!mixed_ && !after.mixed_ && chars_ == after.chars_) {
    kept.chars_ = chars_;
    return kept;
  }
  CharRuns runs = get(n);
  runs.append(after.get(m), n);
  return KeptRuns(std::move(runs), n + m);
}

// The flag holds no length, so the caller has to give the size of the bytes it belongs to.
CharRuns MemoModel::KeptRuns::get(std::size_t n) const {
  if (mixed_) return *mixed_;
  return chars_ ? CharRuns::All(n) : CharRuns();
}

std::size_t MemoModel::KeptRuns::cost() const {
  return mixed_ ? sizeof(CharRuns) + mixed_->capacityBytes() : 0;
}

// Switching off frees both directions; switching on again starts with an empty history.
void MemoModel::setHistoryEnabled(bool on) {
  historyOn_ = on;
  if (on) return;
  undo_.clear();
  redo_.clear();
  historyBytes_ = 0;
  joinable_ = false;
}

void MemoModel::dropRedo() {
  for (const Step& s : redo_) historyBytes_ -= s.cost();
  redo_.clear();
}

// The oldest steps first, then the redo steps farthest from the text.
void MemoModel::trim() {
  // A step that is larger than kHistoryLimit on its own drops out too, even when it was just
  // pushed, and that edit cannot be undone.
  while (historyBytes_ > kHistoryLimit && !(undo_.empty() && redo_.empty())) {
    std::deque<Step>& from = undo_.empty() ? redo_ : undo_;
    historyBytes_ -= from.front().cost();
    from.pop_front();
    if (undo_.empty()) joinable_ = false;
  }
}

// A new edit makes the redo steps useless, since their offsets belong to a text that will not come
// back.
void MemoModel::push(Step step) {
  dropRedo();
  historyBytes_ += step.cost();
  undo_.push_back(std::move(step));
  scopeRecorded_ = true;
  joinable_ = true;
  trim();
}

// Before [a, b) becomes n bytes.
void MemoModel::remember(std::size_t a, std::size_t b, std::size_t n) {
  // Must run before the text changes, as it copies the bytes about to go. An edit that removes and
  // inserts nothing leaves no step.
  if (!historyOn_ || (a == b && n == 0)) return;
  if (editDepth_ > 0 && scopeRecorded_) {
    // A later change of the same edit: a step of the whole text already takes it back.
    if (!undo_.empty() && undo_.back().whole) return;
  }
  const EditKind kind = editDepth_ > 0 ? editKind_ : EditKind::Other;
  const std::string_view removed = std::string_view(bytes()).substr(a, b - a);
  KeptRuns removedRuns = KeptRuns::Of(runs_, a, b);
  if (joinable_ && kind != EditKind::Other && !undo_.empty() && undo_.back().kind == kind &&
      !undo_.back().whole) {
    Step& s = undo_.back();
    const bool erase = n == 0 && s.length == 0;
    // Typing joins where the last insertion ended: a step at 10 with length 3 takes an insertion
    // at 13. Backspace joins when the erased range ends where the step begins, Delete when it
    // begins there. Typing over a selection starts a new step, which later typing can join.
    const bool joins = kind == EditKind::Typing      ? a == b && a == s.at + s.length
                       : kind == EditKind::Backspace ? erase && b == s.at
                                                     : erase && a == s.at;
    if (joins) {
      dropRedo();
      historyBytes_ -= s.cost();
      if (kind == EditKind::Typing) {
        // The typed bytes are in the text already, so the step just counts them.
        s.length += n;
      } else if (kind == EditKind::Backspace) {
        // The runs are joined before the bytes, because the old size of other is needed. After
        // "abc", erasing c and then b leaves "bc" in other, with at moved back by two.
        s.otherRuns = removedRuns.joined(s.otherRuns, removed.size(), s.other.size());
        s.other.insert(0, removed);
        s.at = a;
      } else {
        s.otherRuns = s.otherRuns.joined(removedRuns, s.other.size(), removed.size());
        s.other.append(removed);
      }
      historyBytes_ += s.cost();
      scopeRecorded_ = true;
      trim();
      return;
    }
  }
  // The step keeps what was removed and the length n of what takes its place; the new bytes
  // themselves are copied out only when the step is undone.
  push({false, a, n, std::string(removed), std::move(removedRuns),
        editDepth_ > 0 ? editState_ : state(), kind});
}

// The whole text was replaced; old is what it held, with its runs.
void MemoModel::rememberWhole(std::string old, CharRuns oldRuns) {
  // Runs after the swap, so bytes() is already the new text. Replacing a text by an equal one,
  // runs included, makes no step.
  if (!historyOn_ || (old == bytes() && oldRuns == runs_)) return;
  if (editDepth_ > 0 && scopeRecorded_ && !undo_.empty() && undo_.back().whole) return;
  // Taken now because old is moved from in the next statement.
  const std::size_t n = old.size();
  push({true, 0, 0, Kept(std::move(old)), KeptRuns(std::move(oldRuns), n),
        editDepth_ > 0 ? editState_ : state(), EditKind::Other});
}

// Neither tells the listener nor snaps the caret: swapStep restores the caret itself and gives one
// notice when all is in place.
void MemoModel::setCodeQuietly(Code code) {
  if (code_ == code) return;
  code_ = code;
  marks_.clear();
}

// Puts the step's bytes and state back, keeping the present ones in the step.
void MemoModel::swapStep(Step& s) {
  historyBytes_ -= s.cost();
  ++revision_;
  const State now = state();
  std::size_t from = 0;
  CharRuns stepRuns = s.otherRuns.get(s.other.size());
  if (s.whole) {
    text_.Swap(s.other);
    runs_.swap(stepRuns);
    s.otherRuns = KeptRuns(std::move(stepRuns), s.other.size());
    s.other = Kept(std::move(s.other));
    text_.Rows();
    marks_.clear();
  } else {
    // Copied before Replace, which overwrites these bytes.
    std::string present(std::string_view(bytes()).substr(s.at, s.length));
    CharRuns presentRuns = runs_.slice(s.at, s.at + s.length);
    text_.Replace(s.at, s.length, s.other);
    runs_.replace(s.at, s.length, s.other.size(), stepRuns);
    s.length = s.other.size();
    s.other = std::move(present);
    s.otherRuns = KeptRuns(std::move(presentRuns), s.other.size());
    forgetFrom(s.at);
    from = s.at;
  }
  // A change of code alters how bytes before the edit show too, so the notice covers everything.
  // The test has to come before the code is set.
  if (s.state.code != code_) from = 0;
  setCodeQuietly(s.state.code);
  caret_ = s.state.caret;
  anchor_ = s.state.anchor;
  s.state = now;
  historyBytes_ += s.cost();
  // Typing after an undo or redo begins a step of its own.
  joinable_ = false;
  if (listener_) listener_(from);
}

// The newest step of `from` swapped and moved to `to`.
bool MemoModel::replay(std::deque<Step>& from, std::deque<Step>& to) {
  if (from.empty()) return false;
  Step s = std::move(from.back());
  from.pop_back();
  swapStep(s);
  to.push_back(std::move(s));
  // A swapped step can hold more than before, as when undo takes a long insertion out of the text,
  // so the limit is checked again.
  trim();
  return true;
}

bool MemoModel::undo() { return replay(undo_, redo_); }

bool MemoModel::redo() { return replay(redo_, undo_); }

// ---- edits

bool MemoModel::tooBig(std::size_t n) const {
  // The selection would be replaced, so its bytes do not count.
  const auto [a, b] = selection();
  return size() - (b - a) + n > kCapacity;
}

bool MemoModel::replaceBytes(std::size_t a, std::size_t b, std::string_view ins, bool chars) {
  // Checked before anything is recorded, so a refused edit leaves the text and the history as they
  // were.
  if (size() - (b - a) + ins.size() > kCapacity) return false;
  remember(a, b, ins.size());
  ++revision_;
  text_.Replace(a, b - a, ins);
  // Inserted characters are marked as a character run; other insertions, and erasures, pass no
  // character runs.
  if (chars)
    runs_.replaceByCharacters(a, b - a, ins.size());
  else
    runs_.replace(a, b - a, ins.size(), CharRuns());
  // Done before the listener is called, so that a listener asking for positions does not get stale
  // boundaries.
  forgetFrom(a);
  if (listener_) listener_(a);
  return true;
}

bool MemoModel::replaceAll(std::string whole, CharRuns wholeRuns) {
  if (whole.size() > kCapacity) return false;
  text_.Swap(whole);  // whole now holds the text as it was
  // After both swaps the parameters hold the old text and its runs, which go into the history
  // without a copy.
  runs_.swap(wholeRuns);
  rememberWhole(std::move(whole), std::move(wholeRuns));
  ++revision_;
  text_.Rows();  // index now, while the bytes are at hand
  marks_.clear();
  if (listener_) listener_(0);
  return true;
}

// The snap matters after byte edits: a lead byte at the end of an insertion may pair with the byte
// that follows, and the caret then goes back to the start of that unit.
void MemoModel::edited(std::size_t caret) { caret_ = anchor_ = snap(caret); }

bool MemoModel::setBytes(std::string bytes) {
  EditScope scope(*this, EditKind::Other);
  if (!replaceAll(std::move(bytes), CharRuns())) return false;
  caret_ = anchor_ = 0;
  return true;
}

void MemoModel::clear() {
  EditScope scope(*this, EditKind::Other);
  replaceAll(std::string(), CharRuns());
  caret_ = anchor_ = 0;
}

bool MemoModel::insertCharacters(const QString& s, bool typing) {
  EditScope scope(*this, typing ? EditKind::Typing : EditKind::Other);
  const auto [a, b] = selection();
  const std::string ins = Encode(s);
  if (!replaceBytes(a, b, ins, true)) return false;
  // Counts stored bytes, not characters: "a\nb" is stored with CR LF and moves the caret by four.
  edited(a + ins.size());
  return true;
}

bool MemoModel::insertBytes(std::string_view ins) {
  EditScope scope(*this, EditKind::Other);
  const auto [a, b] = selection();
  if (!replaceBytes(a, b, ins, false)) return false;
  edited(a + ins.size());
  return true;
}

bool MemoModel::eraseSelection() {
  const auto [a, b] = selection();
  if (a == b) return false;
  EditScope scope(*this, EditKind::Other);
  replaceBytes(a, b, {}, false);
  edited(a);
  return true;
}

// Goes by the caret alone and does not look at the selection. At a line's edge next and prev cross
// the whole break, so the two lines are joined in one step.
bool MemoModel::eraseUnit(bool forward) {
  if (forward ? caret_ >= size() : caret_ == 0) return false;
  EditScope scope(*this, forward ? EditKind::Delete : EditKind::Backspace);
  const std::size_t from = forward ? caret_ : prev(caret_);
  replaceBytes(from, forward ? next(caret_) : caret_, {}, false);
  edited(from);
  return true;
}

PasteKind MemoModel::paste(const PasteContent& content,
                           const std::function<QString()>& charactersOfBytes, bool* refused) {
  EditScope scope(*this, EditKind::Other);
  *refused = content.refused;
  if (content.kind == PasteKind::Nothing) return PasteKind::Nothing;
  if (content.kind == PasteKind::Characters) {
    *refused = !insertCharacters(content.chars);
    return *refused ? PasteKind::Nothing : PasteKind::Characters;
  }
  // Tested before charactersOfBytes is called or the code is changed, so an oversized paste costs
  // no conversion.
  if (tooBig(content.offered)) {
    *refused = true;
    return PasteKind::Nothing;
  }
  if (content.kind == PasteKind::RawBytes) {
    *refused = !insertBytes(content.bytes);
    return *refused ? PasteKind::Nothing : PasteKind::RawBytes;
  }
  // Bytes in another code can be taken as they are if no byte run remains outside the selection,
  // since characters do not depend on the code. A GB2312 box with just typed characters thus turns
  // to Big5 for a Big5 paste.
  const Code c = content.code;
  const auto [a, b] = selection();
  if (c != code_ && (runs_.bytesIn(0, a) || runs_.bytesIn(b, size()))) {
    // Bytes of the other code stay: the paste's bytes cannot be read beside them.
    *refused = !insertCharacters(charactersOfBytes());
    return *refused ? PasteKind::Nothing : PasteKind::Characters;
  }
  const Code was = code_;
  // The outer scope saved its state before this, so one undo takes back the paste and the code
  // together.
  setCode(c);
  if (!insertBytes(content.bytes)) {
    setCode(was);
    *refused = true;
    return PasteKind::Nothing;
  }
  return PasteKind::Bytes;
}

// The shared scope makes this one undo step: clear records the old text whole, and the insertion
// then adds no step of its own. With no bytes left, paste can take over the content's code.
PasteKind MemoModel::pasteWhole(const PasteContent& content,
                                const std::function<QString()>& charactersOfBytes, bool* refused) {
  EditScope scope(*this, EditKind::Other);
  clear();
  return paste(content, charactersOfBytes, refused);
}

bool MemoModel::setCharacters(const QString& s) {
  EditScope scope(*this, EditKind::Other);
  std::string whole = Encode(s);
  // Read before whole is moved into replaceAll; the run over all n bytes marks the text as
  // characters throughout.
  const std::size_t n = whole.size();
  if (!replaceAll(std::move(whole), CharRuns::All(n))) return false;
  caret_ = anchor_ = 0;
  return true;
}

}  // namespace gbbig::ui
