// Streaming conversion of files and standard input in bounded memory, on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/report.h"

namespace gbbig::cli {

enum class Direction { GbToBig, BigToGb };

// Where converted bytes go.  Write throws PlatformError when they cannot be written.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(const std::uint8_t* data, std::size_t n) = 0;
};

struct StreamOptions {
  Direction direction = Direction::GbToBig;
  const std::uint8_t* table = nullptr;  // null: double-byte characters are copied
  bool crlf = false;     // lines divided at CR LF, lone CR or lone LF; each ends in CR LF
  unsigned threads = 1;  // 1: everything on the calling thread
  // Bytes a buffer or chunk holds; 0 for the usual sizes.  Tests and fuzzing set it small so
  // that cuts and carried bytes happen often (4096 at the least).
  std::size_t chunkBytes = 0;
};

struct StreamResult {
  bool allRead = true;       // every input was opened and read to its end
  bool writeFailed = false;  // the output failed; the rest was not converted
};

// Converts the inputs in order ("-" is standard input) to out.  An input that cannot be read
// is reported as "Cannot open file NAME" and the others are still converted.
StreamResult ConvertStreams(const std::vector<std::string>& inputs, const StreamOptions& options,
                            Output& out, Report& report);

// Opens an input for reading ("-": standard input, not to be closed); -1 on failure.
int OpenInput(const std::string& name);
// Standard input was closed when the program started: "-" cannot be opened.
void SetStandardInputClosed();
void CloseInput(const std::string& name, int fd);
void WidenPipe(int fd);  // a pipe or FIFO holds up to 1 MiB where the system allows

// Sum of the sizes of the inputs when all are regular files, else -1.
std::int64_t KnownTotalSize(const std::vector<std::string>& inputs);

}  // namespace gbbig::cli
