// How a memo box's text lies on screen, with no widget of its own: the advance of every unit in
// the box's font, the x of a position in its line, and the position nearest an x.
//
// Advances are measured once per character (fonts give them in 1/64 pixels, which a float
// keeps) and once per unit's bytes for the walks over long lines of bytes.  A line longer than
// MemoModel::kMarkSpan bytes keeps checkpoints about that far apart with the x at each, found
// by walking from the line start (pairing cannot restart at an arbitrary byte) and only as far
// as something needs; painting, caret moves and hit tests walk from the nearest one, so a 50 MB
// line costs what is shown.  An edit at a keeps the checkpoints before a in its line (the units
// before them are the same bytes) and drops the lines after it; a new code or font drops all.
#pragma once

#include <QFont>
#include <QtGlobal>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "ui/memo_model.h"
#include "ui/view_codec.h"

namespace gbbig::ui {

class MemoLayout {
 public:
  explicit MemoLayout(const MemoModel& model) : model_(model) {}

  void setFont(const QFont& font);  // drops every measure
  void forgetFrom(std::size_t a);   // the bytes from a changed (or their code, a = 0)

  const QFont& paintFont() const { return paintFont_; }
  const QFont& hexFont() const { return hexFont_; }
  int lineHeight() const { return lineHeight_; }
  // Control bytes show as their control pictures (U+2400-U+241F, U+2421), which few fonts
  // have: they are drawn as a small box holding the byte in hex.  The byte, or -1.
  static int controlByte(char32_t c);

  qreal advance(QChar c) const;
  qreal advance(char32_t c) const;  // also beyond the Basic Multilingual Plane

  struct Checkpoint {
    std::size_t pos;  // a unit boundary, as an offset into the text
    qreal x;          // from the line start
  };
  // The last checkpoint of line l at or before the boundary pos (a short line: its start).
  Checkpoint markBefore(std::size_t l, std::size_t pos) const;
  // The last checkpoint of line l at or left of x.
  Checkpoint markBeforeX(std::size_t l, qreal x) const;
  // The x of the boundary pos of line l, from the line start.
  qreal xAt(std::size_t l, std::size_t pos) const;
  // The boundary nearest to x in line l: before the first unit whose middle is right of x.
  std::size_t posAtX(std::size_t l, qreal x) const;

 private:
  struct Marks {
    std::vector<Checkpoint> points;  // points[0] is the line start
    bool complete = false;           // the last point is the line end
  };
  Marks* marksOf(std::size_t l) const;
  void extendMarks(std::size_t l, Marks& m) const;
  void forgetAllIfCodeChanged() const;
  void prepareUnitWidths() const;
  qreal cellAdvance(const unsigned char* u, std::size_t len) const;
  template <class More>
  std::size_t walk(std::size_t i, std::size_t limit, std::size_t end, qreal& x, More more) const;

  const MemoModel& model_;
  QFont paintFont_;
  QFont hexFont_;
  int lineHeight_ = 1;
  // Measures: caches that queries fill, so they change nothing that shows.  Advances by UTF-16
  // unit, -1 until measured; advances by unit bytes for code_, a single byte b at [b], then a
  // cell for every lead and trail that can pair in either code, -1 until measured.
  mutable std::unique_ptr<float[]> widths_;
  mutable std::map<char32_t, float> wideWidths_;  // beyond the Basic Multilingual Plane
  mutable std::unique_ptr<float[]> unitWidths_;
  mutable std::map<std::size_t, Marks> marks_;
  mutable Code code_ = Code::Gb2312;
};

}  // namespace gbbig::ui
