#include "system/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace gbbig {
namespace {

// The most that one call is asked to move: Linux moves at most about 2 GiB a call anyway.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

std::size_t Piece(std::size_t n) { return n < kMaxCall ? n : kMaxCall; }

// Moves n bytes by call(done, piece), a read or write of piece bytes after the first done that
// answers as read() and write() do; false with errno set when a call fails, or with
// nothingMoved when a call moves no byte.
template <typename Call>
bool Whole(std::size_t n, int nothingMoved, Call call) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t k = call(done, Piece(n - done));
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) errno = nothingMoved;
    if (k <= 0) return false;
    done += static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

ssize_t ReadSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t k = read(fd, buf, Piece(n));
    if (k >= 0 || errno != EINTR) return k;
  }
}

bool ReadAt(int fd, void* buf, std::size_t n, off_t offset) {
  auto* p = static_cast<std::uint8_t*>(buf);
  return Whole(n, EIO, [&](std::size_t done, std::size_t piece) {
    return pread(fd, p + done, piece, offset + static_cast<off_t>(done));
  });
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return Whole(n, ENOSPC,
               [&](std::size_t done, std::size_t piece) { return write(fd, p + done, piece); });
}

bool WriteAllAt(int fd, const void* data, std::size_t n, off_t offset) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return Whole(n, ENOSPC, [&](std::size_t done, std::size_t piece) {
    return pwrite(fd, p + done, piece, offset + static_cast<off_t>(done));
  });
}

int ReserveRoom(int fd, off_t length) {
  for (;;) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    if (errno != EINTR) return errno == ENOSYS ? EOPNOTSUPP : errno;
  }
}

int OpenForReading(const char* path, int addedFlags) {
  for (;;) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | addedFlags);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int CloseReporting(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

void WidenPipe(int fd) {
  // Where the system does not allow it, the pipe simply stays as it was.
  constexpr int kPipeSize = 1 << 20;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && fcntl(fd, F_GETPIPE_SZ) < kPipeSize)
    fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

std::optional<int> OutputDescriptorNamed(std::string_view name) {
  if (name == "-" || name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  if (name == "/dev/stdin") return 0;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.substr(0, folder.size()) != folder) continue;
    const std::string_view number = name.substr(folder.size());
    // The system's own spelling only: digits without a leading zero (those name no descriptor).
    if (number.empty() || number[0] < '0' || number[0] > '9' ||
        (number[0] == '0' && number.size() > 1))
      return std::nullopt;
    int fd = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return fd;
  }
  return std::nullopt;
}

}  // namespace gbbig
