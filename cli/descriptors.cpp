/*
 * Moves bytes through descriptors and turns output names into descriptor numbers. ReadSome hands
 * back a single read's result, however short, while ReadAt and WriteAll loop until the full count
 * has moved. Failures are told through errno, so a caller must use it before another call changes
 * it.
 */
#include "cli/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace gbbig::cli {

ssize_t ReadSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t k = read(fd, buf, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

bool ReadAt(int fd, void* buf, std::size_t n, off_t offset) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (n > 0) {
    // pread leaves the descriptor's own position alone, so threads can read different ranges of
    // one descriptor at once.
    const ssize_t k = pread(fd, p, n, offset);
    if (k < 0 && errno == EINTR) continue;
    // The end of the input sets no errno; without this a stale reason would be reported.
    if (k == 0) errno = 0;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
    offset += k;
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) errno = 0;
    if (k <= 0) return false;
    // After a short write, say 4 of 10 bytes, the next pass writes the remaining 6.
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void WidenPipe(int fd) {
  // Where the system does not allow it, the pipe simply stays as it was.
  constexpr int kPipeSize = 1 << 20;
  struct stat st {};
  // A failed size query gives -1, also below kPipeSize, so widening is still tried.
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && fcntl(fd, F_GETPIPE_SZ) < kPipeSize)
    fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

int OpenForReading(const char* path) {
  for (;;) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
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
    // "3x" stops before the x and 99999999999 overflows int: neither names a descriptor.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return fd;
  }
  return std::nullopt;
}

}  // namespace gbbig::cli
