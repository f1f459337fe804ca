#include "cli/stream_convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/chunk_pool.h"
#include "cli/chunk_stage.h"
#include "cli/range_source.h"
#include "cli/stream_source.h"
#include "system/errors.h"
#include "system/io.h"
#include "system/quote.h"

namespace gbbig::cli {
namespace {

constexpr std::size_t kSmallChunk = 256 * 1024;  // with --crlf, and on one thread
constexpr std::size_t kLargeChunk = 512 * 1024;
constexpr std::size_t kLeastChunk = 64 * 1024;
// Bytes of chunk buffers at most, however many threads there are: past it the chunks shrink
// (down to kLeastChunk).  --crlf adds twice as much for its output, the standard forms a spare
// chunk buffer for each conversion running at the same time, the vocabulary its output beside
// each chunk (about the chunk's size; at most 2.5 times it, where every term grew as much as
// the data's most, and twice that with --crlf).
constexpr std::size_t kAllChunks = 32 << 20;
// Threads that pay for the plain tables where the input is read by read() (a pipe, mostly),
// one core left for the program that fills it: the reads take turns, and two or three threads
// convert as fast as a pipe fills; more only take turns with each other on more cores.
constexpr unsigned kReadThreads = 3;
constexpr std::size_t kPage = ChunkPool::kPage;
constexpr std::size_t kLookBack = RangeSource::kLookBack;

// Runs f; where it threw because memory or a thread could not be had, the errno that says so
// (ENOMEM, or the system_error's), else none.
template <class F>
std::optional<int> FailureOf(F&& f) {
  try {
    f();
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::system_error& e) {
    return e.code().value();
  }
}

// An input being converted, shared by the chunks read from it.
struct OpenInput {
  OpenInput(const Inputs& inputs, const std::string& n) : file(inputs.Open(n)), name(n) {}

  // Whether a regular file's size or modification time is no longer what it was when it was
  // opened: it changed while it was read, and what was read may be of neither its old nor its
  // new content.
  bool Changed() const {
    struct stat now {};
    if (!atOpen || fstat(file.Fd(), &now) != 0) return false;
    return now.st_size != atOpen->st_size || now.st_mtim.tv_sec != atOpen->st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != atOpen->st_mtim.tv_nsec;
  }

