#include "cli/stream_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "conversion/code_table.h"
#include "conversion/errors.h"
#include "conversion/line_breaks.h"
#include "conversion/line_convert.h"

namespace gbbig::cli {
namespace {

// A byte below 0x40 is neither a lead nor a trail byte, so the walk carries nothing across it:
// the stream can be cut after such a byte and the pieces converted on their own.
constexpr std::uint8_t kNoState = 0x40;
// How far back from the end of a buffer a cut is looked for before walking the buffer.
constexpr std::size_t kCutWindow = 4096;
// Chunks in flight at most: with 512 KiB each (256 KiB and their 512 KiB of --crlf output),
// 8 or 12 MiB in all, whatever the input.
constexpr std::size_t kMaxChunks = 16;
constexpr int kPipeSize = 1 << 20;

std::uint8_t LowestTrail(Direction d) {
  return d == Direction::GbToBig ? kGbLowestTrail : kBigLowestTrail;
}

void ConvertLine(const StreamOptions& o, std::uint8_t* data, std::size_t n) {
  if (o.direction == Direction::GbToBig)
    GbToBigLine(o.table, data, n, data);
  else
    BigToGbLine(o.table, data, n, data);
}

std::size_t ConvertPiece(const StreamOptions& o, const std::uint8_t* in, std::size_t n,
                         std::uint8_t* out, bool last) {
  return o.direction == Direction::GbToBig ? GbToBigPiece(o.table, in, n, out, last)
                                           : BigToGbPiece(o.table, in, n, out, last);
}

// How many bytes from the start of buf (which starts at a character boundary) can be converted
// on their own now: up to the last byte below 0x40 near the end, or else up to the last
// character boundary, found by walking the buffer.  The rest waits for more input.
std::size_t FindCut(const std::uint8_t* buf, std::size_t n, std::uint8_t lowestTrail) {
  const std::size_t low = n > kCutWindow ? n - kCutWindow : 0;
  for (std::size_t i = n; i > low; --i)
    if (buf[i - 1] < kNoState) return i;
  std::size_t i = 0;
  while (i + 1 < n) i += buf[i] >= kLowestLead && buf[i + 1] >= lowestTrail ? 2 : 1;
  return i + 1 == n && buf[i] >= kLowestLead ? i : n;
}

ssize_t ReadSome(int fd, std::uint8_t* buf, std::size_t n) {
  for (;;) {
    const ssize_t k = read(fd, buf, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

bool IsBreak(std::uint8_t b) { return b == '\r' || b == '\n'; }

// The state of one input as it is read: enough to place its line breaks in --crlf form.
struct InputState {
  bool any = false;  // a byte was read
  std::uint8_t lastByte = 0;
  bool NeedsFinalBreak() const { return any && !IsBreak(lastByte); }
};

// ---- one thread ----

StreamResult ConvertSerial(const std::vector<std::string>& inputs, const StreamOptions& o,
                           Output& out, Report& report) {
  const std::size_t kBuffer = o.chunkBytes ? std::max(o.chunkBytes, kCutWindow) : 256 * 1024;
  std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[kBuffer]);
  std::unique_ptr<std::uint8_t[]> converted(new std::uint8_t[kBuffer]);
  std::unique_ptr<std::uint8_t[]> broken(o.crlf ? new std::uint8_t[2 * kBuffer + 2] : nullptr);
  StreamResult result;
  try {
    for (const std::string& name : inputs) {
      const int fd = OpenInput(name);
      if (fd < 0) {
        report.Message(CannotOpenFile(name));
        result.allRead = false;
        continue;
      }
      InputState state;
      bool prevCR = false;
      std::size_t held = 0;  // bytes at the start of in waiting for the next read
      for (;;) {
        const ssize_t k = ReadSome(fd, in.get() + held, kBuffer - held);
        if (k < 0) {
          report.Message(CannotOpenFile(name));
          result.allRead = false;
        }
        const bool last = k <= 0;
        const std::size_t n = held + (k > 0 ? static_cast<std::size_t>(k) : 0);
        if (k > 0) {
          state.any = true;
          state.lastByte = in[n - 1];
        }
        const std::size_t done = ConvertPiece(o, in.get(), n, converted.get(), last);
        if (o.crlf) {
          std::size_t m = NormalizeLineBreaks(converted.get(), done, broken.get(), prevCR);
          if (done > 0) prevCR = converted[done - 1] == '\r';
          if (last && state.NeedsFinalBreak()) {
            broken[m++] = '\r';
            broken[m++] = '\n';
          }
          out.Write(broken.get(), m);
        } else {
          out.Write(converted.get(), done);
        }
        report.Advance(done);
        held = n - done;
        std::memmove(in.get(), in.get() + done, held);
        if (last) break;
      }
      CloseInput(name, fd);
    }
  } catch (const PlatformError&) {
    result.writeFailed = true;
  }
  return result;
}

// ---- several threads ----

struct Chunk {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t len = 0;
  bool prevCR = false;                     // the byte before the chunk in its input is a CR
  bool finalBreak = false;                 // --crlf: the input ends here without a line break
  std::unique_ptr<std::uint8_t[]> broken;  // --crlf output, 2 * capacity + 2 bytes
  std::size_t brokenLen = 0;
  bool ready = false;
  // A chunk of a regular file is read by its worker: len bytes from offset of fd.
  int fd = -1;
  off_t offset = 0;
  const std::string* name = nullptr;  // the input, for the message when that read fails
  bool failed = false;
};

// Fills buf with n bytes from offset; false when the file gives fewer.
bool ReadAt(int fd, std::uint8_t* buf, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t k = pread(fd, buf, n, offset);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<std::size_t>(k);
    offset += k;
  }
  return true;
}

class Pipeline {
 public:
  Pipeline(const StreamOptions& o, Output& out, Report& report)
      : options_(o), out_(out), report_(report) {
    const unsigned workers = o.threads > 1 ? o.threads - 1 : 1;
    capacity_ = o.chunkBytes ? std::max(o.chunkBytes, kCutWindow)
                : o.crlf     ? 256 * 1024
                             : 512 * 1024;
    std::size_t count = 2 * static_cast<std::size_t>(workers) + 2;
    if (count > kMaxChunks) count = kMaxChunks;
    chunks_.resize(count);
    for (Chunk& c : chunks_) {
      c.data.reset(new std::uint8_t[capacity_]);
      if (o.crlf) c.broken.reset(new std::uint8_t[2 * capacity_ + 2]);
      free_.push_back(&c);
    }
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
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
  bool WriteFailed() {
    std::lock_guard lock(mutex_);
    return writeFailed_;
  }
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
    c->prevCR = c->finalBreak = c->ready = c->failed = false;
    c->fd = -1;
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
    {
      std::lock_guard lock(mutex_);
      work_.push_back(c);
      order_.push_back(c);
    }
    workCv_.notify_one();
  }

 private:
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
      if (c->fd >= 0 && !ReadAt(c->fd, c->data.get(), c->len, c->offset)) {
        c->failed = true;
        c->len = 0;
      }
      ConvertLine(options_, c->data.get(), c->len);
      if (options_.crlf) {
        std::size_t m = NormalizeLineBreaks(c->data.get(), c->len, c->broken.get(), c->prevCR);
        if (c->finalBreak) {
          c->broken[m++] = '\r';
          c->broken[m++] = '\n';
        }
        c->brokenLen = m;
      }
      {
        std::lock_guard lock(mutex_);
        c->ready = true;
      }
      readyCv_.notify_all();
    }
  }

