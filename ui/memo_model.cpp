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
      if (i + 1 < n && s.at(i + 1) == u'\n') ++i;
    } else if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      u = QChar::surrogateToUcs4(c, s.at(i + 1));
      ++i;
    }
    if (!f(u)) return false;
  }
  return true;
}

bool Fits(Code code, const QString& chars) {
  std::string scratch;
  return ForEachChar(chars, [&](char32_t c) {
    scratch.clear();
    return c == U'\n' || EncodeChar(code, c, scratch);
  });
}

// The bytes of typed characters: line breaks CR LF, a character the code lacks "?".
std::string Encode(Code code, const QString& chars) {
  std::string out;
  out.reserve(static_cast<std::size_t>(chars.size()) * 2);
  ForEachChar(chars, [&](char32_t c) {
    if (c == U'\n')
      out += "\r\n";
    else if (!EncodeChar(code, c, out))
      out.push_back('?');
    return true;
  });
  return out;
}

// Word classes for word moves and double clicks.
int CharClass(QChar c) {
  if (c.isSpace()) return 0;
  if (c.unicode() < 0x80) return c.isLetterOrNumber() || c == u'_' ? 1 : 2;
  return c.isLetterOrNumber() ? 3 : 2;
}

}  // namespace

qsizetype ShownLine::indexOf(std::size_t offset) const {
  if (offset >= length) return chars.size();
  return (std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

void MemoModel::setChangeListener(std::function<void(std::size_t)> listener) {
  listener_ = std::move(listener);
}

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
  marks_.erase(marks_.upper_bound(a), marks_.end());
  if (marks_.empty()) return;
  Marks& m = std::prev(marks_.end())->second;
  // A unit that ends at a may pair with what follows it now (a lead byte ending the line).
  while (m.points.size() > 1 && m.points.back() >= a) m.points.pop_back();
  m.complete = false;
}

MemoModel::Marks* MemoModel::marksOf(std::size_t l) const {
  const std::size_t start = lineStart(l);
  if (lineEnd(l) - start <= kMarkSpan) return nullptr;
  const auto [it, fresh] = marks_.try_emplace(start);
  if (fresh) it->second.points.push_back(start);
  return &it->second;
}

std::size_t MemoModel::boundaryBefore(std::size_t l, std::size_t pos) const {
  Marks* m = marksOf(l);
  if (m == nullptr) return lineStart(l);
  const std::size_t end = lineEnd(l);
  const auto* p = data();
  while (!m->complete && m->points.back() < pos) {
    std::size_t i = m->points.back();
    const std::size_t stop = std::min(end, i + kMarkSpan);
    while (i < stop) i += UnitLength(code_, p + i, end - i);
    if (i > m->points.back()) m->points.push_back(i);
    m->complete = i >= end;
  }
  return *(std::upper_bound(m->points.begin(), m->points.end(), pos) - 1);
}

// ---- units and positions

std::size_t MemoModel::snap(std::size_t pos) const {
  pos = std::min(pos, size());
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return end;
  const auto* p = data();
  std::size_t i = boundaryBefore(l, pos);
  while (i < pos) {
    const std::size_t len = UnitLength(code_, p + i, end - i);
    if (i + len > pos) break;
    i += len;
  }
  return i;
}

std::size_t MemoModel::next(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return l + 1 < lineCount() ? lineStart(l + 1) : pos;
  return pos + UnitLength(code_, data() + pos, end - pos);
}

std::size_t MemoModel::prev(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t start = lineStart(l);
  if (pos <= start) return l > 0 ? lineEnd(l - 1) : pos;
  const auto* p = data();
  const std::size_t end = lineEnd(l);
  std::size_t i = boundaryBefore(l, pos - 1);
  for (;;) {
    const std::size_t len = UnitLength(code_, p + i, end - i);
    if (i + len >= pos) return i;
    i += len;
  }
}

QChar MemoModel::unitAt(std::size_t i, std::size_t end, std::size_t& len) const {
  len = UnitLength(code_, data() + i, end - i);
  return QChar(ShownUnit(code_, data() + i, len));
}

ShownLine MemoModel::piece(std::size_t from, std::size_t to) const {
  ShownLine s;
  s.length = to - from;
  DecodeLine(code_, std::string_view(bytes()).substr(from, to - from), s.chars, &s.starts);
  return s;
}

// Walks back over the units of line l before pos while accept(character) holds; returns the
// start of the last unit accepted (pos when none was).
template <class Accept>
std::size_t MemoModel::scanBack(std::size_t l, std::size_t pos, Accept accept) const {
  const std::size_t start = lineStart(l);
  for (std::size_t to = pos; to > start;) {
    const std::size_t from = boundaryBefore(l, to - 1);
    const ShownLine s = piece(from, to);
    for (qsizetype k = s.chars.size(); k > 0; --k)
      if (!accept(s.chars[k - 1])) return from + s.offsetOf(k);
    to = from;
  }
  return start;
}

// Walks on over the units of line l from pos while accept(character) holds.
template <class Accept>
std::size_t MemoModel::scanOn(std::size_t l, std::size_t pos, Accept accept) const {
  const std::size_t end = lineEnd(l);
  std::size_t len = 0;
  while (pos < end && accept(unitAt(pos, end, len))) pos += len;
  return pos;
}

std::size_t MemoModel::wordNext(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t end = lineEnd(l);
  if (pos >= end) return next(pos);
  std::size_t len = 0;
  const int cls = CharClass(unitAt(pos, end, len));
  if (cls != 0) pos = scanOn(l, pos, [cls](QChar c) { return CharClass(c) == cls; });
  return scanOn(l, pos, [](QChar c) { return CharClass(c) == 0; });
}

std::size_t MemoModel::wordPrev(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  if (pos <= lineStart(l)) return prev(pos);
  pos = scanBack(l, pos, [](QChar c) { return CharClass(c) == 0; });
  int cls = -1;
  return scanBack(l, pos, [&cls](QChar c) {
    if (cls < 0) cls = CharClass(c);
    return CharClass(c) == cls;
  });
}

std::pair<std::size_t, std::size_t> MemoModel::wordAt(std::size_t pos) const {
  const std::size_t l = lineOf(pos);
  const std::size_t start = lineStart(l);
  const std::size_t end = lineEnd(l);
  if (start == end) return {pos, pos};
  const std::size_t u = pos < end ? pos : prev(end);  // at the end: the last unit
  std::size_t len = 0;
  const int cls = CharClass(unitAt(u, end, len));
  const auto same = [cls](QChar c) { return CharClass(c) == cls; };
  return {scanBack(l, u, same), scanOn(l, u + len, same)};
}

QString MemoModel::shownRange(std::size_t a, std::size_t b) const {
  if (a >= b) return {};
  return DecodeText(code_, std::string_view(bytes()).substr(a, b - a));
}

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
  if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
  return bytes;
}
}  // namespace

