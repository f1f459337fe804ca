#include "ui/memo_box.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontInfo>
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
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "conversion/errors.h"

namespace gbbig::ui {
namespace {

constexpr std::size_t kCapacity = std::size_t{64} << 20;  // 64 MiB
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
// A line longer than this keeps checkpoints this far apart (see MemoBox::Impl::marks).
constexpr std::size_t kMarkSpan = 4096;
// Input methods see the caret's line up to this many bytes either side of the caret.
constexpr std::size_t kImReach = 1024;

[[noreturn]] void ThrowCapacity() { throw gbbig::PlatformError(std::string(kMemoCapacityError)); }

// CR LF stays, a lone CR and a lone LF become CR LF.
std::string NormaliseBreaks(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t from = 0;
  while (from < in.size()) {
    const std::size_t at = in.find_first_of("\r\n", from);
    if (at == std::string_view::npos) break;
    out.append(in.data() + from, at - from);
    out += "\r\n";
    from = at + (in[at] == '\r' && at + 1 < in.size() && in[at + 1] == '\n' ? 2 : 1);
  }
  out.append(in.data() + from, in.size() - from);
  return out;
}

bool ValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      len = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      len = 4, c = b & 0x07;
    else
      return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Characters of a text with its line breaks (CR LF, lone CR, lone LF) as one U+000A each.
std::u32string CodePoints(const QString& s) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(s.size()));
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    if (c == u'\r') {
      out.push_back(U'\n');
      if (i + 1 < n && s.at(i + 1) == u'\n') ++i;
    } else if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
      ++i;
    } else {
      out.push_back(c.unicode());
    }
  }
  return out;
}

bool Fits(ViewCode code, const std::u32string& chars) {
  std::string scratch;
  for (char32_t c : chars) {
    scratch.clear();
    if (c != U'\n' && !EncodeChar(code, c, scratch)) return false;
  }
  return true;
}

// The bytes of typed characters: line breaks CR LF, a character the code lacks "?".
std::string Encode(ViewCode code, const std::u32string& chars) {
  std::string out;
  out.reserve(chars.size() * 2);
  for (char32_t c : chars) {
    if (c == U'\n')
      out += "\r\n";
    else if (!EncodeChar(code, c, out))
      out.push_back('?');
  }
  return out;
}

// Word classes for word moves and double clicks.
int CharClass(QChar c) {
  if (c.isSpace()) return 0;
  if (c.unicode() < 0x80) return c.isLetterOrNumber() || c == u'_' ? 1 : 2;
  return c.isLetterOrNumber() ? 3 : 2;
}

enum class KeyAction {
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
  Delete,
  Backspace,
  NewLine,
  Type,
};

struct KeyBinding {
  QKeySequence::StandardKey key;
  KeyAction action;
  bool select;
};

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
    {QKeySequence::Delete, KeyAction::Delete, false},
    {QKeySequence::InsertParagraphSeparator, KeyAction::NewLine, false},
    {QKeySequence::InsertLineSeparator, KeyAction::NewLine, false},
};

std::pair<KeyAction, bool> ActionOf(const QKeyEvent* e) {
  for (const KeyBinding& b : kBindings)
    if (e->matches(b.key)) return {b.action, b.select};
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_Backspace && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
    return {KeyAction::Backspace, false};
  const QString text = e->text();
  if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) {
      return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control;
    });
    if (printable) return {KeyAction::Type, false};
  }
  return {KeyAction::None, false};
}

}  // namespace

// One line as shown: a character per unit, and the unit's byte offset in the line.
struct ShownLine {
  QString chars;
  std::vector<std::uint32_t> starts;
  std::size_t length = 0;  // bytes of the line

  std::size_t offsetOf(qsizetype k) const {
    return k < chars.size() ? starts[static_cast<std::size_t>(k)] : length;
  }
  // The unit that holds the byte at offset (the line's end: one past the last unit).
  qsizetype indexOf(std::size_t offset) const {
    if (offset >= length) return chars.size();
    return (std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  }
};

struct MemoBox::Impl {
  explicit Impl(MemoBox* box) : q(box) {}

  MemoBox* q;
  // The bytes live in `text`, or in `work` while they are being edited; text() moves them
  // back, so neither a conversion nor an edit copies a whole text after the first edit.
  mutable gbbig::Text text;
  mutable std::string work;
  mutable bool inWork = false;
  std::vector<std::size_t> starts{0};  // the first byte of every shown line
  ViewCode code = ViewCode::Gb2312;
  bool readOnly = false;
  bool given = false;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  qreal desiredX = -1;
  int hOffset = 0;
  QString preedit;
  QBasicTimer blink;
  bool caretShown = true;
  bool dragging = false;
  // Advances by UTF-16 unit, -1 until measured (fonts give them in 1/64 pixels, which a float
  // keeps); made on first use.
  mutable std::unique_ptr<float[]> widths;
  // Advances by unit bytes for the walks over long lines: a single byte b at [b], a pair at
  // [256 + (lead - 0xA1) * 192 + trail - 0x40]; -1 until measured, for unitWidthsCode.
  mutable std::unique_ptr<float[]> unitWidths;
  mutable ViewCode unitWidthsCode = ViewCode::Gb2312;