  const Input file;
  const std::string& name;
  std::optional<struct stat> atOpen;  // a regular file, as it was when opened
  bool failed = false;  // under the pipeline's mutex: told, and the rest of it is not written
  std::size_t outside = 0;  // characters of the superset codes only, of the chunks written
};

// "NAME: 3 characters outside GB2312 (GBK?) were copied as bytes; --gbk converts them": an
// input converted without --gbk held characters that only the superset codes have.
std::string OutsideCopied(std::string_view name, std::size_t count, Direction d) {
  return std::string(name) + ": " + std::to_string(count) +
         (count == 1 ? " character" : " characters") +
         (d == Direction::GbToBig ? " outside GB2312 (GBK?)" : " outside Big5 (code page 950?)") +
         (count == 1 ? " was" : " were") + " copied as bytes; --gbk converts them";
}

// Why an input ends before its end.
struct Failure {
  int error = 0;         // the errno of what failed
  bool changed = false;  // the file changed as it was read
  // The chunk that tells it is written first: read() failed after the chunk's bytes.
  bool afterChunk = false;
};

// One piece of an input on its way through: read (by read() in turn, or as a range by the
// thread that takes it), converted, and written in order.
struct Chunk {
  ChunkPool::Buffer buffer;
  std::shared_ptr<OpenInput> input;
  std::optional<RangeSource::Range> range;  // a range that the thread that takes it reads
  // The window in buffer: the bytes the chunk writes and their context, at place.
  std::size_t shift = 0;
  std::size_t len = 0;
  ChunkPlace place;
  std::span<const std::uint8_t> converted;
  ChunkText text;  // what converted lies in with the vocabulary, whose length is its own
  std::size_t outside = 0;  // characters of the superset codes only, copied as bytes
  std::optional<Failure> failure;
  bool ready = false;  // converted (under the pipeline's mutex)
};

// The input being read: a regular file in ranges, then (or any input from its start) by
// read().  Only the thread whose turn it is to read touches it.
struct Source {
  std::shared_ptr<OpenInput> input;
  std::optional<RangeSource> ranges;
  std::optional<StreamSource> stream;
};

// Every thread takes its turn to take the next piece of input (a range that it then reads
// itself, or bytes read by read() in its turn), converts it, and writes what is ready in
// order.  What the pipeline itself keeps is only that: whose turn it is to take, the order of
// the chunks, and who writes (whichever thread finds the first chunk ready).  A failure of
// one input ends only that input, told when its chunks come to be written, so that the output
// ends where the input's reading failed rather than going on past a gap.
class Pipeline {
 public:
  Pipeline(const Inputs& inputs, const StreamOptions& o, Output& out, Report& report)
      : inputs_(inputs),
        direction_(o.direction),
        rule_(o.direction, o.standard || o.vocabulary, o.gbk, o.vocabulary),
        conversion_(o.direction, o.table, o.crlf, o.standard || o.vocabulary, o.gbk, o.vocabulary),
        threads_(std::max(o.threads, 1u)),
        ownBudget_(threads_ - 1),
        budget_(o.budget ? *o.budget : ownBudget_),
        out_(out),
        report_(report) {
    // Every thread holds a chunk while it converts one, and as many more may wait in order.
    const std::size_t count = 2 * static_cast<std::size_t>(threads_);
    capacity_ = o.chunkBytes              ? std::max(o.chunkBytes, CutRule::kStandardLookBack)
                : o.crlf || threads_ == 1 ? kSmallChunk
                                          : kLargeChunk;
    if (!o.chunkBytes && count * capacity_ > kAllChunks)
      capacity_ = std::max(kAllChunks / count / kPage * kPage, kLeastChunk);
    ranges_ = threads_ > 1 && !o.standard && !o.vocabulary;
    // The program that fills the pipe needs a core too.
    readThreads_ =
        o.standard || o.vocabulary ? threads_ : std::clamp(threads_ - 1, 1u, kReadThreads);
    // A chunk read by read() starts up to a page in; one read in a range holds kLookBack
    // bytes, the range (capacity_ bytes) and the byte after it.
    pool_.emplace(count, kPage + kLookBack + capacity_ + 1,
                  conversion_.Room(kLookBack + capacity_ + 1));
    helpers_.reserve(threads_ - 1);
  }

  StreamResult Run() {
    Work(true);
    for (std::thread& t : helpers_) t.join();
    StreamResult result;
    result.allRead = allRead_;
    result.writeError = writeError_;
    return result;
  }

 private:
  // The calling thread (starter) starts the others as they are wanted.
  void Work(bool starter) {
    for (;;) {
      unsigned wanted = 1;
      Chunk* c = Take(wanted);
      if (!c) return;
      if (starter) StartHelpers(wanted);
      Process(*c);
    }
  }

  // Starts threads until wanted work, as far as the budget has them free; where the system
  // cannot start one, no more are asked for and the conversion goes on with those it has.
  void StartHelpers(unsigned wanted) {
    while (!refused_ && helpers_.size() + 1 < wanted && budget_.TryTake()) {
      const auto refused = FailureOf([this] {
        helpers_.emplace_back([this] {
          Work(false);
          budget_.Give();
        });
      });
      if (refused) {
        budget_.Give();
        refused_ = true;
      }
    }
  }

  void Process(Chunk& c) {
    const auto failure = FailureOf([&] {
      // A range that cannot be read whole, most likely, lies past the end of a file that
      // shrank.
      if (c.range && !c.range->Read(c.input->file.Fd(), rule_, c.buffer.Data(), c.len, c.place))
        c.failure = Failure{errno, c.input->Changed()};
      else
        Convert(c);
    });
    if (failure) c.failure = Failure{*failure};
    Deliver(c);
  }

  bool WriteFailed() {
    std::lock_guard lock(mutex_);
    return writeError_.has_value();
  }

  bool Failed(const OpenInput& in) {
    std::lock_guard lock(mutex_);
    return in.failed;
  }

  // Tells why an input could not be converted; the rest of it is not written.
  void FailLocked(OpenInput& in, const Failure& f) {
    in.failed = true;
    allRead_ = false;
    report_.Message(f.changed ? FileChangedAsRead(QuotedName(in.name))
                              : WithReason(CannotReadFile(QuotedName(in.name)), f.error));
  }

