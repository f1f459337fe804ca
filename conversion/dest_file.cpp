#include "conversion/dest_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "system/io.h"
#include "system/paths.h"
#include "system/signals.h"

namespace gbbig {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::size_t kMaxBaseInName = 64;  // of the destination's name, in names of our files

struct Target {
  std::string path;  // after following symbolic links
  bool exists = false;
  bool missing = false;  // nothing there (as opposed to a lookup that failed otherwise)
  int error = 0;         // why the lookup failed otherwise
  struct stat st {};
};

Target Resolve(const std::string& name) {
  Target t;
  t.path = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (lstat(t.path.c_str(), &t.st) != 0) {
      t.error = errno;
      t.missing = errno == ENOENT;
      return t;
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      return t;
    }
    char link[4096];
    const ssize_t k = readlink(t.path.c_str(), link, sizeof link);
    if (k <= 0 || static_cast<std::size_t>(k) >= sizeof link) {
      t.error = k < 0 ? errno : ENAMETOOLONG;
      return t;
    }
    const std::string to(link, static_cast<std::size_t>(k));
    t.path = to[0] == '/' ? to : FolderOf(t.path) + to;
  }
  t.error = ELOOP;
  return t;
}

bool MayWrite(const std::string& path, int how) {
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// Whether the folder lets us put a new file in place of this one by renaming.
bool FolderAllowsReplacing(const std::string& folder, const struct stat& file) {
  const std::string f = FolderForCalls(folder);
  struct stat dir {};
  if (!MayWrite(f, W_OK | X_OK) || stat(f.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = geteuid();
  return me == 0 || me == file.st_uid || me == dir.st_uid;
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

// Makes a new name PREFIX + 8 letters + ending by place (which returns 0 or an errno value),
// trying other letters while the name is taken.  Returns 0 or the errno value.
int MakeUnique(const std::string& prefix, const char* ending, std::string& name,
               const std::function<int(const std::string&)>& place) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    name = prefix + UniqueSuffix() + ending;
    error = place(name);
  }
  if (error != 0) name.clear();
  return error;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the folder, for reading and writing; -1 where the file system or a missing
// /proc (through which it gets its name) does not allow one.
int OpenUnnamed(const std::string& folder, mode_t mode) {
  const int fd = open(FolderForCalls(folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (lstat(ProcPath(fd).c_str(), &st) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenNamed(const std::string& prefix, mode_t mode, std::string& name) {
  int fd = -1;
  errno = MakeUnique(prefix, ".tmp", name, [&](const std::string& candidate) {
    fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd >= 0 ? 0 : errno;
  });
  return fd;
}

int LinkUnnamed(int fd, const std::string& to) {
  return linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

// Gives the file (unnamed: the descriptor; else its name) a new unique name.
int NameUnique(int fd, bool unnamed, const std::string& from, const std::string& prefix,
               const char* ending, std::string& name) {
  return MakeUnique(prefix, ending, name, [&](const std::string& candidate) {
    if (unnamed) return LinkUnnamed(fd, candidate);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (errno != EINVAL) return errno;
    // A file system without the option: the name is one of ours, and new.
    struct stat st {};
    if (lstat(candidate.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), candidate.c_str()) == 0 ? 0 : errno;
  });
}

// Gives the fresh file the old one's owner, group and permission bits; false where it cannot
// keep all of them (only root gives a file away, and a group change needs its membership).
bool KeepOwnership(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  // After the owner, which may clear set-id bits.
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
         (st.st_mode & 07777) == (old.st_mode & 07777);
}

// 0 when n bytes from the start of one file are copied to the start of the other, else errno.
int CopyFromStart(int from, int to, std::uint64_t n) {
  const std::unique_ptr<char[]> buf(new char[kCopyBuffer]);
  for (std::uint64_t at = 0; at < n;) {
    const std::size_t k = n - at < kCopyBuffer ? n - at : kCopyBuffer;
    if (!ReadAt(from, buf.get(), k, static_cast<off_t>(at)) ||
        !WriteAllAt(to, buf.get(), k, static_cast<off_t>(at)))
      return errno;
    at += k;
  }
  return 0;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(FolderForCalls(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

DestinationFile::DestinationFile(std::string name) : name_(std::move(name)) {
  // The kernel says what is there, following every kind of link; an existing file is never
  // created anew (O_CREAT) nor truncated here.
  const int fd = open(name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) throw PlatformError(CannotCreateFile(name_), errno);
  const Target t = Resolve(name_);
  target_ = t.path;
  const std::string folder = FolderOf(t.path);
  const std::string base = BaseName(t.path);
  if (fd < 0) {
    if (!t.missing) throw PlatformError(CannotCreateFile(name_), t.error ? t.error : ENOENT);
    targetMissing_ = true;
    route_ = Route::Replace;
    if (!OpenFresh(folder, base, nullptr)) throw PlatformError(CannotCreateFile(name_), errno);
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fd_ = fd;
    route_ = Route::Stream;
    return;
  }
  const bool sameFile = t.exists && t.st.st_dev == st.st_dev && t.st.st_ino == st.st_ino;
  if (sameFile && st.st_nlink == 1 && FolderAllowsReplacing(folder, st) &&
      OpenFresh(folder, base, &st)) {
    close(fd);
    route_ = Route::Replace;
    return;
  }
  destFd_ = fd;
  route_ = Route::InPlace;
  if (!OpenStaged()) {
    const int error = errno;
    close(destFd_);
    throw PlatformError(CannotCreateFile(name_), error);
  }
}

bool DestinationFile::OpenFresh(const std::string& folder, const std::string& base,
                                const struct stat* old) {
  if (base.empty()) {
    errno = ENOENT;
    return false;
  }
  // A new file is made for the owner alone until it has the old one's owner and bits.
  const mode_t mode = old != nullptr ? 0600 : 0666;
  int fd = OpenUnnamed(folder, mode);
  unnamed_ = fd >= 0;
  if (fd < 0) fd = OpenNamed(folder + "." + base.substr(0, kMaxBaseInName) + ".", mode, fresh_);
  if (fd < 0) return false;
  fd_ = fd;
  cleanup_.Set(fresh_);
  if (old != nullptr && !KeepOwnership(fd, *old)) {
    CloseAll();
    errno = EPERM;
    return false;
  }
  return true;
}

bool DestinationFile::OpenStaged() {
  const char* tmp = std::getenv("TMPDIR");
  stageFolder_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (stageFolder_.back() != '/') stageFolder_ += '/';
  int fd = OpenUnnamed(stageFolder_, 0600);
  unnamed_ = fd >= 0;
  if (fd < 0) fd = OpenNamed(stageFolder_ + "gbbig-", 0600, fresh_);
  fd_ = fd;
  cleanup_.Set(fresh_);
  return fd >= 0;
}

DestinationFile::~DestinationFile() { Abort(); }

void DestinationFile::Abort() { CloseAll(); }

void DestinationFile::CloseAll() {
  for (int* fd : {&fd_, &destFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!fresh_.empty()) unlink(fresh_.c_str());
  cleanup_.Clear();
  fresh_.clear();
}

void DestinationFile::Fail(int error, std::string keptCopy) {
  CloseAll();
  failure_.emplace(std::string(kStreamWriteError), error, name_, std::move(keptCopy));
  throw *failure_;
}

void DestinationFile::FailClosed() {
  if (failure_) throw *failure_;
  Fail(EBADF);
}

void DestinationFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0) FailClosed();
  if (!WriteAll(fd_, data, n)) Fail(errno);
  written_ += n;
}

void DestinationFile::Commit() {
  if (fd_ < 0) FailClosed();
  switch (route_) {
    case Route::Stream: {
      const int fd = fd_;
      fd_ = -1;
      if (const int e = CloseReporting(fd)) Fail(e);
      return;
    }
    case Route::Replace:
      PlaceFresh();
      return;
    case Route::InPlace:
      CommitInPlace();
      return;
  }
}

// Never puts the new file over anything but a regular file, even one swapped in meanwhile.
void DestinationFile::FailUnlessRegularOrMissing() {
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    Fail(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
}

void DestinationFile::PlaceFresh() {
  if (fsync(fd_) != 0) Fail(errno);
  const std::string folder = FolderOf(target_);
  if (unnamed_) {
    // No signal between linking a name and renaming it, which would leave the name behind.
    const HeldStopSignals held;
    // linkat cannot replace a name: straight to the destination only where there was none.
    const int linked = targetMissing_ ? LinkUnnamed(fd_, target_) : EEXIST;
    if (linked != 0 && linked != EEXIST) Fail(linked);
    if (linked == EEXIST) {
      const std::string prefix = folder + "." + BaseName(target_).substr(0, kMaxBaseInName) + ".";
      if (const int e = NameUnique(fd_, true, "", prefix, ".tmp", fresh_)) Fail(e);
      cleanup_.Set(fresh_);
      FailUnlessRegularOrMissing();
      if (rename(fresh_.c_str(), target_.c_str()) != 0) Fail(errno);
      cleanup_.Clear();
      fresh_.clear();
    }
    CloseAll();
  } else {
    const int fd = fd_;
    fd_ = -1;
    if (const int e = CloseReporting(fd)) Fail(e);
    FailUnlessRegularOrMissing();
    if (rename(fresh_.c_str(), target_.c_str()) != 0) Fail(errno);
    cleanup_.Clear();
    fresh_.clear();
  }
  SyncFolder(folder);
}

void DestinationFile::CommitInPlace() {
  if (fsync(fd_) != 0) Fail(errno);
  // The staged copy gets a name of its own before the destination is touched, and leaves the
  // cleanup registry, so that a stop signal never removes the copy that may hold the content.
  const HeldStopSignals held;
  std::string kept;
  const std::string prefix = stageFolder_ + BaseName(target_).substr(0, kMaxBaseInName) + ".";
  if (const int e = NameUnique(fd_, unnamed_, fresh_, prefix, ".new", kept)) Fail(e);
  cleanup_.Clear();
  fresh_.clear();
  if (written_ > 0) {
    // Not enough room: the destination is still as it was.  A file system that cannot reserve
    // is written all the same, the copy kept until the end.
    const int e = ReserveRoom(destFd_, static_cast<off_t>(written_));
    if (e != 0 && e != EOPNOTSUPP) {
      unlink(kept.c_str());
      Fail(e);
    }
  }
  if (const int e = CopyFromStart(fd_, destFd_, written_)) Fail(e, kept);
  if (ftruncate(destFd_, static_cast<off_t>(written_)) != 0) Fail(errno, kept);
  if (fsync(destFd_) != 0) Fail(errno, kept);
  const int dest = destFd_;
  destFd_ = -1;
  if (const int e = CloseReporting(dest)) Fail(e, kept);
  CloseAll();
  unlink(kept.c_str());
}

}  // namespace gbbig
