#include "cli/stream_convert.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/chunk_stage.h"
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
// chunk buffer for each conversion running at the same time.
constexpr std::size_t kAllChunks = 32 << 20;
// Threads that pay for the plain tables where the input is read by read() (a pipe, mostly),
// one core left for the program that fills it: the reads take turns, and two or three threads
// convert as fast as a pipe fills; more only take turns with each other on more cores.
constexpr unsigned kReadThreads = 3;
// Bytes read before a range, where its thread looks for where the range's characters start.
constexpr std::size_t kLookBack = 4096;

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

// Chunk buffers start on a page, as the ranges read into them start on a page of the file.
// Those of the chunks lie in one mapping of the pipeline (not freed one by one); spares are
// allocated by themselves.
struct FreeBuffer {
  bool owned = true;
  void operator()(std::uint8_t* p) const {
    if (owned) std::free(p);
  }
};
using Buffer = std::unique_ptr<std::uint8_t[], FreeBuffer>;
constexpr std::size_t kPage = 4096;

Buffer NewBuffer(std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage));
  if (!p) throw std::bad_alloc();
  return Buffer(p);
}

// Memory for the chunk buffers of a pipeline.  A large one is mapped, taken by the system page
// by page as the buffers are used, in large pages where it offers them (fewer faults, fewer TLB
// misses).  One smaller than a large page comes from the heap: a large page would be cleared
// whole at the first touch, and mapping and unmapping for every small file of a run that
// converts many side by side makes every thread of it wait for the others' TLBs.
class Mapping {
 public:
  explicit Mapping(std::size_t n) {
    if (n < kLargePage) {
      heap_ = NewBuffer(n);
      base_ = start_ = heap_.get();
      return;
    }
    size_ = n + kLargePage;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    const auto at = reinterpret_cast<std::uintptr_t>(base_);
    start_ = base_ + ((kLargePage - at % kLargePage) % kLargePage);
    madvise(start_, n, MADV_HUGEPAGE);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (!heap_) munmap(base_, size_);
  }
  std::uint8_t* At(std::size_t offset) const { return start_ + offset; }

 private:
  static constexpr std::size_t kLargePage = 2 << 20;
  Buffer heap_;
  std::size_t size_ = 0;
  std::uint8_t* base_;
  std::uint8_t* start_;
};

struct Chunk {
  Buffer data;
  // Where in data the chunk starts: read() copies fastest to an address on the same place in
  // a page as the input's bytes (a copy to a few bytes past it waits on its own stores).
  std::size_t shift = 0;
  std::size_t len = 0;  // the window: the bytes the chunk writes and their context
  ChunkPlace place;
  Buffer room;  // for the chunk conversion
  std::span<const std::uint8_t> converted;
  bool ready = false;
  const std::string* name = nullptr;  // the input the chunk belongs to
  bool failed = false;
  int error = 0;  // why that read failed (0: the file ended early)
  // A chunk of a regular file read by its own thread: the range [offset, offset + range) of the
  // input, the byte after it and, but for the input's first range, kLookBack bytes before it.
  std::shared_ptr<const Input> input;
  off_t offset = 0;
  std::size_t range = 0;
  std::size_t back = 0;
  std::shared_ptr<Boundary> start, end;
};

// The input being read.  Only the thread whose turn it is to read touches it.
struct Source {
  std::shared_ptr<const Input> input;  // shared with the chunks that read it in ranges
  const std::string* name = nullptr;
  // Reading in ranges: the next range starts at offset; there are `ranges` more of them.
  off_t offset = 0;
  std::size_t ranges = 0;
  std::shared_ptr<Boundary> boundary;  // where the next range starts
  bool ranged = false;
  bool atStart = false;  // the next range starts the input
  // Reading by read(): the bytes carried on to the next chunk and where that chunk lies, and
  // where in the input read() goes on (counted from 0 where that is not known).
  std::size_t carried = 0;
  off_t position = 0;
  ChunkPlace place;
};