  void Unopened(const std::string& name, int error) {
    report_.Message(WithReason(CannotOpenFile(QuotedName(name)), error));
    std::lock_guard lock(mutex_);
    allRead_ = false;
  }

  // Opens the next input; false when there is none left.
  bool OpenNext() {
    while (next_ < inputs_.Names().size()) {
      const std::string& name = inputs_.Names()[next_++];
      const auto error = FailureOf([&] {
        auto in = std::make_shared<OpenInput>(inputs_, name);
        if (!in->file.IsOpen()) return Unopened(name, in->file.Error());
        const int fd = in->file.Fd();
        const off_t at = lseek(fd, 0, SEEK_CUR);
        // A regular file is read up to the size it has now, and no further: what it grows by
        // is a change, seen when it has been read.  A file that tells no size (as those of
        // /proc) is read to its end.
        std::optional<std::uint64_t> left;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
          in->atOpen = st;
          if (at >= 0 && st.st_size > at) left = static_cast<std::uint64_t>(st.st_size - at);
        }
        Source s;
        s.input = std::move(in);
        if (ranges_ && left)
          if (RangeSource r(at, *left, capacity_); r.Pays()) s.ranges.emplace(std::move(r));
        if (!s.ranges) s.stream.emplace(rule_, fd, std::max<off_t>(at, 0), ChunkPlace{}, capacity_, left);
        src_ = std::move(s);
      });
      if (error) Unopened(name, *error);
      if (src_.input) return true;
    }
    return false;
  }

  // Takes the next piece of input in turn.  wanted: the threads that pay for what follows (1
  // when nothing follows).  None when everything is read or the output failed.  Memory that
  // cannot be had ends the input in hand.
  Chunk* Take(unsigned& wanted) {
    std::lock_guard turn(turn_);
    for (;;) {
      if (WriteFailed()) return nullptr;
      if (!src_.input && !OpenNext()) return nullptr;
      const std::shared_ptr<OpenInput> in = src_.input;
      Chunk* c = nullptr;
      if (const auto error = FailureOf([&] { c = TakeFrom(wanted); })) {
        std::lock_guard lock(mutex_);
        if (!in->failed) FailLocked(*in, Failure{*error});
        src_ = Source{};
      }
      if (c) return c;
    }
  }

  // The next chunk of the input in hand; none where that input is done with.  The chunk's
  // buffer is the one freed last, most likely still in a cache.
  Chunk* TakeFrom(unsigned& wanted) {
    if (src_.ranges) {
      if (Failed(*src_.input)) {
        src_ = Source{};  // the rest of this input is not written
        return nullptr;
      }
      if (src_.ranges->HasNext()) {
        Chunk c;
        c.buffer = pool_->Take();
        c.input = src_.input;
        c.range.emplace(src_.ranges->Next());
        wanted = threads_;
        return &Order(std::move(c));
      }
      // Past the ranges: read() goes on after the last range and its pair across the end.
      const RangeSource::Rest rest = src_.ranges->Finish();
      src_.ranges.reset();
      const int fd = src_.input->file.Fd();
      if (lseek(fd, rest.at, SEEK_SET) != rest.at) {
        Chunk c;
        c.buffer = pool_->Take();
        c.input = src_.input;
        c.place.last = true;
        c.failure = Failure{errno, false, true};
        src_ = Source{};
        wanted = threads_;
        return &Order(std::move(c));
      }
      ChunkPlace place;
      place.before = rest.before;
      const off_t size = src_.input->atOpen->st_size;
      src_.stream.emplace(rule_, fd, rest.at, place, capacity_,
                          static_cast<std::uint64_t>(std::max<off_t>(size - rest.at, 0)));
    }
    Chunk c;
    c.buffer = pool_->Take();
    c.input = src_.input;
    const StreamSource::Piece p = src_.stream->Fill(c.buffer.Data());
    c.shift = p.shift;
    c.len = p.len;
    c.place = p.place;
    if (p.error != 0) c.failure = Failure{p.error, false, true};
    if (p.place.last) src_ = Source{};
    wanted = p.place.last && next_ == inputs_.Names().size() ? 1 : readThreads_;
    return &Order(std::move(c));
  }

