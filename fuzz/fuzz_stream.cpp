// gbbig's streaming: any bytes, read through a pipe in pieces of random sizes or from a file by
// several threads, give exactly the whole-buffer conversion (with --crlf too).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/inputs.h"
#include "cli/report.h"
#include "cli/stream_convert.h"
#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/text.h"
#include "fuzz/fuzz_support.h"

namespace {

class StringOutput : public gbbig::cli::Output {
 public:
  void Write(const std::uint8_t* data, std::size_t n) override {
    bytes.append(reinterpret_cast<const char*>(data), n);
  }
  std::string bytes;
};

// What a whole-buffer conversion gives: the walk over all bytes; with crlf, the lines divided
// at CR LF, lone CR or lone LF, each followed by CR LF.
std::string Expected(const std::string& in, bool gbToBig, bool crlf) {
  const std::uint8_t* table = gbbig::EmbeddedBlock(gbToBig ? "GBTOBIG" : "BIGTOGB").data;
  if (!crlf) return gbToBig ? gbbig::GbToBigLine(table, in) : gbbig::BigToGbLine(table, in);
  std::string lines;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      lines += "\r\n";
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else if (in[i] == '\n') {
      lines += "\r\n";
    } else {
      lines += in[i];
    }
  }
  if (!lines.empty() && !(lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0))
    lines += "\r\n";
  return gbToBig ? gbbig::GbToBigLine(table, lines) : gbbig::BigToGbLine(table, lines);
}

// The open descriptor fd as the one input, by a name that opens it afresh.
gbbig::cli::Inputs ProcFd(int fd) {
  return gbbig::cli::Inputs({"/proc/self/fd/" + std::to_string(fd)}, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  const std::string in(reinterpret_cast<const char*>(data), size);
  gbbig::cli::StreamOptions options;
  const bool gbToBig = steer.Next(2) == 0;
  options.direction = gbToBig ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
  options.table = gbbig::EmbeddedBlock(gbToBig ? "GBTOBIG" : "BIGTOGB").data;
  options.crlf = steer.Next(2) == 0;
  options.threads = 1 + static_cast<unsigned>(steer.Next(4));
  options.chunkBytes = steer.Next(2) == 0 ? 0 : 4096 + steer.Next(4096);
  const std::string expected = Expected(in, gbToBig, options.crlf);
  gbbig::cli::Report report(-1);

  if (steer.Next(2) == 0) {
    // A regular file, read by the workers themselves.
    const int fd = memfd_create("fuzz_stream", 0);
    gbbig::fuzz::Check(fd >= 0);
    gbbig::fuzz::Check(write(fd, in.data(), in.size()) == static_cast<ssize_t>(in.size()));
    StringOutput out;
    const auto result = gbbig::cli::ConvertStreams(ProcFd(fd), options, out, report);
    close(fd);
    gbbig::fuzz::Check(result.allRead && !result.writeFailed);
    gbbig::fuzz::Check(out.bytes == expected);
  } else {
    // A pipe written in pieces of random sizes.
    int fds[2];
    gbbig::fuzz::Check(pipe(fds) == 0);
    std::vector<std::size_t> pieces;
    for (std::size_t done = 0; done < in.size();) {
      std::size_t len = 1 + steer.Next(300);
      if (len > in.size() - done) len = in.size() - done;
      pieces.push_back(len);
      done += len;
    }
    std::thread writer([&] {
      std::size_t done = 0;
      for (std::size_t len : pieces) {
        gbbig::fuzz::Check(write(fds[1], in.data() + done, len) == static_cast<ssize_t>(len));
        done += len;
      }
      close(fds[1]);
    });
    StringOutput out;
    const auto result = gbbig::cli::ConvertStreams(ProcFd(fds[0]), options, out, report);
    writer.join();
    close(fds[0]);
    gbbig::fuzz::Check(result.allRead && !result.writeFailed);
    gbbig::fuzz::Check(out.bytes == expected);
  }
  return 0;
}
