// gbbig's streaming: any bytes, read through pipes in pieces of random sizes or from files by
// several threads, as one input or two, give exactly the whole-buffer conversion of each input
// (with --crlf, --standard, --vocabulary and --gbk too; with --vocabulary the output's length
// is its own).  Often every byte below 0x40 but CR and LF is lifted
// into the pair range, so that stretches without a cut after such a byte make the standard forms
// cut with context; as often every byte below 0x20 but CR and LF is stretched into a run of
// lead bytes of any length up to several chunks, so that runs of odd and even length cross
// chunk ends and the ranges of a file learn where their characters start from the range
// before.  Often the threads beyond the first are borrowed from a budget that has fewer free,
// as in a batch run whose workers hold the rest, so that the pipeline runs on fewer threads
// than its chunk pool is made for, or on the calling thread alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/inputs.h"
#include "cli/report.h"
#include "cli/stream_convert.h"
#include "cli/threads.h"
#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/scalar_walk.h"
#include "conversion/standard.h"
#include "conversion/tables.h"
#include "conversion/text.h"
#include "conversion/vocabulary.h"
#include "fuzz/fuzz_support.h"

namespace {

class StringOutput : public gbbig::cli::Output {
 public:
  void Write(const std::uint8_t* data, std::size_t n) override {
    bytes.append(reinterpret_cast<const char*>(data), n);
  }
  std::string bytes;
};

// What a whole-buffer conversion gives: the walk over all bytes (with gbk, the scalar walk of
// the superset pairing), or the standard forms (with gbk, by the superset pairing) or the
// vocabulary's conversion of the whole text; with crlf, the lines divided at CR LF, lone CR or
// lone LF, each followed by CR LF, before the conversion (which leaves every byte below 0x40 as
// it is).
std::string Expected(const std::string& in, bool gbToBig, bool crlf, bool standard, bool gbk,
                     bool vocabulary) {
  const std::uint8_t* table = gbbig::EmbeddedBlock(gbToBig ? "GBTOBIG" : "BIGTOGB").data;
  std::string lines;
  if (!crlf) lines = in;
  for (std::size_t i = 0; crlf && i < in.size(); ++i) {
    if (in[i] == '\r') {
      lines += "\r\n";
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else if (in[i] == '\n') {
      lines += "\r\n";
    } else {
      lines += in[i];
    }
  }
  if (crlf && !lines.empty() &&
      !(lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0))
    lines += "\r\n";
  const auto d = gbToBig ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
  if (gbk && standard)
    return gbbig::StandardConvert(d, gbbig::SupersetTable(d), lines, gbbig::Pairing::Superset);
  if (gbk) {
    std::string out(lines.size(), '\0');
    gbbig::SupersetScalarWalk(d, gbbig::SupersetTable(d),
                              reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
  }
  if (vocabulary) return gbbig::VocabularyConvert(d, table, lines);
  if (standard) return gbbig::StandardConvert(d, table, lines);
  return gbToBig ? gbbig::GbToBigLine(table, lines) : gbbig::BigToGbLine(table, lines);
}

// Every byte below 0x20 but CR and LF becomes a run of lead bytes, of a length that steer
// chooses, up to three times the largest chunk that the fuzzing sets; the text grows to
// about kMaxStretched bytes at most.
std::string Stretched(const std::string& in, gbbig::fuzz::Steer& steer) {
  constexpr std::size_t kMaxStretched = 256 * 1024;
  std::string out;
  for (const char c : in) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 || c == '\r' || c == '\n' || out.size() > kMaxStretched) {
      out += c;
      continue;
    }
    const std::size_t n = 1 + steer.Next(3 * 8192);
    for (std::size_t i = 0; i < n; ++i)
      out += static_cast<char>(gbbig::kLowestLead +
                               (b + i) % (gbbig::kUncovered - gbbig::kLowestLead));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  std::string in(reinterpret_cast<const char*>(data), size);
  const std::size_t shape = steer.Next(3);
  if (shape == 0) {
    for (char& c : in) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < gbbig::kBelowEveryPair && b != '\r' && b != '\n') c = static_cast<char>(0xA1 + b);
    }
  } else if (shape == 1) {
    in = Stretched(in, steer);
  }
  gbbig::cli::StreamOptions options;
  const bool gbToBig = steer.Next(2) == 0;
  options.direction = gbToBig ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
  options.table = gbbig::EmbeddedBlock(gbToBig ? "GBTOBIG" : "BIGTOGB").data;
  options.crlf = steer.Next(2) == 0;
  options.standard = steer.Next(2) == 0;
  options.gbk = steer.Next(2) == 0;
  options.vocabulary = options.standard && !options.gbk && steer.Next(2) == 0;
  if (options.gbk) options.table = gbbig::SupersetTable(options.direction);
  options.threads = 1 + static_cast<unsigned>(steer.Next(4));
  options.chunkBytes = steer.Next(2) == 0 ? 0 : 4096 + steer.Next(4096);
  std::optional<gbbig::cli::ThreadBudget> budget;
  if (steer.Next(2) == 0) {
    budget.emplace(static_cast<unsigned>(steer.Next(options.threads)));
    options.budget = &*budget;
  }
  // One input, or two, each converted as a text of its own.
  std::vector<std::string> texts{in};
  if (steer.Next(2) == 0) {
    const std::size_t at = steer.Next(in.size() + 1);
    texts = {in.substr(0, at), in.substr(at)};
  }
  std::string expected;
  for (const std::string& text : texts)
    expected +=
        Expected(text, gbToBig, options.crlf, options.standard, options.gbk, options.vocabulary);
  gbbig::cli::Report report(-1);
  std::vector<std::string> names;
  std::vector<int> fds;
  const auto name = [](int fd) { return "/proc/self/fd/" + std::to_string(fd); };
  StringOutput out;

