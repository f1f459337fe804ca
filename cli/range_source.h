// A regular file handed out in ranges that each thread reads itself (pread), so that only
// handing them out takes turns.
//
// What it guarantees: the ranges follow each other without a gap, each of the same length
// and each with the byte after it within the file (so the last ends at least one byte before
// the size it was made for); a range read converts exactly as its part of the whole file,
// because where its characters start and end is told across the boundary between it and the
// range before (Boundary), never found by reading the file from its start; a range that fails
// or is dropped unread still tells the range after it (that nothing after it is written), so
// that no thread waits for it for ever.  Finish tells, once the last range is read, where
// read() goes on and the byte before that.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "cli/chunk_stage.h"

namespace gbbig::cli {

struct Boundary;

class RangeSource {
 public:
  // Bytes read before a range, where its thread looks for where the range's characters start.
  static constexpr std::size_t kLookBack = 4096;

  // The ranges of `range` bytes of a file from `at` on, of which `bytes` are left.
  RangeSource(off_t at, std::uint64_t bytes, std::size_t range);

  // Whether there are at least two ranges: fewer do not pay for reading in ranges.
  bool Pays() const { return ranges_ >= 2; }
  bool HasNext() const { return ranges_ > 0; }

  // One range, read by the thread that takes it.
  class Range {
   public:
    Range(Range&&) noexcept = default;
    Range& operator=(Range&&) = delete;
    ~Range();
    // The bytes a buffer needs for it: kLookBack before it (but at the file's start), the
    // range and the byte after it.
    std::size_t Bytes() const { return back_ + range_ + 1; }
    // Reads it into d and tells the range after where its characters end; where its own start
    // is seen in the bytes before it, unless a run of lead bytes spans them all: then the range
    // before tells.  The window to convert: d[0, len) at place.  False when the read fails
    // or the file ends before the range does (errno tells why).
    bool Read(int fd, const CutRule& rule, std::uint8_t* d, std::size_t& len, ChunkPlace& place);

   private:
    friend class RangeSource;
    Range() = default;
    off_t offset_ = 0;
    std::size_t range_ = 0;
    std::size_t back_ = 0;
    std::shared_ptr<Boundary> start_, end_;
    bool told_ = false;  // end_ is told
  };
  // The next range (HasNext).
  Range Next();

  // Where the ranges end: where read() goes on, and the byte before it (none at the input's
  // start).  Waits until the last range is read.
  struct Rest {
    off_t at = 0;
    std::optional<std::uint8_t> before;
  };
  Rest Finish() const;

 private:
  off_t offset_;  // where the next range starts
  std::size_t range_;
  std::size_t ranges_;  // how many more
  bool atStart_ = true;
  std::shared_ptr<Boundary> boundary_;  // where the next range starts
};

}  // namespace gbbig::cli