std::size_t MemoModel::Step::cost() const { return other.capacity() + kStepCost; }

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
  while (historyBytes_ > kHistoryLimit && !(undo_.empty() && redo_.empty())) {
    std::deque<Step>& from = undo_.empty() ? redo_ : undo_;
    historyBytes_ -= from.front().cost();
    from.pop_front();
    if (undo_.empty()) joinable_ = false;
  }
}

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
  if (!historyOn_ || (a == b && n == 0)) return;
  if (editDepth_ > 0 && scopeRecorded_) {
    // A later change of the same edit: a step of the whole text already takes it back.
    if (!undo_.empty() && undo_.back().whole) return;
  }
  const EditKind kind = editDepth_ > 0 ? editKind_ : EditKind::Other;
  const std::string_view removed = std::string_view(bytes()).substr(a, b - a);
  if (joinable_ && kind != EditKind::Other && !undo_.empty() && undo_.back().kind == kind &&
      !undo_.back().whole) {
    Step& s = undo_.back();
    const bool erase = n == 0 && s.length == 0;
    const bool joins = kind == EditKind::Typing      ? a == b && a == s.at + s.length
                       : kind == EditKind::Backspace ? erase && b == s.at
                                                     : erase && a == s.at;
    if (joins) {
      dropRedo();
      historyBytes_ -= s.cost();
      if (kind == EditKind::Typing) {
        s.length += n;
      } else if (kind == EditKind::Backspace) {
        s.other.insert(0, removed);
        s.at = a;
      } else {
        s.other.append(removed);
      }
      historyBytes_ += s.cost();
      scopeRecorded_ = true;
      trim();
      return;
    }
  }
  push({false, a, n, std::string(removed), editDepth_ > 0 ? editState_ : state(), kind});
}