  // Checkpoints of the long lines (over kMarkSpan bytes), by line start: unit boundaries about
  // kMarkSpan bytes apart with the x at each, found by walking from the line start (pairing
  // cannot restart at an arbitrary byte) and only as far as something needs.  Painting, caret
  // moves and hit tests then walk from the nearest checkpoint, so a 50 MB line costs what is
  // shown.  An edit at a keeps the checkpoints before a in its line (the units before them are
  // the same bytes) and drops the lines after it; a new code or font drops them all.
  struct Checkpoint {
    std::size_t pos;  // a unit boundary, as an offset into the text
    qreal x;          // from the line start
  };
  struct Marks {
    std::vector<Checkpoint> points;  // points[0] is the line start
    bool complete = false;           // the last point is the line end
  };
  mutable std::map<std::size_t, Marks> marks;
  mutable ViewCode marksCode = ViewCode::Gb2312;

  // ---- the byte store and its line index

  const std::string& bytes() const { return inWork ? work : text.Whole(); }
  std::string& edit() {
    if (!inWork) {
      work = text.Whole();
      text.Assign(std::string());
      inWork = true;
    }
    return work;
  }
  std::size_t size() const { return bytes().size(); }
  std::size_t lineCount() const { return starts.size(); }
  std::size_t lineStart(std::size_t l) const { return starts[l]; }
  std::size_t lineEnd(std::size_t l) const {
    return l + 1 < starts.size() ? starts[l + 1] - 2 : size();
  }
  std::size_t lineOf(std::size_t pos) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) -
                                    starts.begin()) -
           1;
  }
  std::string_view line(std::size_t l) const {
    return std::string_view(bytes()).substr(lineStart(l), lineEnd(l) - lineStart(l));
  }

  void reindex() {
    marks.clear();
    starts.assign(1, 0);
    const std::string& s = bytes();
    const char* data = s.data();
    const std::size_t n = s.size();
    for (std::size_t from = 0; from < n;) {
      const void* hit = std::memchr(data + from, '\n', n - from);
      if (hit == nullptr) break;
      const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      if (lf > 0 && data[lf - 1] == '\r') starts.push_back(lf + 1);
      from = lf + 1;
    }
  }

  // After bytes [a, b) became n new bytes: line starts before the change stay, those after it
  // move, and CR LF pairs that touch the new bytes are found again.
  void updateStarts(std::size_t a, std::size_t b, std::size_t n) {
    forgetMarksFrom(a);
    const std::string& s = bytes();
    auto first = std::upper_bound(starts.begin(), starts.end(), a);
    auto last = std::lower_bound(first, starts.end(), b + 2);
    for (auto it = last; it != starts.end(); ++it) *it = *it - (b - a) + n;
    std::vector<std::size_t> found;
    for (std::size_t p = a > 0 ? a - 1 : 0; p < a + n && p + 1 < s.size(); ++p)
      if (s[p] == '\r' && s[p + 1] == '\n') found.push_back(p + 2);
    const auto at = starts.erase(first, last);
    starts.insert(at, found.begin(), found.end());
  }

  // ---- units and positions

  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(bytes().data());
  }
  // The shown text of [from, to), both unit boundaries of one line; starts from `from`.
  ShownLine piece(std::size_t from, std::size_t to) const {
    ShownLine s;
    s.length = to - from;
    DecodeLine(code, std::string_view(bytes()).substr(from, to - from), s.chars, &s.starts);
    return s;
  }
  // The unit at i (a boundary before end, the end of its line): its character and length.
  QChar unitAt(std::size_t i, std::size_t end, std::size_t& len) const {
    len = UnitLength(code, data() + i, end - i);
    return QChar(ShownUnit(code, data() + i, len));
  }

  void forgetMarksFrom(std::size_t a) {
    marks.erase(marks.upper_bound(a), marks.end());
    if (marks.empty()) return;
    Marks& m = std::prev(marks.end())->second;
    // A unit that ends at a may pair with what follows it now (a lead byte ending the line).
    while (m.points.size() > 1 && m.points.back().pos >= a) m.points.pop_back();
    m.complete = false;
  }
  // The checkpoints of line l, or nullptr for a short line.
  Marks* marksOf(std::size_t l) const {
    if (marksCode != code) {
      marks.clear();
      marksCode = code;
    }
    const std::size_t start = lineStart(l);
    if (lineEnd(l) - start <= kMarkSpan) return nullptr;
    const auto [it, fresh] = marks.try_emplace(start);
    if (fresh) it->second.points.push_back({start, 0});
    return &it->second;
  }
  // Walks line l one span on from its last checkpoint.
  void extendMarks(std::size_t l, Marks& m) const {
    const std::size_t end = lineEnd(l);
    std::size_t i = m.points.back().pos;
    qreal x = m.points.back().x;
    if (i >= end) {
      m.complete = true;
      return;
    }
    const std::size_t stop = std::min(end, i + kMarkSpan);
    const auto* p = data();
    while (i < stop) {
      const std::size_t len = UnitLength(code, p + i, end - i);
      x += unitAdvance(p + i, len);
      i += len;
    }
    m.points.push_back({i, x});
    m.complete = i >= end;
  }
  // The last checkpoint at or before the boundary pos of line l (a short line: its start).
  Checkpoint markBefore(std::size_t l, std::size_t pos) const {
    Marks* m = marksOf(l);
    if (m == nullptr) return {lineStart(l), 0};
    while (!m->complete && m->points.back().pos < pos) extendMarks(l, *m);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), pos,
                                     [](std::size_t v, const Checkpoint& c) { return v < c.pos; });
    return *(it - 1);
  }
  // The last checkpoint of line l at or left of x.
  Checkpoint markBeforeX(std::size_t l, qreal x) const {
    Marks* m = marksOf(l);
    if (m == nullptr) return {lineStart(l), 0};
    while (!m->complete && m->points.back().x <= x) extendMarks(l, *m);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), x,
                                     [](qreal v, const Checkpoint& c) { return v < c.x; });
    return it == m->points.begin() ? *it : *(it - 1);
  }

  // The unit boundary at or before pos.
  std::size_t snap(std::size_t pos) const {
    pos = std::min(pos, size());
    const std::size_t l = lineOf(pos);
    const std::size_t end = lineEnd(l);
    if (pos >= end) return end;
    const auto* p = data();
    std::size_t i = markBefore(l, pos).pos;
    while (i < pos) {
      const std::size_t len = UnitLength(code, p + i, end - i);
      if (i + len > pos) break;
      i += len;
    }
    return i;
  }
  std::size_t next(std::size_t pos) const {
    const std::size_t l = lineOf(pos);
    const std::size_t end = lineEnd(l);
    if (pos >= end) return l + 1 < lineCount() ? lineStart(l + 1) : pos;
    return pos + UnitLength(code, data() + pos, end - pos);
  }
  std::size_t prev(std::size_t pos) const {
    const std::size_t l = lineOf(pos);
    const std::size_t start = lineStart(l);
    if (pos <= start) return l > 0 ? lineEnd(l - 1) : pos;
    const auto* p = data();
    const std::size_t end = lineEnd(l);
    std::size_t i = markBefore(l, pos - 1).pos;
    for (;;) {
      const std::size_t len = UnitLength(code, p + i, end - i);
      if (i + len >= pos) return i;
      i += len;
    }
  }
  // Walks back over the units of line l before pos while accept(character) holds; returns
  // the start of the last unit accepted (pos when none was).
  template <class Accept>
  std::size_t scanBack(std::size_t l, std::size_t pos, Accept accept) const {
    const std::size_t start = lineStart(l);
    for (std::size_t to = pos; to > start;) {
      const std::size_t from = markBefore(l, to - 1).pos;
      const ShownLine s = piece(from, to);
      for (qsizetype k = s.chars.size(); k > 0; --k)
        if (!accept(s.chars[k - 1])) return from + s.offsetOf(k);
      to = from;
    }
    return start;
  }
  // Walks on over the units of line l from pos while accept(character) holds.
  template <class Accept>
  std::size_t scanOn(std::size_t l, std::size_t pos, Accept accept) const {
    const std::size_t end = lineEnd(l);
    std::size_t len = 0;
    while (pos < end && accept(unitAt(pos, end, len))) pos += len;
    return pos;
  }
  std::size_t wordNext(std::size_t pos) const {
    const std::size_t l = lineOf(pos);
    const std::size_t end = lineEnd(l);
    if (pos >= end) return next(pos);
    std::size_t len = 0;
    const int cls = CharClass(unitAt(pos, end, len));
    if (cls != 0) pos = scanOn(l, pos, [cls](QChar c) { return CharClass(c) == cls; });
    return scanOn(l, pos, [](QChar c) { return CharClass(c) == 0; });
  }
  std::size_t wordPrev(std::size_t pos) const {
    const std::size_t l = lineOf(pos);
    if (pos <= lineStart(l)) return prev(pos);
    pos = scanBack(l, pos, [](QChar c) { return CharClass(c) == 0; });
    int cls = -1;
    return scanBack(l, pos, [&cls](QChar c) {
      if (cls < 0) cls = CharClass(c);
      return CharClass(c) == cls;
    });
  }
  std::pair<std::size_t, std::size_t> wordAt(std::size_t pos) const {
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

  std::pair<std::size_t, std::size_t> selection() const {
    return {std::min(anchor, caret), std::max(anchor, caret)};
  }
  bool hasSelection() const { return anchor != caret; }

  // Shown text of [a, b), both at unit boundaries; line breaks "\r\n".
  QString shownRange(std::size_t a, std::size_t b) const {
    QString out;
    if (a >= b) return out;
    out.reserve(static_cast<qsizetype>(std::min<std::size_t>(b - a, 1u << 30)));
    const std::size_t l0 = lineOf(a);
    const std::size_t l1 = lineOf(b);
    for (std::size_t l = l0; l <= l1; ++l) {
      const std::size_t from = std::max(a, lineStart(l));
      const std::size_t to = std::min(b, lineEnd(l));
      if (from < to) DecodeLine(code, std::string_view(bytes()).substr(from, to - from), out);
      if (l < l1) out += QStringLiteral("\r\n");
    }
    return out;
  }

  // Re-encodes the bytes [a, b) of typed characters into target; false when a unit does not
  // decode or the target lacks one of its characters.
  bool reencode(std::size_t a, std::size_t b, ViewCode target, std::string& out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes().data());
    for (std::size_t l = lineOf(a); a < b; ++l) {
      const std::size_t end = std::min(b, lineEnd(l));
      for (std::size_t i = a; i < end;) {
        const std::size_t len = UnitLength(code, p + i, lineEnd(l) - i);
        if (len == 1 && p[i] < 0x80) {
          out.push_back(static_cast<char>(p[i]));
        } else {
          const char16_t c = len == 2 ? ShownUnit(code, p + i, 2) : kUndecodable;
          if (c == kUndecodable || !EncodeChar(target, c, out)) return false;
        }
        i += len;
      }
      if (end < b) out += "\r\n";
      a = l + 1 < lineCount() ? lineStart(l + 1) : b;
    }
    return true;
  }

  // ---- metrics

  QFont paintFont() const {
    QFont f = q->font();
    f.setKerning(false);  // glyphs stand where the caret and the mouse find them
    return f;
  }
  int lineHeight() const { return std::max(1, QFontMetrics(paintFont()).lineSpacing()); }
  // Control bytes show as their control pictures (U+2400-U+241F, U+2421), which few fonts
  // have: they are drawn as a small box holding the byte in hex.
  static int controlByte(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x2400 && u <= 0x241F) return u - 0x2400;
    return u == 0x2421 ? 0x7F : -1;
  }
  QFont hexFont() const {
    QFont f = paintFont();
    f.setPixelSize(std::max(6, QFontInfo(paintFont()).pixelSize() * 3 / 5));
    return f;
  }
  qreal advance(QChar c) const {
    if (!widths) {
      widths.reset(new float[0x10000]);
      std::fill_n(widths.get(), 0x10000, -1.0f);
    }
    float& w = widths[c.unicode()];
    if (w < 0)
      w = static_cast<float>(
          controlByte(c) >= 0 ? QFontMetricsF(hexFont()).horizontalAdvance(QStringLiteral("00")) + 5
                              : QFontMetricsF(paintFont()).horizontalAdvance(c));
    return w;
  }
  // The advance of the unit of len bytes at u, as advance() gives it for the unit's character.
  qreal unitAdvance(const unsigned char* u, std::size_t len) const {
    if (!unitWidths || unitWidthsCode != code) {
      constexpr std::size_t kCells = 256 + 95 * 192;  // leads 0xA1-0xFF, trails 0x40-0xFF
      if (!unitWidths) unitWidths.reset(new float[kCells]);
      std::fill_n(unitWidths.get(), kCells, -1.0f);
      unitWidthsCode = code;
    }
    float& w = unitWidths[len == 1 ? u[0] : 256 + (u[0] - 0xA1) * 192 + (u[1] - 0x40)];
    if (w < 0) w = static_cast<float>(advance(QChar(ShownUnit(code, u, len))));
    return w;
  }
  void fontChanged() {
    widths.reset();
    unitWidths.reset();
    marks.clear();
  }
  // The x of the boundary pos of line l, from the line start.
  qreal xAt(std::size_t l, std::size_t pos) const {
    const Checkpoint c = markBefore(l, pos);
    const std::size_t end = lineEnd(l);
    qreal x = c.x;
    const auto* p = data();
    for (std::size_t i = c.pos; i < pos;) {
      const std::size_t len = UnitLength(code, p + i, end - i);
      x += unitAdvance(p + i, len);
      i += len;
    }
    return x;
  }
  qreal caretX() const { return xAt(lineOf(caret), caret); }
  std::size_t firstLine() const {
    return static_cast<std::size_t>(std::max(0, q->verticalScrollBar()->value()));
  }
  std::size_t visibleLines() const {
    return static_cast<std::size_t>(
        std::max(1, (q->viewport()->height() - kMarginY) / lineHeight()));
  }
  std::size_t posAt(QPoint pt) const {
    const int row = static_cast<int>(std::floor(double(pt.y() - kMarginY) / lineHeight()));
    const long long target = static_cast<long long>(firstLine()) + row;
    const std::size_t l = static_cast<std::size_t>(
        std::clamp<long long>(target, 0, static_cast<long long>(lineCount()) - 1));
    return posAtX(l, pt.x() - kMarginX + hOffset);
  }
  // The boundary nearest to x in line l: before the first unit whose middle is right of x.
  std::size_t posAtX(std::size_t l, qreal x) const {
    const Checkpoint c = markBeforeX(l, x);
    const std::size_t end = lineEnd(l);
    qreal cum = c.x;
    const auto* p = data();
    for (std::size_t i = c.pos, len = 0; i < end; i += len) {
      len = UnitLength(code, p + i, end - i);
      const qreal w = unitAdvance(p + i, len);
      if (x < cum + w / 2) return i;
      cum += w;
    }
    return end;
  }
  // The shown characters of the caret's line within kImReach bytes of the caret, for input
  // methods; `from` is where they start.
  ShownLine aroundCaret(std::size_t& from) const {
    const std::size_t l = lineOf(caret);
    const std::size_t start = lineStart(l);
    const std::size_t end = lineEnd(l);
    from = caret - start > kImReach ? snap(caret - kImReach) : start;
    const std::size_t to = end - caret > kImReach ? snap(caret + kImReach) : end;
    return piece(from, to);
  }

  // ---- view

  void updateRange() {
    const std::size_t vis = visibleLines();
    const std::size_t count = lineCount();
    const int max = count > vis ? static_cast<int>(std::min<std::size_t>(count - vis, INT_MAX)) : 0;
    q->verticalScrollBar()->setRange(0, max);
    q->verticalScrollBar()->setPageStep(static_cast<int>(vis));
  }
  void ensureCaretVisible() {
    updateRange();
    const std::size_t l = lineOf(caret);
    const std::size_t first = firstLine();
    const std::size_t vis = visibleLines();
    if (l < first)
      q->verticalScrollBar()->setValue(static_cast<int>(l));
    else if (l >= first + vis)
      q->verticalScrollBar()->setValue(static_cast<int>(l - vis + 1));
    const int usable = std::max(1, q->viewport()->width() - 2 * kMarginX);
    qreal x = caretX();
    if (!preedit.isEmpty())
      for (QChar c : preedit) x += advance(c);
    const int cx = static_cast<int>(std::ceil(x));
    if (cx < hOffset)
      hOffset = std::max(0, cx - usable / 3);
    else if (cx > hOffset + usable - 1)
      hOffset = cx - usable * 2 / 3;
    q->viewport()->update();
  }
  void caretMoved() {
    caretShown = true;
    if (blink.isActive()) blink.start(std::max(1, QApplication::cursorFlashTime() / 2), q);
    ensureCaretVisible();
    if (q->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  void moveTo(std::size_t pos, bool select) {
    caret = pos;
    if (!select) anchor = pos;
    caretMoved();
  }

  // ---- edits

  // Replaces [a, b) by ins; false (nothing changed) beyond the capacity.
  bool replace(std::size_t a, std::size_t b, std::string_view ins) {
    if (size() - (b - a) + ins.size() > kCapacity) return false;
    edit().replace(a, b - a, ins.data(), ins.size());
    updateStarts(a, b, ins.size());
    return true;
  }
  void changed(std::size_t newCaret) {
    if (size() == 0) given = false;
    caret = anchor = snap(newCaret);
    desiredX = -1;
    caretMoved();
    emit q->bytesChanged();
  }

  // Typed or pasted characters in place of the selection; false when refused for capacity.
  bool insertCharacters(const QString& s) {
    const auto [a, b] = selection();
    const bool replacesAll = a == 0 && b == size();
    const bool onlyTyped = !given || replacesAll;
    const std::u32string chars = CodePoints(s);
    if (!Fits(code, chars) && onlyTyped && Fits(OtherCode(code), chars)) {
      std::string before, after;
      const ViewCode other = OtherCode(code);
      if (reencode(0, a, other, before) && reencode(b, size(), other, after)) {
        const std::string ins = Encode(other, chars);
        const std::size_t caretAt = before.size() + ins.size();
        std::string whole = std::move(before);
        whole += ins;
        whole += after;
        if (whole.size() > kCapacity) return false;
        edit() = std::move(whole);
        reindex();
        code = other;
        given = false;
        changed(caretAt);
        return true;
      }
    }
    const std::string ins = Encode(code, chars);
    if (!replace(a, b, ins)) return false;
    if (replacesAll) given = false;
    changed(a + ins.size());
    return true;
  }

  // Given bytes in place of the selection; false when refused for capacity.
  bool insertBytes(std::string_view ins) {
    const auto [a, b] = selection();
    if (!replace(a, b, ins)) return false;
    given = !ins.empty() || given;
    changed(a + ins.size());
    return true;
  }

  bool eraseSelection() {
    const auto [a, b] = selection();
    if (a == b) return false;
    replace(a, b, {});
    changed(a);
    return true;
  }

  static QString findFormat(const QMimeData* md, const QString& type) {
    const QStringList formats = md->formats();
    for (const QString& f : formats)
      if (f.compare(type, Qt::CaseInsensitive) == 0) return f;
    return {};
  }

  // True when n more bytes in place of the selection would exceed the capacity.
  bool tooBig(qsizetype n) const {
    const auto [a, b] = selection();
    return size() - (b - a) + static_cast<std::size_t>(n) > kCapacity;
  }

  PasteKind pasteFrom(const QMimeData* md, bool* refused) {
    *refused = false;
    if (readOnly || md == nullptr) return PasteKind::Nothing;
    for (const ViewCode c : {code, OtherCode(code)}) {
      const QString format = findFormat(md, CharsetMimeType(c));
      if (format.isEmpty()) continue;
      const QByteArray raw = md->data(format);
      if (raw.isEmpty()) continue;
      if (tooBig(raw.size())) {
        *refused = true;
        return PasteKind::Nothing;
      }
      const std::string ins = NormaliseBreaks(std::string_view(raw.constData(), raw.size()));
      const auto [a, b] = selection();
      if (c != code && !(a == 0 && b == size())) {
        // Other text stays: the bytes may join it only when it can be re-encoded.
        std::string before, after;
        if (given || !reencode(0, a, c, before) || !reencode(b, size(), c, after)) {
          QString chars = md->hasText() ? md->text() : QString();
          const bool decode = chars.isEmpty();
          for (std::size_t from = 0; decode && from <= ins.size();) {
            std::size_t to = ins.find("\r\n", from);
            if (to == std::string::npos) to = ins.size();
            DecodeLine(c, std::string_view(ins).substr(from, to - from), chars);
            if (to == ins.size()) break;
            chars += u'\n';
            from = to + 2;
          }
          *refused = !insertCharacters(chars);
          return *refused ? PasteKind::Nothing : PasteKind::Characters;
        }
        std::string whole = std::move(before);
        whole += ins;
        const std::size_t caretAt = whole.size();
        whole += after;
        if (whole.size() > kCapacity) {
          *refused = true;
          return PasteKind::Nothing;
        }
        edit() = std::move(whole);
        reindex();
        code = c;
        given = true;
        changed(caretAt);
        return PasteKind::Bytes;
      }
      const ViewCode was = code;
      code = c;
      if (!insertBytes(ins)) {
        code = was;
        *refused = true;
        return PasteKind::Nothing;
      }
      return PasteKind::Bytes;
    }
    const QByteArray plain = md->data(QStringLiteral("text/plain"));
    if (!plain.isEmpty() && !ValidUtf8(plain)) {
      if (tooBig(plain.size())) {
        *refused = true;
        return PasteKind::Nothing;
      }
      *refused = !insertBytes(NormaliseBreaks(std::string_view(plain.constData(), plain.size())));
      return *refused ? PasteKind::Nothing : PasteKind::RawBytes;
    }
    if (!md->hasText()) return PasteKind::Nothing;
    const QString text = md->text();
    if (text.isEmpty()) return PasteKind::Nothing;
    *refused = !insertCharacters(text);
    return *refused ? PasteKind::Nothing : PasteKind::Characters;
  }

  // The editing commands as the keyboard and the context menu run them: a refusal beeps.
  void typed(const QString& s) {
    if (readOnly) return;
    if (!insertCharacters(s)) QApplication::beep();
  }
  void pasteQuietly() {
    bool refused = false;
    pasteFrom(QGuiApplication::clipboard()->mimeData(), &refused);
    if (refused) QApplication::beep();
  }
};

// ---- MemoBox

MemoBox::MemoBox(QWidget* parent) : QAbstractScrollArea(parent), d_(new Impl(this)) {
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

const gbbig::Text& MemoBox::text() const {
  if (d_->inWork) {
    d_->text.Assign(std::move(d_->work));
    d_->work = std::string();
    d_->inWork = false;
  }
  return d_->text;
}

void MemoBox::setBytes(std::string bytes) {
  if (bytes.size() > kCapacity) ThrowCapacity();
  d_->given = !bytes.empty();
  d_->text.Assign(std::move(bytes));
  d_->work = std::string();
  d_->inWork = false;
  d_->reindex();
  d_->caret = d_->anchor = 0;
  d_->hOffset = 0;
  d_->desiredX = -1;
  d_->updateRange();
  verticalScrollBar()->setValue(0);
  d_->caretMoved();
  emit bytesChanged();
}

void MemoBox::appendLine(std::string_view line) {
  const std::string& s = d_->bytes();
  const bool needsBreak = !s.empty() && !(s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0);
  const std::size_t grow = line.size() + 2 + (needsBreak ? 2 : 0);
  if (s.size() + grow > kCapacity) ThrowCapacity();
  const std::size_t at = s.size();
  std::string& w = d_->edit();
  if (needsBreak) w += "\r\n";
  w.append(line.data(), line.size());
  w += "\r\n";
  d_->updateStarts(at, at, grow);
  d_->given = true;
  d_->updateRange();
  viewport()->update();
  emit bytesChanged();
}

void MemoBox::clear() {
  d_->text.Empty();
  d_->work = std::string();
  d_->inWork = false;
  d_->reindex();
  d_->given = false;
  d_->caret = d_->anchor = 0;
  d_->hOffset = 0;
  d_->desiredX = -1;
  d_->updateRange();
  d_->caretMoved();
  emit bytesChanged();
}

std::size_t MemoBox::capacity() { return kCapacity; }

ViewCode MemoBox::viewCode() const { return d_->code; }

void MemoBox::setViewCode(ViewCode code) {
  if (d_->code == code) return;
  d_->code = code;
  d_->caret = d_->snap(d_->caret);
  d_->anchor = d_->snap(d_->anchor);
  d_->desiredX = -1;
  d_->caretMoved();
}

void MemoBox::setReadOnly(bool readOnly) {
  d_->readOnly = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  d_->preedit.clear();
  viewport()->update();
}

bool MemoBox::isReadOnly() const { return d_->readOnly; }

void MemoBox::selectAll() {
  d_->anchor = 0;
  d_->caret = d_->size();
  viewport()->update();  // the view stays where it is
}

void MemoBox::copy() {
  const auto [a, b] = d_->selection();
  if (a == b) return;
  auto* md = new QMimeData;
  md->setText(d_->shownRange(a, b));
  md->setData(CharsetMimeType(d_->code), QByteArray(d_->bytes().data() + a, qsizetype(b - a)));
  QGuiApplication::clipboard()->setMimeData(md);
}

PasteKind MemoBox::paste() {
  bool refused = false;
  const PasteKind kind = d_->pasteFrom(QGuiApplication::clipboard()->mimeData(), &refused);
  if (refused) ThrowCapacity();
  return kind;
}

void MemoBox::cut() {
  if (d_->readOnly || !d_->hasSelection()) return;
  copy();
  d_->eraseSelection();
}

void MemoBox::deleteSelection() {
  if (!d_->readOnly) d_->eraseSelection();
}

QString MemoBox::shownText() const { return d_->shownRange(0, d_->size()); }

std::size_t MemoBox::caretPosition() const { return d_->caret; }
std::size_t MemoBox::anchorPosition() const { return d_->anchor; }

void MemoBox::setSelection(std::size_t anchor, std::size_t caret) {
  d_->anchor = d_->snap(anchor);
  d_->caret = d_->snap(caret);
  d_->desiredX = -1;
  d_->caretMoved();
}

bool MemoBox::holdsGivenBytes() const { return d_->given; }

QMenu* MemoBox::createContextMenu() {
  auto* menu = new QMenu(this);
  const bool sel = d_->hasSelection();
  const bool editable = !d_->readOnly;
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  const bool canPaste =
      md != nullptr && (md->hasText() || md->hasFormat(CharsetMimeType(ViewCode::Gb2312)) ||
                        md->hasFormat(CharsetMimeType(ViewCode::Big5)));
  auto add = [&](const char* name, const QString& caption, QKeySequence::StandardKey key,
                 bool enabled, auto run) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, run);
  };
  if (editable) add("cut", tr("Cu&t"), QKeySequence::Cut, sel, [this] { cut(); });
  add("copy", tr("&Copy"), QKeySequence::Copy, sel, [this] { copy(); });
  if (editable) {
    add("paste", tr("&Paste"), QKeySequence::Paste, canPaste, [this] { d_->pasteQuietly(); });
    add("delete", tr("&Delete"), QKeySequence::Delete, sel, [this] { deleteSelection(); });
  }
  menu->addSeparator();
  add("selectAll", tr("Select &All"), QKeySequence::SelectAll, d_->size() > 0,
      [this] { selectAll(); });
  return menu;
}