// Every thread takes its turn to read the next piece of input into a chunk, converts it, and
// writes what is ready in order.  A regular file (with the plain tables, on several threads)
// is handed out in ranges that each thread reads itself, so that only handing them out takes
// turns; pipes, and the standard forms, are read by read() in turn, the cut found at once.
// Output is written in input order by whichever thread finds the first chunk ready.
class Pipeline {
 public:
  Pipeline(const Inputs& inputs, const StreamOptions& o, Output& out, Report& report)
      : inputs_(inputs),
        rule_(o.direction, o.standard),
        conversion_(o.direction, o.table, o.crlf, o.standard),
        threads_(std::max(o.threads, 1u)),
        out_(out),
        report_(report) {
    // Every thread holds a chunk while it converts one, and as many more may wait in order.
    count_ = 2 * static_cast<std::size_t>(threads_);
    capacity_ = o.chunkBytes              ? std::max(o.chunkBytes, CutRule::kStandardLookBack)
                : o.crlf || threads_ == 1 ? kSmallChunk
                                          : kLargeChunk;
    if (!o.chunkBytes && count_ * capacity_ > kAllChunks)
      capacity_ = std::max(kAllChunks / count_ / kPage * kPage, kLeastChunk);
    ranges_ = threads_ > 1 && !o.standard;
    // The program that fills the pipe needs a core too.
    readThreads_ = o.standard ? threads_ : std::clamp(threads_ - 1, 1u, kReadThreads);
    carry_.resize(capacity_);
    stride_ = (kPage + kLookBack + capacity_ + 1 + kPage - 1) / kPage * kPage;
    mapping_.emplace(count_ * stride_);
    range_ = capacity_;  // a chunk holds kLookBack bytes, the range and the byte after it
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
      while (starter && helpers_.size() + 1 < wanted)
        helpers_.emplace_back([this] { Work(false); });
      Process(*c);
    }
  }

  void Process(Chunk& c) {
    if (c.input) ReadRange(c);
    Convert(c);
    Deliver(c);
  }

  Chunk* Acquire() {
    std::unique_lock lock(mutex_);
    if (free_.empty() && chunks_.size() < count_) {
      Chunk& c = chunks_.emplace_back();
      c.data = Buffer(mapping_->At((chunks_.size() - 1) * stride_), FreeBuffer{false});
      if (const std::size_t room = conversion_.Room(kLookBack + capacity_ + 1))
        c.room = NewBuffer(room);
      free_.push_back(&c);
    }
    freeCv_.wait(lock, [this] { return !free_.empty(); });
    Chunk* c = free_.back();
    free_.pop_back();
    c->shift = 0;
    c->len = 0;
    c->place = {};
    c->ready = c->failed = false;
    c->error = 0;
    c->name = nullptr;
    c->range = 0;
    return c;
  }

  // Called with mutex_ held.
  void ReleaseLocked(Chunk* c) {
    c->input.reset();
    c->start.reset();
    c->end.reset();
    free_.push_back(c);
    freeCv_.notify_one();
  }

  bool WriteFailed() {
    std::lock_guard lock(mutex_);
    return writeError_.has_value();
  }

  // Opens the next input; false when there is none left.
  bool OpenNext() {
    while (next_ < inputs_.Names().size()) {
      const std::string& name = inputs_.Names()[next_++];
      auto in = std::shared_ptr<const Input>(new Input(inputs_.Open(name)));
      if (!in->IsOpen()) {
        report_.Message(WithReason(CannotOpenFile(QuotedName(name)), in->Error()));
        std::lock_guard lock(mutex_);
        allRead_ = false;
        continue;
      }
      src_ = Source{};
      src_.input = std::move(in);
      src_.name = &name;
      struct stat st {};
      const off_t at = lseek(src_.input->Fd(), 0, SEEK_CUR);
      src_.position = std::max<off_t>(at, 0);
      if (ranges_ && at >= 0 && fstat(src_.input->Fd(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_size > at) {
        // Every range has the byte after it within the file; what is past the last range (and
        // whatever the file grows by) is read by read().
        src_.ranges = static_cast<std::size_t>(st.st_size - at - 1) / range_;
        if (src_.ranges >= 2) {
          src_.ranged = true;
          src_.offset = at;
          src_.atStart = true;
          src_.boundary = std::make_shared<Boundary>();
          src_.boundary->Tell(false);  // the input's start
        }
      }
      return true;
    }
    return false;
  }

  // Takes the next piece of input in turn: a range that the thread reads itself, or the bytes
  // read by read().  wanted: the threads that pay for what follows (1 when nothing follows).
  // None when everything is read or the output failed.  The chunk is the one freed last, most
  // likely still in a cache.
  Chunk* Take(unsigned& wanted) {
    std::lock_guard turn(turn_);
    for (;;) {
      if (WriteFailed()) return nullptr;
      if (!src_.input && !OpenNext()) return nullptr;
      if (src_.ranged) {
        bool failed;
        {
          std::lock_guard lock(mutex_);
          failed = readFailed_ && lastFailed_ == src_.name;
        }
        if (failed) {
          src_ = Source{};  // the rest of this input is not written
          continue;
        }
        if (src_.ranges > 0) {
          Chunk* c = Acquire();
          TakeRange(*c);
          wanted = threads_;
          return c;
        }
        // Past the ranges: read() goes on after the last range and its pair across the end.
        const bool pair = src_.boundary->Wait();
        const off_t at = src_.offset + (pair ? 1 : 0);
        src_.place.before = src_.boundary->Before(pair);
        src_.ranged = false;
        src_.boundary.reset();
        src_.position = at;
        if (lseek(src_.input->Fd(), at, SEEK_SET) != at) {
          Chunk* c = Acquire();
          EndInput(*c, errno, 0);
          wanted = threads_;
          return c;
        }
      }
      Chunk* c = Acquire();
      TakeRead(*c);
      wanted = c->place.last && next_ == inputs_.Names().size() ? 1 : readThreads_;
      return c;
    }
  }

  void TakeRange(Chunk& c) {
    c.input = src_.input;
    c.name = src_.name;
    c.offset = src_.offset;
    c.range = range_;
    c.place.before.reset();
    c.start = src_.boundary;
    c.end = std::make_shared<Boundary>();
    c.back = src_.atStart ? 0 : kLookBack;
    src_.atStart = false;
    src_.boundary = c.end;
    src_.offset += static_cast<off_t>(range_);
    --src_.ranges;
    Order(c);
  }

  // Reads by read() until a cut is found or the input ends.
  void TakeRead(Chunk& c) {
    c.shift = static_cast<std::size_t>(src_.position - static_cast<off_t>(src_.carried)) % kPage;
    std::uint8_t* d = c.data.get() + c.shift;
    std::memcpy(d, carry_.data(), src_.carried);
    std::size_t n = src_.carried;
    const int fd = src_.input->Fd();
    for (;;) {
      const ssize_t k = ReadSome(fd, d + n, capacity_ - n);
      if (k <= 0) {
        EndInput(c, k < 0 ? errno : 0, n);
        return;
      }
      n += static_cast<std::size_t>(k);
      src_.position += k;
      const ChunkEnd e = rule_.Cut(d, n, src_.place.lead);
      if (e.cut <= src_.place.lead) continue;  // a lone lead byte, or too little for a cut
      src_.carried = n - e.keep;
      std::memcpy(carry_.data(), d + e.keep, src_.carried);
      c.len = e.end;
      c.place = src_.place;
      c.place.trail = e.end - e.cut;
      c.name = src_.name;
      src_.place.before = d[e.cut - 1];
      src_.place.lead = e.cut - e.keep;
      Order(c);
      return;
    }
  }

  // The input ends (error 0) or fails: the n bytes in c convert as its last chunk.
  void EndInput(Chunk& c, int error, std::size_t n) {
    c.len = n;
    c.place = src_.place;
    c.place.last = true;
    c.name = src_.name;
    if (error != 0) {
      report_.Message(WithReason(CannotReadFile(QuotedName(*src_.name)), error));
      std::lock_guard lock(mutex_);
      allRead_ = false;
    }
    src_ = Source{};
    Order(c);
  }

  void Order(Chunk& c) {
    std::lock_guard lock(mutex_);
    order_.push_back(&c);
  }

  // Reads the chunk's range and tells the range after where its own characters end.  Where
  // they start is seen in the bytes before the range, unless a run of lead bytes spans them
  // all: then the range before tells.
  void ReadRange(Chunk& c) {
    std::uint8_t* d = c.data.get();
    if (!ReadAt(c.input->Fd(), d, c.back + c.range + 1, c.offset - static_cast<off_t>(c.back))) {
      c.failed = true;
      c.error = errno;
      c.end->Tell(false);  // nothing after it is written
      return;
    }
    const std::size_t b = c.back;
    const std::uint8_t* r = d + b;
    // Where the range's own characters end is told first: from the range itself where it holds
    // a byte that is no lead byte, else as where they start.
    c.end->last = r[c.range - 1];
    c.end->next = r[c.range];
    if (const auto own = rule_.PairAcrossEndSeen(r, c.range))
      c.end->Tell(*own);
    else if (!rule_.Pairs(r[c.range - 1], r[c.range]))
      c.end->Tell(false);
    else
      c.end->TellAs(c.start, c.range % 2 == 1);
    // Where they start: seen in the bytes before the range, unless a run of lead bytes spans
    // them all; then the range before tells.
    std::optional<bool> seen = false;  // at the input's start no pair spans the start
    if (b > 0) seen = rule_.PairAcrossEndSeen(d, b);
    const std::size_t first = (seen ? *seen : c.start->Wait()) ? 1 : 0;
    const bool pair = rule_.PairAcrossEnd(r, c.range, first);
    c.place.before = b + first > 0 ? std::optional<std::uint8_t>(d[b + first - 1]) : std::nullopt;
    c.place.lead = b + first;
    c.place.trail = pair ? 0 : 1;
    c.len = b + c.range + 1;
  }

  void Convert(Chunk& c) {
    if (c.failed) {
      c.converted = {};
      return;
    }
    if (!conversion_.NeedsSpare()) {
      c.converted =
          conversion_.Convert(c.data.get() + c.shift, c.len, c.place, nullptr, c.room.get());
      return;
    }
    // The conversion writes to a spare buffer, which then takes the chunk's place: the chunk's
    // old buffer becomes the spare.  Spares are made only while every other is in use, so there
    // are never more than conversions at the same time.
    Buffer spare;
    {
      std::lock_guard lock(mutex_);
      if (!spares_.empty()) {
        spare = std::move(spares_.back());
        spares_.pop_back();
      }
    }
    if (!spare) spare = NewBuffer(stride_);  // may become a chunk's
    c.converted =
        conversion_.Convert(c.data.get() + c.shift, c.len, c.place, spare.get(), c.room.get());
    if (c.converted.data() == spare.get()) std::swap(c.data, spare);
    std::lock_guard lock(mutex_);
    spares_.push_back(std::move(spare));
  }

  // Marks the chunk converted and, unless another thread is writing, writes every chunk that
  // is ready, in order.
  void Deliver(Chunk& c) {
    std::unique_lock lock(mutex_);
    c.ready = true;
    if (writing_) return;
    writing_ = true;
    while (!order_.empty() && order_.front()->ready) {
      Chunk* f = order_.front();
      order_.pop_front();
      lock.unlock();
      Write(*f);
      lock.lock();
      ReleaseLocked(f);
    }
    writing_ = false;
  }

  // Writes the converted chunk, or reports that its part of a file could not be read; the
  // chunks of that input after it are not written, so that the output ends where the input's
  // reading failed rather than going on past a gap.  Only one thread at a time writes.
  void Write(Chunk& c) {
    {
      std::lock_guard lock(mutex_);
      if (c.failed) {
        if (!readFailed_ || lastFailed_ != c.name)
          report_.Message(WithReason(CannotReadFile(QuotedName(*c.name)), c.error));
        readFailed_ = true;
        lastFailed_ = c.name;
        allRead_ = false;
      }
      if (readFailed_ && lastFailed_ == c.name) return;
      if (writeError_) return;
    }
    try {
      if (!c.converted.empty()) out_.Write(c.converted.data(), c.converted.size());
      report_.Advance(c.len - c.place.lead - c.place.trail);
    } catch (const PlatformError& e) {
      std::lock_guard lock(mutex_);
      writeError_.emplace(e);
    }
  }

  const Inputs& inputs_;
  const CutRule rule_;
  const ChunkConversion conversion_;
  const unsigned threads_;
  Output& out_;
  Report& report_;
  std::size_t count_;
  std::size_t capacity_;
  bool ranges_;
  unsigned readThreads_;  // that pay where the input is read by read()
  std::size_t range_;
  std::size_t stride_;              // bytes of a chunk buffer
  std::optional<Mapping> mapping_;  // before chunks_: it outlives their buffers
  std::vector<std::thread> helpers_;

  // The turn to read, and what only the thread that has it touches.
  std::mutex turn_;
  std::size_t next_ = 0;  // the next input to open
  Source src_;
  std::vector<std::uint8_t> carry_;

  // Everything else, under mutex_.
  std::mutex mutex_;
  std::condition_variable freeCv_;
  std::deque<Chunk> chunks_;
  std::vector<Chunk*> free_;
  std::deque<Chunk*> order_;
  std::vector<Buffer> spares_;
  bool writing_ = false;
  bool allRead_ = true;
  std::optional<PlatformError> writeError_;
  bool readFailed_ = false;
  const std::string* lastFailed_ = nullptr;
};

}  // namespace

StreamResult ConvertStreams(const Inputs& inputs, const StreamOptions& options, Output& out,
                            Report& report) {
  return Pipeline(inputs, options, out, report).Run();
}

}  // namespace gbbig::cli