  Chunk& Order(Chunk&& c) {
    std::lock_guard lock(mutex_);
    return order_.emplace_back(std::move(c));
  }

  void Convert(Chunk& c) {
    std::uint8_t* data = c.buffer.Data() + c.shift;
    c.outside = conversion_.OutsideCount(data + c.place.lead, c.len - c.place.lead - c.place.trail);
    if (!conversion_.NeedsSpare()) {
      c.converted = conversion_.Convert(data, c.len, c.place, nullptr, c.buffer.Room(), &c.text);
      return;
    }
    // The conversion writes to a spare buffer, which then takes the chunk's place: the chunk's
    // old buffer becomes the spare.
    ChunkPool::Spare spare = pool_->TakeSpare();
    c.converted = conversion_.Convert(data, c.len, c.place, spare.Data(), c.buffer.Room());
    if (c.converted.data() == spare.Data()) ChunkPool::Exchange(c.buffer, spare);
  }

  // Marks the chunk converted and, unless another thread is writing, writes every chunk that
  // is ready, in order.
  void Deliver(Chunk& c) {
    std::unique_lock lock(mutex_);
    c.ready = true;
    if (writing_) return;
    writing_ = true;
    while (!order_.empty() && order_.front().ready) {
      Chunk& f = order_.front();
      lock.unlock();
      Write(f);
      lock.lock();
      order_.pop_front();  // its buffer goes back to the pool
    }
    writing_ = false;
  }

  // Writes the converted chunk, or tells why its input ends here; the chunks of that input
  // after it are not written.  Only one thread at a time writes.
  void Write(Chunk& c) {
    OpenInput& in = *c.input;
    std::optional<Failure> failure = c.failure;
    // The input's last chunk: every other one is read by now, and a regular file must still be
    // as it was when it was opened.
    if (!failure && c.place.last && in.Changed()) failure = Failure{0, true};
    {
      std::lock_guard lock(mutex_);
      if (in.failed || writeError_) return;
      if (failure) FailLocked(in, *failure);
      if (failure && !failure->afterChunk) return;
    }
    try {
      if (!c.converted.empty()) out_.Write(c.converted.data(), c.converted.size());
      report_.Advance(c.len - c.place.lead - c.place.trail);
      in.outside += c.outside;
      if (c.place.last && in.outside > 0)
        report_.Message(OutsideCopied(QuotedName(in.name), in.outside, direction_));
    } catch (const PlatformError& e) {
      std::lock_guard lock(mutex_);
      writeError_.emplace(e);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      writeError_.emplace(std::string(kStreamWriteError), ENOMEM);
    }
  }

  const Inputs& inputs_;
  const Direction direction_;
  const CutRule rule_;
  const ChunkConversion conversion_;
  const unsigned threads_;
  ThreadBudget ownBudget_;  // where the options bring none
  ThreadBudget& budget_;
  Output& out_;
  Report& report_;
  std::size_t capacity_;
  bool ranges_;
  unsigned readThreads_;            // that pay where the input is read by read()
  std::optional<ChunkPool> pool_;   // before the chunks: it outlives their buffers
  std::vector<std::thread> helpers_;
  bool refused_ = false;  // the system could not start a thread

  // The turn to take, and what only the thread that has it touches.
  std::mutex turn_;
  std::size_t next_ = 0;  // the next input to open
  Source src_;

  // Everything else, under mutex_.
  std::mutex mutex_;
  std::deque<Chunk> order_;  // taken, not yet written, in input order
  bool writing_ = false;
  bool allRead_ = true;
  std::optional<PlatformError> writeError_;
};

}  // namespace

StreamResult ConvertStreams(const Inputs& inputs, const StreamOptions& options, Output& out,
                            Report& report) {
  std::optional<Pipeline> pipeline;
  if (const auto error = FailureOf([&] { pipeline.emplace(inputs, options, out, report); })) {
    // Not even one chunk buffer: none of the inputs can be converted.
    for (const std::string& name : inputs.Names())
      report.Message(WithReason(CannotReadFile(QuotedName(name)), *error));
    StreamResult result;
    result.allRead = false;
    return result;
  }
  return pipeline->Run();
}

}  // namespace gbbig::cli