QVariant MemoBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  const std::size_t l = d_->lineOf(d_->caret);
  switch (query) {
    case Qt::ImEnabled:
      return !d_->readOnly;
    case Qt::ImCursorRectangle: {
      const int row = static_cast<int>(l) - static_cast<int>(d_->firstLine());
      const int x = kMarginX - d_->hOffset + static_cast<int>(d_->caretX());
      const QRect r(x, kMarginY + row * d_->lineHeight(), 1, d_->lineHeight());
      return r.translated(viewport()->geometry().topLeft());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition: {
      std::size_t from = 0;
      const ShownLine s = d_->aroundCaret(from);
      return static_cast<int>(s.indexOf(d_->caret - from));
    }
    case Qt::ImAnchorPosition: {
      std::size_t from = 0;
      const ShownLine s = d_->aroundCaret(from);
      const bool near = d_->anchor >= from && d_->anchor <= from + s.length;
      return static_cast<int>(s.indexOf((near ? d_->anchor : d_->caret) - from));
    }
    case Qt::ImSurroundingText: {
      std::size_t from = 0;
      return d_->aroundCaret(from).chars;
    }
    case Qt::ImCurrentSelection: {
      const auto [a, b] = d_->selection();
      return b - a <= (1u << 20) ? d_->shownRange(a, b) : QString();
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
    if (ActionOf(ke).first != KeyAction::None) {
      ke->accept();  // the box's own keys, plain letters included, are not shortcuts here
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void MemoBox::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QFont f = d_->paintFont();
  p.setFont(f);
  const QFontMetricsF fm(f);
  const QFont hexFont = d_->hexFont();
  const int lh = d_->lineHeight();
  const QPalette& pal = palette();
  const QPalette::ColorGroup group =
      !isEnabled() ? QPalette::Disabled : (hasFocus() ? QPalette::Active : QPalette::Inactive);
  const QColor fg = pal.color(group, QPalette::Text);
  const QColor hl = pal.color(group, QPalette::Highlight);
  const QColor hlText = pal.color(group, QPalette::HighlightedText);
  const auto [a, b] = d_->selection();
  const std::size_t first = d_->firstLine();
  const std::size_t caretLine = d_->lineOf(d_->caret);
  const qreal right = viewport()->width();
  const std::size_t rows = static_cast<std::size_t>(viewport()->height() / lh + 2);
  for (std::size_t r = 0; r < rows && first + r < d_->lineCount(); ++r) {
    const std::size_t l = first + r;
    const std::size_t end = d_->lineEnd(l);
    const qreal y = kMarginY + static_cast<qreal>(r) * lh;
    const qreal baseline = y + fm.ascent();
    // From the last checkpoint left of the view (and not after the caret, where the text
    // being composed pushes what follows to the right).
    Impl::Checkpoint from = d_->markBeforeX(l, d_->hOffset - kMarginX);
    if (l == caretLine && from.pos > d_->caret) from = d_->markBefore(l, d_->caret);
    qreal x = kMarginX - d_->hOffset + from.x;
    qreal caretAt = -1;
    std::size_t len = 0;
    for (std::size_t pos = from.pos;; pos += len) {
      if (l == caretLine && pos == d_->caret) {
        if (!d_->preedit.isEmpty()) {
          const qreal at = x;
          p.setPen(fg);
          for (QChar c : d_->preedit) {
            p.drawText(QPointF(x, baseline), QString(c));
            x += d_->advance(c);
          }
          p.drawLine(QPointF(at, baseline + 1), QPointF(x, baseline + 1));
        }
        caretAt = x;
      }
      if (pos >= end || x > right) break;
      const QChar c = d_->unitAt(pos, end, len);
      const qreal w = d_->advance(c);
      if (x + w >= 0) {
        const bool selected = pos >= a && pos < b;
        if (selected) p.fillRect(QRectF(x, y, w, lh), hl);
        p.setPen(selected ? hlText : fg);
        const int control = Impl::controlByte(c);
        if (control < 0) {
          p.drawText(QPointF(x, baseline), QString(c));
        } else {
          const QRectF box(x + 1.5, y + 2.5, w - 3, lh - 5);
          p.drawRect(box);
          p.setFont(hexFont);
          p.drawText(box, Qt::AlignCenter,
                     QStringLiteral("%1").arg(control, 2, 16, QChar(u'0')).toUpper());
          p.setFont(f);
        }
      }
      x += w;
    }
    if (a < b && l + 1 < d_->lineCount() && a <= end && b >= d_->lineStart(l + 1) && x <= right)
      p.fillRect(QRectF(x, y, d_->advance(u' '), lh), hl);  // the selected line break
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
    d_->fontChanged();
    d_->updateRange();
    viewport()->update();
  }
}

void MemoBox::keyPressEvent(QKeyEvent* e) {
  Impl& d = *d_;
  const auto keyAction = ActionOf(e);
  const auto action = keyAction.first;
  const bool select = keyAction.second;
  const auto [a, b] = d.selection();
  auto lineMove = [&](long long lines) {
    if (d.desiredX < 0) d.desiredX = d.caretX();
    const long long target = static_cast<long long>(d.lineOf(d.caret)) + lines;
    const std::size_t l = static_cast<std::size_t>(
        std::clamp<long long>(target, 0, static_cast<long long>(d.lineCount()) - 1));
    const qreal keepX = d.desiredX;
    d.moveTo(d.posAtX(l, keepX), select);
    d.desiredX = keepX;
  };
  switch (action) {
    case KeyAction::None:
      e->ignore();
      return;
    case KeyAction::CharNext:
      d.desiredX = -1;
      d.moveTo(!select && a != b ? b : d.next(d.caret), select);
      break;
    case KeyAction::CharPrev:
      d.desiredX = -1;
      d.moveTo(!select && a != b ? a : d.prev(d.caret), select);
      break;
    case KeyAction::WordNext:
      d.desiredX = -1;
      d.moveTo(d.wordNext(d.caret), select);
      break;
    case KeyAction::WordPrev:
      d.desiredX = -1;
      d.moveTo(d.wordPrev(d.caret), select);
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
      bar->setValue(
          static_cast<int>(std::clamp<long long>(bar->value() + step, 0, bar->maximum())));
      lineMove(step);
      break;
    }
    case KeyAction::LineStart:
      d.desiredX = -1;
      d.moveTo(d.lineStart(d.lineOf(d.caret)), select);
      break;
    case KeyAction::LineEnd:
      d.desiredX = -1;
      d.moveTo(d.lineEnd(d.lineOf(d.caret)), select);
      break;
    case KeyAction::DocStart:
      d.desiredX = -1;
      d.moveTo(0, select);
      break;
    case KeyAction::DocEnd:
      d.desiredX = -1;
      d.moveTo(d.size(), select);
      break;
    case KeyAction::SelectAll:
      selectAll();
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
    case KeyAction::Delete:
      if (d.readOnly) break;
      if (!d.eraseSelection() && d.caret < d.size()) {
        d.replace(d.caret, d.next(d.caret), {});
        d.changed(d.caret);
      }
      break;
    case KeyAction::Backspace:
      if (d.readOnly) break;
      if (!d.eraseSelection() && d.caret > 0) {
        const std::size_t from = d.prev(d.caret);
        d.replace(from, d.caret, {});
        d.changed(from);
      }
      break;
    case KeyAction::NewLine:
      d.typed(QStringLiteral("\n"));
      break;
    case KeyAction::Type:
      d.typed(e->text());
      break;
  }
  e->accept();
}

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
    const qsizetype k = s.indexOf(d_->caret - at);
    const qsizetype from = std::clamp<qsizetype>(k + e->replacementStart(), 0, s.chars.size());
    const qsizetype to = std::clamp<qsizetype>(from + e->replacementLength(), 0, s.chars.size());
    d_->anchor = at + s.offsetOf(from);
    d_->caret = at + s.offsetOf(to);
    if (commit.isEmpty()) d_->eraseSelection();
  }
  if (!commit.isEmpty()) d_->typed(commit);
  d_->ensureCaretVisible();
  e->accept();
  if (!commit.isEmpty()) emit keyReleased();
}

void MemoBox::mousePressEvent(QMouseEvent* e) {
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
  d_->moveTo(d_->posAt(e->position().toPoint()), true);
}

void MemoBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) d_->dragging = false;
}

void MemoBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const auto [from, to] = d_->wordAt(d_->posAt(e->position().toPoint()));
  d_->anchor = from;
  d_->caret = to;
  d_->dragging = false;
  d_->caretMoved();
}

void MemoBox::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void MemoBox::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  d_->caretShown = true;
  const int flash = QApplication::cursorFlashTime();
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
  if (e->timerId() == d_->blink.timerId()) {
    d_->caretShown = !d_->caretShown;
    viewport()->update();
    return;
  }
  QAbstractScrollArea::timerEvent(e);
}

void MemoBox::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace gbbig::ui