  void WriteInOrder() {
    bool failed = false;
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
      if (c->failed) {
        std::lock_guard lock(mutex_);
        if (!readFailed_ || lastFailed_ != c->name) report_.Message(CannotOpenFile(*c->name));
        readFailed_ = true;
        lastFailed_ = c->name;
      } else if (!failed) {
        try {
          if (options_.crlf)
            out_.Write(c->broken.get(), c->brokenLen);
          else
            out_.Write(c->data.get(), c->len);
          report_.Advance(c->len);
        } catch (const PlatformError&) {
          failed = true;
          std::lock_guard lock(mutex_);
          writeFailed_ = true;
        }
      }
      Release(c);
    }
  }

  const StreamOptions& options_;
  Output& out_;
  Report& report_;
  std::size_t capacity_;
  std::deque<Chunk> chunks_;
  std::mutex mutex_;
  std::condition_variable workCv_, readyCv_, freeCv_;
  std::deque<Chunk*> work_, order_;
  std::vector<Chunk*> free_;
  bool closing_ = false;
  bool writeFailed_ = false;
  bool readFailed_ = false;
  const std::string* lastFailed_ = nullptr;
  std::vector<std::thread> threads_;
  std::thread writer_;
};

// Hands on the part of a regular file that is there now as chunks that the workers read
// themselves, so that the reading is spread over the cores too.  Only the bytes around each
// cut are read here.  Returns where the reading by read() goes on, or -1 when the file does
// not lend itself (not regular, too small, no position).
off_t HandOnRanges(Pipeline& p, const StreamOptions& o, const std::string& name, int fd,
                   InputState& state, bool& prevCR) {
  const std::size_t cap = p.Capacity();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t start = lseek(fd, 0, SEEK_CUR);
  const off_t end = st.st_size;
  if (start < 0 || end - start <= static_cast<off_t>(2 * cap)) return -1;
  std::uint8_t window[kCutWindow];
  std::unique_ptr<std::uint8_t[]> whole;  // for a walk, when no cut is near the end
  while (end - start > static_cast<off_t>(cap) && !p.WriteFailed() && !p.ReadFailed()) {
    const off_t x = start + static_cast<off_t>(cap);
    off_t cut = -1;
    std::uint8_t before = 0;
    if (!ReadAt(fd, window, kCutWindow, x - static_cast<off_t>(kCutWindow))) break;
    for (std::size_t i = kCutWindow; i > 0; --i) {
      if (window[i - 1] < kNoState) {
        cut = x - static_cast<off_t>(kCutWindow - i);
        before = window[i - 1];
        break;
      }
    }
    if (cut < 0) {
      if (!whole) whole.reset(new std::uint8_t[cap]);
      if (!ReadAt(fd, whole.get(), cap, start)) break;
      const std::size_t k = FindCut(whole.get(), cap, LowestTrail(o.direction));
      cut = start + static_cast<off_t>(k);
      before = whole[k - 1];
    }
    Chunk* c = p.Acquire();
    c->fd = fd;
    c->offset = start;
    c->len = static_cast<std::size_t>(cut - start);
    c->prevCR = prevCR;
    c->name = &name;
    p.Dispatch(c);
    prevCR = before == '\r';
    state.any = true;
    state.lastByte = before;
    start = cut;
  }
  return lseek(fd, start, SEEK_SET);
}

