#include "system/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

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

namespace {

// The path with repeated slashes and "." names left out ("a//./b" is "a/b"); ".." stays, since
// only the file system knows where it leads.
std::string WithoutEmptyNames(const std::string& path) {
  std::string out = path[0] == '/' ? "/" : "";
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + at, end - at);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out.append(part);
    }
    at = end + 1;
  }
  return out;
}

// The descriptor that a number names: digits without a leading zero (those name none).
std::optional<int> DescriptorNumber(std::string_view number) {
  if (number.empty() || number[0] < '0' || number[0] > '9' ||
      (number[0] == '0' && number.size() > 1))
    return std::nullopt;
  int fd = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return fd;
}

// Whether folder is the system's folder of this process's descriptors, by device and inode
// (/proc/self/fd, /proc/PID/fd, /dev/fd, /proc/thread-self/fd, however they are reached).
bool IsDescriptorFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat fds {};
    if (stat(own, &fds) == 0 && fds.st_dev == st.st_dev && fds.st_ino == st.st_ino) return true;
  }
  return false;
}

}  // namespace

std::optional<int> OutputDescriptorNamed(std::string_view name) {
  if (name == "-") return 1;
  if (name.empty()) return std::nullopt;
  std::string path(name);
  // Each link on the way is followed by hand, so that the descriptor's own entry is met before
  // the link that it is leads to the descriptor's file.
  constexpr int kMaxLinkHops = 40;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    path = WithoutEmptyNames(path);
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    if (path == "/dev/stdin") return 0;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto fd = DescriptorNumber(base); fd && IsDescriptorFolder(folder)) return fd;
    char link[4096];
    const ssize_t k = readlink(path.c_str(), link, sizeof link);
    if (k <= 0 || static_cast<std::size_t>(k) >= sizeof link) return std::nullopt;  // a file
    const std::string to(link, static_cast<std::size_t>(k));
    path = to[0] == '/' ? to : (slash == std::string::npos ? "" : folder) + to;
  }
  return std::nullopt;
}

}  // namespace gbbig
