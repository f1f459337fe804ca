#include "conversion/dest_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "conversion/errors.h"

namespace gbbig {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

// The folder part of a path with its final slash ("" for a bare name), and the rest.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string FolderForCalls(const std::string& folder) { return folder.empty() ? "." : folder; }

struct Target {
  std::string path;  // after following symbolic links
  bool exists = false;
  bool missing = false;  // nothing there (as opposed to a lookup that failed otherwise)
  struct stat st {};
};

Target Resolve(const std::string& name) {
  Target t;
  t.path = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (lstat(t.path.c_str(), &t.st) != 0) {
      t.missing = errno == ENOENT;
      return t;
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      return t;
    }
    char link[4096];
    const ssize_t k = readlink(t.path.c_str(), link, sizeof link);
    if (k <= 0 || static_cast<std::size_t>(k) >= sizeof link) return t;
    const std::string to(link, static_cast<std::size_t>(k));
    t.path = to[0] == '/' ? to : FolderOf(t.path) + to;
  }
  return t;  // a loop of links: neither found nor missing
}

bool MayWrite(const std::string& path, int how) {
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x =
      static_cast<std::uint64_t>(getpid()) << 32 ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 8; ++i, x /= 36) s += kDigits[x % 36];
  return s;
}

// Creates the fresh file beside the destination; -1 when that is not possible.
int CreateFresh(const Target& t, std::string& temp) {
  const std::string folder = FolderOf(t.path);
  const std::string base = BaseOf(t.path);
  if (base.empty()) return -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "." + base.substr(0, 64) + "." + UniqueSuffix() + ".tmp";
    const int fd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, t.exists ? 0600 : 0666);
    if (fd >= 0) {
      if (t.exists) {
        // Owner and group where allowed (the group alone when only that is), then the bits,
        // which a change of owner may have cleared.
        if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
          [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
        }
        if (fchmod(fd, t.st.st_mode & 07777) != 0) {
          close(fd);
          unlink(temp.c_str());
          break;
        }
      }
      return fd;
    }
    if (errno != EEXIST) break;
  }
  temp.clear();
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(FolderForCalls(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

DestinationFile::DestinationFile(std::string name) : name_(std::move(name)) {
  const Target t = Resolve(name_);
  const bool safeTarget = t.missing || (t.exists && S_ISREG(t.st.st_mode) && t.st.st_nlink == 1 &&
                                        MayWrite(t.path, W_OK));
  if (safeTarget && MayWrite(FolderForCalls(FolderOf(t.path)), W_OK | X_OK)) {
    fd_ = CreateFresh(t, temp_);
    if (fd_ >= 0) {
      target_ = t.path;
      return;
    }
  }
  fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw PlatformError(CannotCreateFile(name_));
  target_ = name_;
}

DestinationFile::~DestinationFile() { Abort(); }

void DestinationFile::Abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

void DestinationFile::Fail() {
  Abort();
  throw PlatformError(std::string(kStreamWriteError));
}

void DestinationFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0) Fail();
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = write(fd_, p, n < kMaxWrite ? n : kMaxWrite);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) Fail();
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

void DestinationFile::Commit() {
  if (fd_ < 0) Fail();
  if (temp_.empty()) {
    // In place: flush what a regular file holds, so that a late failure is reported too.
    struct stat st {};
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd_) != 0 && errno != EINVAL) Fail();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) Fail();
    return;
  }
  if (fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) Fail();
  // Never put the new file over anything but a regular file, even one swapped in meanwhile.
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) Fail();
  if (rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  temp_.clear();
  SyncFolder(FolderOf(target_));
}

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  DestinationFile file(name);
  file.Write(bytes);
  file.Commit();
}

}  // namespace gbbig
