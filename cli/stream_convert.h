// Streaming conversion of files and standard input in bounded memory, on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cli/inputs.h"
#include "cli/report.h"
#include "cli/threads.h"
#include "conversion/direction.h"
#include "system/errors.h"

namespace gbbig::cli {

// Where converted bytes go.  Write throws PlatformError when they cannot be written.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(const std::uint8_t* data, std::size_t n) = 0;
};

struct StreamOptions {
  Direction direction = Direction::GbToBig;
  const std::uint8_t* table = nullptr;  // null: double-byte characters are copied
  bool crlf = false;  // lines divided at CR LF, lone CR or lone LF; each ends in CR LF
  // Hanzi to the standard forms of the other side, chosen by context (conversion/standard.h);
  // every other byte as by the table.
  bool standard = false;
  // The standard forms (whatever `standard` says), and where a term of the vocabulary stands
  // as a whole word the other side's term (conversion/vocabulary.h): the output's length is
  // then its own, every byte outside the hanzi converted as by the standard forms.
  bool vocabulary = false;
  // The superset codes (GBK and code page 950) read and written through the superset tables
  // (conversion/tables.h), which `table` then is.
  bool gbk = false;
  // Threads that read, convert and write in turn, the calling thread one of them (1:
  // everything on the calling thread).  Threads that would only take turns with each other
  // are not started: for the plain tables, an input read by read() keeps one fewer busy (one
  // at the least, three at the most).
  unsigned threads = 1;
  // Where set, the threads beyond the calling one are borrowed from it (those that are free
  // when they are wanted) and given back as they end; else up to `threads` are started.
  ThreadBudget* budget = nullptr;
  // Bytes a chunk holds; 0 for the usual sizes.  Tests and fuzzing set it small so that cuts
  // and carried bytes happen often (4096 at the least).
  std::size_t chunkBytes = 0;
};

struct StreamResult {
  bool allRead = true;  // every input was opened and read to its end
  // What the output threw when it failed (the rest was not converted); none when it worked.
  std::optional<PlatformError> writeError;
};

// Converts the inputs in order to out, each as a text of its own.  An input that cannot be
// read is reported as "Cannot open file NAME: REASON", a regular file whose size or
// modification time changed while it was read as "NAME: file changed as we read it" (nothing
// past its size at the start is read, and nothing of it is written once the change is seen);
// the others are still converted.  Memory or a thread that cannot be had ends only the input
// in hand (reported), or the conversion goes on with the threads it has: it never throws.
StreamResult ConvertStreams(const Inputs& inputs, const StreamOptions& options, Output& out,
                            Report& report);

}  // namespace gbbig::cli
