/*
 * Reads a descriptor and cuts its bytes into chunks. Each Fill puts the bytes left by the last one
 * first and reads on until the rule finds a cut. The tail and its place are state for the next
 * call, so calls follow input order.
 */
#include "cli/stream_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/chunk_pool.h"
#include "system/io.h"

namespace gbbig::cli {

StreamSource::StreamSource(const CutRule& rule, int fd, off_t position, ChunkPlace place,
                           std::size_t capacity, std::optional<std::uint64_t> limit)
    : rule_(&rule), fd_(fd), position_(position), place_(place), capacity_(capacity),
      left_(limit) {}

StreamSource::Piece StreamSource::Fill(std::uint8_t* buf) {
  Piece p;
  const std::size_t carried = carried_.size();
  // position_ counts the carried bytes too, so the chunk begins that far before it.
  p.shift = static_cast<std::size_t>(position_ - static_cast<off_t>(carried)) % ChunkPool::kPage;
  std::uint8_t* d = buf + p.shift;
  if (carried != 0) std::memcpy(d, carried_.data(), carried);
  std::size_t n = carried;
  for (;;) {
    std::size_t want = capacity_ - n;
    if (left_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *left_));
    // A used-up limit ends the input here without another read.
    const ssize_t k = want == 0 && left_ ? 0 : ReadSome(fd_, d + n, want);
    if (k <= 0) {
      // The input ends (or fails): the n bytes convert as its last chunk.
      p.error = k < 0 ? errno : 0;
      p.len = n;
      p.place = place_;
      p.place.last = true;
      carried_.clear();
      return p;
    }
    n += static_cast<std::size_t>(k);
    position_ += k;
    if (left_) *left_ -= static_cast<std::uint64_t>(k);
    const ChunkEnd e = rule_->Cut(d, n, place_.lead);
    if (e.cut <= place_.lead) continue;  // a lone lead byte, or too little for a cut
    // With keep 90, cut 92 and end 95, this chunk takes 95 bytes, 3 of them trail, and the next
    // starts at byte 90 with a lead of 2.
    carried_.assign(d + e.keep, d + n);
    p.len = e.end;
    p.place = place_;
    p.place.trail = e.end - e.cut;
    place_.before = d[e.cut - 1];
    place_.lead = e.cut - e.keep;
    return p;
  }
}

}  // namespace gbbig::cli