// Reads one input into chunks cut where the walk has no state and hands them on in order.
// Returns false when the input could not be read to its end.
bool ReadIntoChunks(Pipeline& p, const StreamOptions& o, const std::string& name, int fd) {
  const std::size_t cap = p.Capacity();
  const std::uint8_t lowestTrail = LowestTrail(o.direction);
  InputState state;
  bool prevCR = false;
  const bool ranged = HandOnRanges(p, o, name, fd, state, prevCR) >= 0;
  Chunk* cur = p.Acquire();
  std::size_t n = 0;  // bytes in cur
  bool ok = true;
  for (;;) {
    if (p.WriteFailed()) break;
    const ssize_t k = ReadSome(fd, cur->data.get() + n, cap - n);
    if (k <= 0) {
      ok = k == 0;
      break;
    }
    n += static_cast<std::size_t>(k);
    state.any = true;
    state.lastByte = cur->data[n - 1];
    const std::size_t cut = FindCut(cur->data.get(), n, lowestTrail);
    if (cut == 0) continue;  // a lone lead byte: wait for its trail
    Chunk* next = p.Acquire();
    std::memcpy(next->data.get(), cur->data.get() + cut, n - cut);
    cur->len = cut;
    cur->prevCR = prevCR;
    prevCR = cur->data[cut - 1] == '\r';
    p.Dispatch(cur);
    cur = next;
    n -= cut;
  }
  // The end of the input: what is left converts as its last piece.
  cur->len = n;
  cur->prevCR = prevCR;
  cur->finalBreak = o.crlf && state.NeedsFinalBreak();
  if (n > 0 || cur->finalBreak)
    p.Dispatch(cur);
  else
    p.Release(cur);
  if (ranged) p.WaitWritten();  // the workers are done with fd
  return ok;
}

StreamResult ConvertParallel(const std::vector<std::string>& inputs, const StreamOptions& o,
                             Output& out, Report& report) {
  StreamResult result;
  {
    Pipeline pipeline(o, out, report);
    for (const std::string& name : inputs) {
      if (pipeline.WriteFailed()) break;
      const int fd = OpenInput(name);
      if (fd < 0) {
        report.Message(CannotOpenFile(name));
        result.allRead = false;
        continue;
      }
      if (!ReadIntoChunks(pipeline, o, name, fd)) {
        report.Message(CannotOpenFile(name));
        result.allRead = false;
      }
      CloseInput(name, fd);
    }
    pipeline.Finish();
    result.writeFailed = pipeline.WriteFailed();
    if (pipeline.ReadFailed()) result.allRead = false;
  }
  return result;
}

}  // namespace

namespace {
bool standardInputClosed = false;
}  // namespace

void SetStandardInputClosed() { standardInputClosed = true; }

int OpenInput(const std::string& name) {
  if (name == "-") {
    if (standardInputClosed || fcntl(0, F_GETFD) == -1) return -1;
    WidenPipe(0);
    return 0;
  }
  int fd;
  do fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) WidenPipe(fd);
  return fd;
}

void WidenPipe(int fd) {
  // Short reads from a pipe make small chunks; a wider pipe gives longer reads.  Where the
  // system does not allow it, the pipe simply stays as it was.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

void CloseInput(const std::string& name, int fd) {
  if (name != "-") close(fd);
}

std::int64_t KnownTotalSize(const std::vector<std::string>& inputs) {
  std::int64_t total = 0;
  for (const std::string& name : inputs) {
    struct stat st {};
    const int r = name == "-" ? fstat(0, &st) : stat(name.c_str(), &st);
    if (r != 0 || !S_ISREG(st.st_mode)) return -1;
    total += st.st_size;
  }
  return total;
}

StreamResult ConvertStreams(const std::vector<std::string>& inputs, const StreamOptions& options,
                            Output& out, Report& report) {
  return options.threads <= 1 ? ConvertSerial(inputs, options, out, report)
                              : ConvertParallel(inputs, options, out, report);
}

}  // namespace gbbig::cli
