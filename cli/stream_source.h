// An input read by read() in turn (a pipe, a terminal, the rest of a file past its ranges),
// cut into chunks as it comes.
//
// What it guarantees: every chunk ends at a cut of the cut rule (CutRule), and the bytes past
// the cut are carried to the front of the next chunk with the place (ChunkPlace) that chunk
// lies in, so that each converts exactly as within the whole input; a chunk starts where its
// bytes lie in a page of the input (read() copies fastest to an address on the same place in
// a page as the input's bytes: a copy to a few bytes past it waits on its own stores); where a
// limit is given, no byte past it is read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/chunk_stage.h"

namespace gbbig::cli {

class StreamSource {
 public:
  // fd read from position on (counted from 0 where that is not known), its first chunk at
  // place, cut by rule into chunks of up to capacity bytes; at most limit bytes read where one
  // is given.
  StreamSource(const CutRule& rule, int fd, off_t position, ChunkPlace place,
               std::size_t capacity, std::optional<std::uint64_t> limit);

  // A chunk: buf[shift, shift + len) at place; place.last where it ends the input, error then
  // why (0: the input ended, else the errno of the read that failed).
  struct Piece {
    std::size_t shift = 0;
    std::size_t len = 0;
    ChunkPlace place;
    int error = 0;
  };
  // Reads into buf (kPage + capacity bytes) until a cut is found or the input ends.
  Piece Fill(std::uint8_t* buf);

 private:
  const CutRule* rule_;
  int fd_;
  off_t position_;  // where read() goes on
  ChunkPlace place_;  // of the next chunk
  std::size_t capacity_;
  std::optional<std::uint64_t> left_;  // bytes that may still be read
  std::vector<std::uint8_t> carried_;  // to the front of the next chunk
};

}  // namespace gbbig::cli
