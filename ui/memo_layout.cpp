#include "ui/memo_layout.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <iterator>

#include "conversion/direction.h"

namespace gbbig::ui {
namespace {

// Cells of the advances by unit bytes: the single bytes, then every lead byte from the lowest
// (0xFF included, which still pairs) with trails from the lowest trail of either code.
constexpr std::size_t kLeads = 0x100 - gbbig::kLowestLead;
constexpr std::size_t kTrails = 0x100 - gbbig::kBelowEveryPair;
constexpr std::size_t kCells = 256 + kLeads * kTrails;

}  // namespace

void MemoLayout::setFont(const QFont& font) {
  paintFont_ = font;
  paintFont_.setKerning(false);  // glyphs stand where the caret and the mouse find them
  hexFont_ = paintFont_;
  hexFont_.setPixelSize(std::max(6, QFontInfo(paintFont_).pixelSize() * 3 / 5));
  lineHeight_ = std::max(1, QFontMetrics(paintFont_).lineSpacing());
  widths_.reset();
  wideWidths_.clear();
  unitWidths_.reset();
  marks_.clear();
}

void MemoLayout::forgetFrom(std::size_t a) {
  marks_.erase(marks_.upper_bound(a), marks_.end());
  if (marks_.empty()) return;
  Marks& m = std::prev(marks_.end())->second;
  // A unit that ends at a may pair with what follows it now (a lead byte ending the line).
  while (m.points.size() > 1 && m.points.back().pos >= a) m.points.pop_back();
  m.complete = false;
}

int MemoLayout::controlByte(char32_t c) {
  if (c >= 0x2400 && c <= 0x241F) return static_cast<int>(c - 0x2400);
  return c == 0x2421 ? 0x7F : -1;
}

qreal MemoLayout::advance(QChar c) const {
  if (!widths_) {
    widths_.reset(new float[0x10000]);
    std::fill_n(widths_.get(), 0x10000, -1.0f);
  }
  float& w = widths_[c.unicode()];
  if (w < 0)
    w = static_cast<float>(controlByte(c.unicode()) >= 0
                               ? QFontMetricsF(hexFont_).horizontalAdvance(QStringLiteral("00")) + 5
                               : QFontMetricsF(paintFont_).horizontalAdvance(c));
  return w;
}

qreal MemoLayout::advance(char32_t c) const {
  if (c <= 0xFFFF) return advance(QChar(static_cast<char16_t>(c)));
  const auto [it, fresh] = wideWidths_.try_emplace(c, 0.0f);
  if (fresh)
    it->second =
        static_cast<float>(QFontMetricsF(paintFont_).horizontalAdvance(QString::fromUcs4(&c, 1)));
  return it->second;
}

void MemoLayout::forgetAllIfCodeChanged() const {
  if (code_ == model_.code()) return;
  code_ = model_.code();
  marks_.clear();
  if (unitWidths_) std::fill_n(unitWidths_.get(), kCells, -1.0f);
}

void MemoLayout::prepareUnitWidths() const {
  forgetAllIfCodeChanged();
  if (unitWidths_) return;
  unitWidths_.reset(new float[kCells]);
  std::fill_n(unitWidths_.get(), kCells, -1.0f);
}

// The walks' inner step: the unit widths are ready for the model's code.
inline qreal MemoLayout::cellAdvance(const unsigned char* u, std::size_t len) const {
  float& w = unitWidths_[len == 1 ? u[0]
                                  : 256 + (u[0] - gbbig::kLowestLead) * kTrails +
                                        (u[1] - gbbig::kBelowEveryPair)];
  if (w < 0) w = static_cast<float>(advance(QChar(ShownUnit(code_, u, len))));
  return w;
}

MemoLayout::Marks* MemoLayout::marksOf(std::size_t l) const {
  forgetAllIfCodeChanged();
  const std::size_t start = model_.lineStart(l);
  if (model_.lineEnd(l) - start <= MemoModel::kMarkSpan) return nullptr;
  const auto [it, fresh] = marks_.try_emplace(start);
  if (fresh) it->second.points.push_back({start, 0});
  return &it->second;
}

// Walks the units of a line ending at end from the boundary i, at x, while i < limit and
// more(i, advance of the unit at i) holds; x follows.  Returns where the walk stopped.
template <class More>
std::size_t MemoLayout::walk(std::size_t i, std::size_t limit, std::size_t end, qreal& x,
                             More more) const {
  const auto* p = model_.data();
  const Code code = model_.code();
  prepareUnitWidths();
  while (i < limit) {
    // Run by run: within one the walk needs no look-up.
    const CharRuns::Span run = model_.runAt(i);
    const std::size_t runEnd = std::min(end, run.to);
    const std::size_t stop = std::min(limit, runEnd);
    if (run.chars) {
      while (i < stop) {
        const std::size_t len = std::min(Utf8Length(p[i]), runEnd - i);
        const qreal w = advance(ShownCharacter(DecodeUtf8(p + i, len)));
        if (!more(i, w)) return i;
        x += w;
        i += len;
      }
    } else {
      while (i < stop) {
        const std::size_t len = UnitLength(code, p + i, runEnd - i);
        const qreal w = cellAdvance(p + i, len);
        if (!more(i, w)) return i;
        x += w;
        i += len;
      }
    }
  }
  return i;
}

// Walks line l one span on from its last checkpoint.
void MemoLayout::extendMarks(std::size_t l, Marks& m) const {
  const std::size_t end = model_.lineEnd(l);
  qreal x = m.points.back().x;
  const std::size_t from = m.points.back().pos;
  if (from >= end) {
    m.complete = true;
    return;
  }
  const std::size_t i = walk(from, std::min(end, from + MemoModel::kMarkSpan), end, x,
                             [](std::size_t, qreal) { return true; });
  m.points.push_back({i, x});
  m.complete = i >= end;
}

MemoLayout::Checkpoint MemoLayout::markBefore(std::size_t l, std::size_t pos) const {
  Marks* m = marksOf(l);
  if (m == nullptr) return {model_.lineStart(l), 0};
  while (!m->complete && m->points.back().pos < pos) extendMarks(l, *m);
  const auto it = std::upper_bound(m->points.begin(), m->points.end(), pos,
                                   [](std::size_t v, const Checkpoint& c) { return v < c.pos; });
  return *(it - 1);
}

MemoLayout::Checkpoint MemoLayout::markBeforeX(std::size_t l, qreal x) const {
  Marks* m = marksOf(l);
  if (m == nullptr) return {model_.lineStart(l), 0};
  while (!m->complete && m->points.back().x <= x) extendMarks(l, *m);
  const auto it = std::upper_bound(m->points.begin(), m->points.end(), x,
                                   [](qreal v, const Checkpoint& c) { return v < c.x; });
  return it == m->points.begin() ? *it : *(it - 1);
}

qreal MemoLayout::xAt(std::size_t l, std::size_t pos) const {
  const Checkpoint c = markBefore(l, pos);
  qreal x = c.x;
  walk(c.pos, pos, model_.lineEnd(l), x, [](std::size_t, qreal) { return true; });
  return x;
}

std::size_t MemoLayout::posAtX(std::size_t l, qreal x) const {
  const Checkpoint c = markBeforeX(l, x);
  qreal cum = c.x;
  const std::size_t end = model_.lineEnd(l);
  return walk(c.pos, end, end, cum, [&](std::size_t, qreal w) { return x >= cum + w / 2; });
}

}  // namespace gbbig::ui