// The whole text was replaced; old is what it held.
void MemoModel::rememberWhole(std::string old) {
  if (!historyOn_ || old == bytes()) return;
  if (editDepth_ > 0 && scopeRecorded_ && !undo_.empty() && undo_.back().whole) return;
  push({true, 0, 0, Kept(std::move(old)), editDepth_ > 0 ? editState_ : state(), EditKind::Other});
}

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
  if (s.whole) {
    text_.Swap(s.other);
    s.other = Kept(std::move(s.other));
    text_.Rows();
    marks_.clear();
  } else {
    std::string present(std::string_view(bytes()).substr(s.at, s.length));
    text_.Replace(s.at, s.length, s.other);
    s.length = s.other.size();
    s.other = std::move(present);
    forgetFrom(s.at);
    from = s.at;
  }
  if (s.state.code != code_) from = 0;
  setCodeQuietly(s.state.code);
  given_ = s.state.given;
  caret_ = s.state.caret;
  anchor_ = s.state.anchor;
  s.state = now;
  historyBytes_ += s.cost();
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
  trim();
  return true;
}

bool MemoModel::undo() { return replay(undo_, redo_); }

bool MemoModel::redo() { return replay(redo_, undo_); }

// ---- edits

// Re-encodes the bytes [a, b) of typed characters into target; false when a unit does not
// decode or the target lacks one of its characters.
bool MemoModel::reencode(std::size_t a, std::size_t b, Code target, std::string& out) const {
  const auto* p = data();
  for (std::size_t l = lineOf(a); a < b; ++l) {
    const std::size_t end = std::min(b, lineEnd(l));
    for (std::size_t i = a; i < end;) {
      const std::size_t len = UnitLength(code_, p + i, lineEnd(l) - i);
      if (len == 1 && p[i] < 0x80) {
        out.push_back(static_cast<char>(p[i]));
      } else {
        const char16_t c = len == 2 ? ShownUnit(code_, p + i, 2) : kUndecodable;
        if (c == kUndecodable || !EncodeChar(target, c, out)) return false;
      }
      i += len;
    }
    if (end < b) out += "\r\n";
    a = l + 1 < lineCount() ? lineStart(l + 1) : b;
  }
  return true;
}

bool MemoModel::tooBig(std::size_t n) const {
  const auto [a, b] = selection();
  return size() - (b - a) + n > kCapacity;
}

bool MemoModel::replaceBytes(std::size_t a, std::size_t b, std::string_view ins) {
  if (size() - (b - a) + ins.size() > kCapacity) return false;
  remember(a, b, ins.size());
  ++revision_;
  text_.Replace(a, b - a, ins);
  forgetFrom(a);
  if (listener_) listener_(a);
  return true;
}

bool MemoModel::replaceAll(std::string whole) {
  if (whole.size() > kCapacity) return false;
  text_.Swap(whole);  // whole now holds the text as it was
  rememberWhole(std::move(whole));
  ++revision_;
  text_.Rows();  // index now, while the bytes are at hand
  marks_.clear();
  if (listener_) listener_(0);
  return true;
}

void MemoModel::edited(std::size_t caret) {
  if (size() == 0) given_ = false;
  caret_ = anchor_ = snap(caret);
}

bool MemoModel::setBytes(std::string bytes) {
  EditScope scope(*this, EditKind::Other);
  const bool given = !bytes.empty();
  if (!replaceAll(std::move(bytes))) return false;
  given_ = given;
  caret_ = anchor_ = 0;
  return true;
}

void MemoModel::clear() {
  EditScope scope(*this, EditKind::Other);
  replaceAll(std::string());
  given_ = false;
  caret_ = anchor_ = 0;
}