  if (steer.Next(2) == 0) {
    // Regular files, read by the workers themselves.
    for (const std::string& text : texts) {
      const int fd = memfd_create("fuzz_stream", 0);
      gbbig::fuzz::Check(fd >= 0);
      gbbig::fuzz::Check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
      names.push_back(name(fd));
      fds.push_back(fd);
    }
    const auto result = gbbig::cli::ConvertStreams({names, false}, options, out, report);
    gbbig::fuzz::Check(result.allRead && !result.writeError);
  } else {
    // Pipes written in pieces of random sizes, one after the other.
    std::vector<int> writeEnds;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      int ends[2];
      gbbig::fuzz::Check(pipe(ends) == 0);
      names.push_back(name(ends[0]));
      fds.push_back(ends[0]);
      writeEnds.push_back(ends[1]);
    }
    std::vector<std::vector<std::size_t>> pieces(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t done = 0; done < texts[i].size();) {
        std::size_t len = std::min(1 + steer.Next(300), texts[i].size() - done);
        // Often a read that ends in a CR, so that its LF comes with the next read.
        const std::size_t cr = texts[i].find('\r', done);
        if (cr != std::string::npos && steer.Next(2) == 0) len = cr + 1 - done;
        pieces[i].push_back(len);
        done += len;
      }
    }
    std::thread writer([&] {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        std::size_t done = 0;
        for (std::size_t len : pieces[i]) {
          gbbig::fuzz::Check(write(writeEnds[i], texts[i].data() + done, len) ==
                             static_cast<ssize_t>(len));
          done += len;
        }
        close(writeEnds[i]);
      }
    });
    const auto result = gbbig::cli::ConvertStreams({names, false}, options, out, report);
    writer.join();
    gbbig::fuzz::Check(result.allRead && !result.writeError);
  }
  for (const int fd : fds) close(fd);
  gbbig::fuzz::Check(out.bytes == expected);
  return 0;
}
