#include "cli/range_source.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include "system/io.h"

namespace gbbig::cli {

// A place where the ranges of a file meet: whether a pair spans it, told by the thread of the
// range before it, and the bytes on either side of it (none at the input's start).  A range of
// lead bytes alone tells at once that its end is as its start, or the other way, so that a
// long run of them does not wait thread after thread: the answer is followed back to the
// first boundary that knows.  A boundary links back only while that one does not know yet.
struct Boundary {
  std::atomic<int> state{-1};  // -1 until told; 0 or 1: a pair spans it; 2 or 3: as prev, or not
  std::shared_ptr<const Boundary> prev;
  std::optional<std::uint8_t> last, next;  // the bytes before and after it

  void Tell(bool pair) { Store(pair ? 1 : 0); }
  void TellAs(std::shared_ptr<const Boundary> p, bool other) {
    if (const auto known = p->Peek()) return Tell(*known != other);
    prev = std::move(p);
    Store(other ? 3 : 2);
  }
  // Whether a pair spans it; none while that is not told yet.
  std::optional<bool> Peek() const { return Follow(false); }
  bool Wait() const { return *Follow(true); }
  // The byte before the bytes that the range after it writes.
  std::optional<std::uint8_t> Before(bool pair) const { return pair ? next : last; }

 private:
  void Store(int v) {
    state.store(v, std::memory_order_release);
    state.notify_all();
  }
  std::optional<bool> Follow(bool wait) const {
    const Boundary* b = this;
    bool other = false;
    for (;;) {
      const int v = b->state.load(std::memory_order_acquire);
      if (v < 0 && !wait) return std::nullopt;
      if (v < 0) {
        b->state.wait(v, std::memory_order_acquire);
      } else if (v < 2) {
        return (v == 1) != other;
      } else {
        other = other != (v == 3);
        b = b->prev.get();
      }
    }
  }
};

RangeSource::RangeSource(off_t at, std::uint64_t bytes, std::size_t range)
    : offset_(at),
      range_(range),
      // Every range has the byte after it within the file; what is past the last range is
      // read by read().
      ranges_(bytes == 0 ? 0 : static_cast<std::size_t>((bytes - 1) / range)),
      boundary_(std::make_shared<Boundary>()) {
  boundary_->Tell(false);  // the input's start
}

RangeSource::Range RangeSource::Next() {
  Range r;
  r.offset_ = offset_;
  r.range_ = range_;
  r.back_ = atStart_ ? 0 : kLookBack;
  r.start_ = boundary_;
  r.end_ = std::make_shared<Boundary>();
  atStart_ = false;
  boundary_ = r.end_;
  offset_ += static_cast<off_t>(range_);
  --ranges_;
  return r;
}

RangeSource::Rest RangeSource::Finish() const {
  // read() goes on after the last range and its pair across the end.
  const bool pair = boundary_->Wait();
  return {offset_ + (pair ? 1 : 0), boundary_->Before(pair)};
}

RangeSource::Range::~Range() {
  if (end_ && !told_) end_->Tell(false);  // nothing after it is written
}

bool RangeSource::Range::Read(int fd, const CutRule& rule, std::uint8_t* d, std::size_t& len,
                              ChunkPlace& place) {
  told_ = true;
  if (!ReadAt(fd, d, Bytes(), offset_ - static_cast<off_t>(back_))) {
    const int error = errno;
    end_->Tell(false);  // nothing after it is written
    errno = error;
    return false;
  }
  const std::size_t b = back_;
  const std::uint8_t* r = d + b;
  // Where the range's own characters end is told first: from the range itself where it holds
  // a byte that is no lead byte (the superset pairing: one that ends the units), else as where
  // they start.
  end_->last = r[range_ - 1];
  end_->next = r[range_];
  if (const auto own = rule.PairAcrossEndSeen(r, range_))
    end_->Tell(*own);
  else if (const CutRule::AcrossEnd e = rule.PairAcrossEndFromStart(r, range_); e.known)
    end_->Tell(*e.known);
  else
    end_->TellAs(start_, e.other);
  // Where they start: seen in the bytes before the range, unless a run of lead bytes spans
  // them all; then the range before tells.
  std::optional<bool> seen = false;  // at the input's start no pair spans the start
  if (b > 0) seen = rule.PairAcrossEndSeen(d, b);
  const std::size_t first = (seen ? *seen : start_->Wait()) ? 1 : 0;
  const bool pair = rule.PairAcrossEnd(r, range_, first);
  place = {};
  place.before = b + first > 0 ? std::optional<std::uint8_t>(d[b + first - 1]) : std::nullopt;
  place.lead = b + first;
  place.trail = pair ? 0 : 1;
  len = b + range_ + 1;
  return true;
}

}  // namespace gbbig::cli
