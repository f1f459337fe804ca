#include "cli/stream_convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/chunk_stage.h"
#include "cli/descriptors.h"
#include "conversion/errors.h"

namespace gbbig::cli {
namespace {

// Chunks in flight at most: with 512 KiB each (256 KiB and their 512 KiB of --crlf output),
// 8 or 12 MiB in all, whatever the input.  The standard forms add a spare chunk buffer for
// each conversion running at the same time: at most as many more.
constexpr std::size_t kMaxChunks = 16;
constexpr std::size_t kSmallChunk = 256 * 1024;  // with --crlf, and on one thread
constexpr std::size_t kLargeChunk = 512 * 1024;

struct Chunk {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t len = 0;  // the window: the bytes the chunk writes and their context
  ChunkPlace place;
  std::unique_ptr<std::uint8_t[]> room;  // for the chunk conversion
  std::span<const std::uint8_t> converted;
  bool ready = false;
  // A chunk of a regular file may be read by its worker: len bytes from offset of fd.
  int fd = -1;
  off_t offset = 0;
  const std::string* name = nullptr;  // the input the chunk belongs to
  bool failed = false;
  int error = 0;  // why that read failed (0: the file ended early)
};

// Chunks are read in order, converted (by worker threads where there are any, else right
// away) and written in order.  With no workers everything happens on the calling thread.
class Pipeline {
 public:
  Pipeline(const StreamOptions& o, Output& out, Report& report)
      : conversion_(o.direction, o.table, o.crlf, o.standard),
        workers_(o.threads > 1 ? o.threads - 1 : 0),
        out_(out),
        report_(report) {
    capacity_ = o.chunkBytes          ? std::max(o.chunkBytes, CutRule::kWindow)
                : o.crlf || !workers_ ? kSmallChunk
                                      : kLargeChunk;
    // With no workers a chunk is written before the next is handed on; the reader holds the
    // one it fills and the one the carried bytes go to.
    const std::size_t count = std::min(2 * static_cast<std::size_t>(workers_) + 2, kMaxChunks);
    chunks_.resize(count);
    for (Chunk& c : chunks_) {
      c.data.reset(new std::uint8_t[capacity_]);
      if (const std::size_t room = conversion_.Room(capacity_))
        c.room.reset(new std::uint8_t[room]);
      free_.push_back(&c);
    }
    if (workers_ == 0) return;
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
    writer_ = std::thread([this] { WriteInOrder(); });
  }

  ~Pipeline() { Finish(); }

  // Converts and writes what was handed on, then stops the threads.
  void Finish() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    workCv_.notify_all();
    readyCv_.notify_all();
    writer_.join();
    for (std::thread& t : threads_) t.join();
  }

  std::size_t Capacity() const { return capacity_; }
  unsigned Workers() const { return workers_; }
  bool WriteFailed() {
    std::lock_guard lock(mutex_);
    return writeError_.has_value();
  }
  // The output's first failure; none while it works.  Read after Finish.
  const std::optional<PlatformError>& WriteError() const { return writeError_; }
  // True when a worker could not read its part of a file (reported already).
  bool ReadFailed() {
    std::lock_guard lock(mutex_);
    return readFailed_;
  }
  // Waits until everything handed on has been written: no worker reads a file any more.
  void WaitWritten() {
    std::unique_lock lock(mutex_);
    freeCv_.wait(lock, [this] { return order_.empty(); });
  }