bool MemoModel::insertCharacters(const QString& s, bool typing) {
  EditScope scope(*this, typing ? EditKind::Typing : EditKind::Other);
  const auto [a, b] = selection();
  const bool replacesAll = a == 0 && b == size();
  const bool onlyTyped = !given_ || replacesAll;
  const Code other = OtherCode(code_);
  if (!Fits(code_, s) && onlyTyped && Fits(other, s)) {
    std::string before, after;
    if (reencode(0, a, other, before) && reencode(b, size(), other, after)) {
      const std::string ins = Encode(other, s);
      const std::size_t caretAt = before.size() + ins.size();
      std::string whole = std::move(before);
      whole += ins;
      whole += after;
      if (!replaceAll(std::move(whole))) return false;
      setCode(other);
      given_ = false;
      edited(caretAt);
      return true;
    }
  }
  const std::string ins = Encode(code_, s);
  if (!replaceBytes(a, b, ins)) return false;
  if (replacesAll) given_ = false;
  edited(a + ins.size());
  return true;
}

bool MemoModel::insertBytes(std::string_view ins) {
  EditScope scope(*this, EditKind::Other);
  const auto [a, b] = selection();
  if (!replaceBytes(a, b, ins)) return false;
  given_ = !ins.empty() || given_;
  edited(a + ins.size());
  return true;
}

bool MemoModel::eraseSelection() {
  const auto [a, b] = selection();
  if (a == b) return false;
  EditScope scope(*this, EditKind::Other);
  replaceBytes(a, b, {});
  edited(a);
  return true;
}

bool MemoModel::eraseUnit(bool forward) {
  if (forward ? caret_ >= size() : caret_ == 0) return false;
  EditScope scope(*this, forward ? EditKind::Delete : EditKind::Backspace);
  const std::size_t from = forward ? caret_ : prev(caret_);
  replaceBytes(from, forward ? next(caret_) : caret_, {});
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
  if (tooBig(content.offered)) {
    *refused = true;
    return PasteKind::Nothing;
  }
  if (content.kind == PasteKind::RawBytes) {
    *refused = !insertBytes(content.bytes);
    return *refused ? PasteKind::Nothing : PasteKind::RawBytes;
  }
  const Code c = content.code;
  const auto [a, b] = selection();
  if (c != code_ && !(a == 0 && b == size())) {
    // Other text stays: the bytes may join it only when it can be re-encoded.
    std::string before, after;
    if (given_ || !reencode(0, a, c, before) || !reencode(b, size(), c, after)) {
      *refused = !insertCharacters(charactersOfBytes());
      return *refused ? PasteKind::Nothing : PasteKind::Characters;
    }
    std::string whole = std::move(before);
    whole += content.bytes;
    const std::size_t caretAt = whole.size();
    whole += after;
    if (!replaceAll(std::move(whole))) {
      *refused = true;
      return PasteKind::Nothing;
    }
    setCode(c);
    given_ = true;
    edited(caretAt);
    return PasteKind::Bytes;
  }
  const Code was = code_;
  setCode(c);
  if (!insertBytes(content.bytes)) {
    setCode(was);
    *refused = true;
    return PasteKind::Nothing;
  }
  return PasteKind::Bytes;
}

PasteKind MemoModel::pasteWhole(const PasteContent& content,
                                const std::function<QString()>& charactersOfBytes, bool* refused) {
  EditScope scope(*this, EditKind::Other);
  clear();
  return paste(content, charactersOfBytes, refused);
}

MemoModel::Stored MemoModel::setCharacters(const QString& s) {
  for (const Code code : {Code::Gb2312, Code::Big5}) {
    if (!Fits(code, s)) continue;
    EditScope scope(*this, EditKind::Other);
    if (!replaceAll(Encode(code, s))) return Stored::TooBig;
    setCode(code);
    given_ = false;
    caret_ = anchor_ = 0;
    return Stored::Yes;
  }
  return Stored::Unfit;
}

void MemoModel::setConversionCode(Code code) {
  if (code == code_) return;
  if (given_ || size() == 0) {
    setCode(code);
    return;
  }
  std::string whole;
  if (!reencode(0, size(), code, whole)) {
    setCode(code);
    given_ = true;
    return;
  }
  // The caret and the anchor stay at the same characters.
  std::string before;
  reencode(0, caret_, code, before);
  const std::size_t caretAt = before.size();
  before.clear();
  reencode(0, anchor_, code, before);
  const std::size_t anchorAt = before.size();
  EditScope scope(*this, EditKind::Other);
  if (whole != bytes()) replaceAll(std::move(whole));  // the same size: within the capacity
  setCode(code);
  caret_ = caretAt;
  anchor_ = anchorAt;
}

}  // namespace gbbig::ui