  Chunk* Acquire() {
    std::unique_lock lock(mutex_);
    freeCv_.wait(lock, [this] { return !free_.empty(); });
    Chunk* c = free_.back();
    free_.pop_back();
    c->len = 0;
    c->place = {};
    c->ready = c->failed = false;
    c->error = 0;
    c->fd = -1;
    c->name = nullptr;
    return c;
  }
  void Release(Chunk* c) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(c);
    }
    freeCv_.notify_one();
  }
  void Dispatch(Chunk* c) {
    if (workers_ == 0) {
      Convert(*c);
      Deliver(*c);
      Release(c);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      work_.push_back(c);
      order_.push_back(c);
    }
    workCv_.notify_one();
  }

 private:
  // Reads the chunk's part of its file where it has one, and converts it.
  void Convert(Chunk& c) {
    if (c.fd >= 0 && !ReadAt(c.fd, c.data.get(), c.len, c.offset)) {
      c.failed = true;
      c.error = errno;
      c.converted = {};
      return;
    }
    if (!conversion_.NeedsSpare()) {
      c.converted = conversion_.Convert(c.data.get(), c.len, c.place, nullptr, c.room.get());
      return;
    }
    // The conversion writes to a spare buffer, which then takes the chunk's place: the chunk's
    // old buffer becomes the spare.  Spares are made only while every other is in use, so there
    // are never more than conversions at the same time.
    std::unique_ptr<std::uint8_t[]> spare;
    {
      std::lock_guard lock(mutex_);
      if (!spares_.empty()) {
        spare = std::move(spares_.back());
        spares_.pop_back();
      }
    }
    if (!spare) spare.reset(new std::uint8_t[capacity_]);
    c.converted = conversion_.Convert(c.data.get(), c.len, c.place, spare.get(), c.room.get());
    if (c.converted.data() == spare.get()) std::swap(c.data, spare);
    std::lock_guard lock(mutex_);
    spares_.push_back(std::move(spare));
  }

  // Writes the converted chunk, or reports that its part of a file could not be read; the
  // chunks of that input after it are not written, so that the output ends where the input's
  // reading failed rather than going on past a gap.  Only one thread at a time delivers, so
  // the write itself needs no lock.
  void Deliver(Chunk& c) {
    {
      std::lock_guard lock(mutex_);
      if (c.failed) {
        if (!readFailed_ || lastFailed_ != c.name)
          report_.Message(WithReason(CannotOpenFile(*c.name), c.error));
        readFailed_ = true;
        lastFailed_ = c.name;
      }
      if (readFailed_ && lastFailed_ == c.name) return;
    }
    if (WriteFailed()) return;
    try {
      if (!c.converted.empty()) out_.Write(c.converted.data(), c.converted.size());
      report_.Advance(c.len - c.place.lead - c.place.trail);
    } catch (const PlatformError& e) {
      std::lock_guard lock(mutex_);
      writeError_.emplace(e);
    }
  }

  void Work() {
    for (;;) {
      Chunk* c;
      {
        std::unique_lock lock(mutex_);
        workCv_.wait(lock, [this] { return closing_ || !work_.empty(); });
        if (work_.empty()) return;
        c = work_.front();
        work_.pop_front();
      }
      Convert(*c);
      {
        std::lock_guard lock(mutex_);
        c->ready = true;
      }
      readyCv_.notify_all();
    }
  }

  void WriteInOrder() {
    for (;;) {
      Chunk* c;
      {
        std::unique_lock lock(mutex_);
        readyCv_.wait(lock, [this] {
          return (!order_.empty() && order_.front()->ready) || (closing_ && order_.empty());
        });
        if (order_.empty()) return;
        c = order_.front();
        order_.pop_front();
      }
      Deliver(*c);
      Release(c);
    }
  }

  const ChunkConversion conversion_;
  const unsigned workers_;
  Output& out_;
  Report& report_;
  std::size_t capacity_;
  std::deque<Chunk> chunks_;
  std::mutex mutex_;
  std::condition_variable workCv_, readyCv_, freeCv_;
  std::deque<Chunk*> work_, order_;
  std::vector<Chunk*> free_;
  std::vector<std::unique_ptr<std::uint8_t[]>> spares_;
  bool closing_ = false;
  std::optional<PlatformError> writeError_;
  bool readFailed_ = false;
  const std::string* lastFailed_ = nullptr;
  std::vector<std::thread> threads_;
  std::thread writer_;
};

// Hands on the part of a regular file that is there now as chunks that the workers read
// themselves, so that the reading is spread over the cores too.  Only the bytes around each
// cut are read here.  Returns where the reading by read() goes on (place tells what it carries
// on with), or -1 when the file does not lend itself (not regular, too small, no position).
off_t HandOnRanges(Pipeline& p, const CutRule& rule, const std::string& name, int fd,
                   ChunkPlace& place) {
  const std::size_t cap = p.Capacity();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t start = lseek(fd, 0, SEEK_CUR);  // where the next chunk's window starts
  const off_t end = st.st_size;
  if (start < 0 || end - start <= static_cast<off_t>(2 * cap)) return -1;
  constexpr std::size_t kWindow = CutRule::kWindow;
  std::uint8_t window[kWindow];
  std::unique_ptr<std::uint8_t[]> whole;  // for a walk, when no cut is near the end
  while (end - start > static_cast<off_t>(cap) && !p.WriteFailed() && !p.ReadFailed()) {
    const off_t x = start + static_cast<off_t>(cap);
    ChunkEnd e;  // in the chunk's window, [start, x)
    std::uint8_t before;
    if (!ReadAt(fd, window, kWindow, x - static_cast<off_t>(kWindow))) break;
    const auto tail = rule.CutInTail(window, kWindow);
    if (tail && cap - kWindow + *tail > place.lead) {
      const std::size_t cut = cap - kWindow + *tail;
      e = {cut, cut, cut};
      before = window[*tail - 1];
    } else {
      if (!whole) whole.reset(new std::uint8_t[cap]);
      if (!ReadAt(fd, whole.get(), cap, start)) break;
      e = rule.Cut(whole.get(), cap, place.lead);
      if (e.cut <= place.lead) break;
      before = whole[e.cut - 1];
    }
    Chunk* c = p.Acquire();
    c->fd = fd;
    c->offset = start;
    c->len = e.end;
    c->place = place;
    c->place.trail = e.end - e.cut;
    c->name = &name;
    p.Dispatch(c);
    place.before = before;
    place.lead = e.cut - e.keep;
    start += static_cast<off_t>(e.keep);
  }
  return lseek(fd, start, SEEK_SET);
}

// Reads one input into chunks cut by the rule and hands them on in order.  Returns 0, or the
// error number of a read that failed (the input could not be read to its end).
int ReadIntoChunks(Pipeline& p, const CutRule& rule, const std::string& name, int fd) {
  const std::size_t cap = p.Capacity();
  ChunkPlace place;  // of the chunk being filled
  // With workers, the workers read the bulk of a regular file themselves.
  const bool ranged = p.Workers() > 0 && HandOnRanges(p, rule, name, fd, place) >= 0;
  Chunk* cur = p.Acquire();
  std::size_t n = 0;  // bytes in cur
  int error = 0;
  for (;;) {
    if (p.WriteFailed()) break;
    const ssize_t k = ReadSome(fd, cur->data.get() + n, cap - n);
    if (k <= 0) {
      if (k < 0) error = errno;
      break;
    }
    n += static_cast<std::size_t>(k);
    const ChunkEnd e = rule.Cut(cur->data.get(), n, place.lead);
    if (e.cut <= place.lead) continue;  // a lone lead byte, or too little for a cut: wait
    Chunk* next = p.Acquire();
    std::memcpy(next->data.get(), cur->data.get() + e.keep, n - e.keep);
    cur->len = e.end;
    cur->place = place;
    cur->place.trail = e.end - e.cut;
    cur->name = &name;
    place.before = cur->data[e.cut - 1];
    place.lead = e.cut - e.keep;
    p.Dispatch(cur);
    cur = next;
    n -= e.keep;
  }
  // The end of the input: what is left converts as its last chunk.
  cur->len = n;
  cur->place = place;
  cur->place.last = true;
  cur->name = &name;
  p.Dispatch(cur);
  if (ranged) p.WaitWritten();  // the workers are done with fd
  return error;
}

}  // namespace

StreamResult ConvertStreams(const Inputs& inputs, const StreamOptions& options, Output& out,
                            Report& report) {
  StreamResult result;
  const CutRule rule(options.direction, options.standard);
  Pipeline pipeline(options, out, report);
  for (const std::string& name : inputs.Names()) {
    if (pipeline.WriteFailed()) break;
    const Input in = inputs.Open(name);
    const int error = in.IsOpen() ? ReadIntoChunks(pipeline, rule, name, in.Fd()) : in.Error();
    if (error != 0) {
      report.Message(WithReason(CannotOpenFile(name), error));
      result.allRead = false;
    }
  }
  pipeline.Finish();
  result.writeError = pipeline.WriteError();
  if (pipeline.ReadFailed()) result.allRead = false;
  return result;
}

}  // namespace gbbig::cli
