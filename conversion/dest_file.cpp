#include "conversion/dest_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "system/io.h"
#include "system/paths.h"
#include "system/quote.h"
#include "system/signals.h"

namespace gbbig {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::size_t kMaxBaseInName = 64;  // of the destination's name, in names of our files

// How the names of our files beside or for the destination base begin: "BASE." (at most
// kMaxBaseInName bytes of it), hidden with a leading "." where they lie beside it.
std::string OwnNamePrefix(const std::string& base, bool hidden) {
  std::string prefix = hidden ? "." : "";
  prefix.append(base, 0, kMaxBaseInName);
  prefix += '.';
  return prefix;
}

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

// Gives the unnamed or named file in folder a new unique name there; 0 or errno.
int NameUnique(int fd, bool unnamed, int folder, const std::string& from, const std::string& prefix,
               const char* ending, std::string& name) {
  return MakeUniqueName(prefix, ending, name, [&](const std::string& candidate) {
    return unnamed ? LinkUnnamedAt(fd, folder, candidate)
                   : RenameNoReplaceAt(folder, from, candidate);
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

}  // namespace

DestinationFile::DestinationFile(std::string name, const DestinationOptions& options)
    : name_(std::move(name)), quoteNames_(options.quoteNames) {
  // Links are followed as the name asks, to the folder that the file is (or is to be) in.
  const Target t = Resolve(name_);
  if (!t.exists && !t.missing) throw PlatformError(CannotCreateFile(Shown(name_)), t.error);
  folderPath_ = FolderOf(t.path);
  base_ = BaseName(t.path);
  int fd = -1;
  if (t.exists) {
    // As the shell's ">" opens it, without truncating; the kernel says what is there.
    fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) throw PlatformError(CannotCreateFile(Shown(name_)), errno);
  }
  folder_.Reset(open(FolderForCalls(folderPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.IsOpen() || base_.empty()) {
    const int error = base_.empty() ? ENOENT : errno;
    if (fd >= 0) close(fd);
    throw PlatformError(CannotCreateFile(Shown(name_)), error);
  }
  Open(fd, options);
}

DestinationFile::DestinationFile(int folder, std::string entry, std::string name,
                                 const DestinationOptions& options)
    : name_(std::move(name)),
      quoteNames_(options.quoteNames),
      folderPath_(FolderOf(name_)),
      base_(std::move(entry)) {
  folder_.Reset(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_.IsOpen()) throw PlatformError(CannotCreateFile(Shown(name_)), errno);
  struct stat st {};
  int fd = -1;
  if (fstatat(folder_.Get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    fd = openat(folder_.Get(), base_.c_str(),
                O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) throw PlatformError(CannotCreateFile(Shown(name_)), errno);
  } else if (errno != ENOENT) {
    throw PlatformError(CannotCreateFile(Shown(name_)), errno);
  }
  Open(fd, options);
}

void DestinationFile::Open(int existing, const DestinationOptions& options) {
  if (existing < 0) {
    targetMissing_ = true;
    route_ = Route::Replace;
    if (!OpenFresh(nullptr, -1, options.newMode))
      throw PlatformError(CannotCreateFile(Shown(name_)), errno);
    return;
  }
  struct stat st {};
  if (fstat(existing, &st) != 0 || !S_ISREG(st.st_mode)) {
    fd_ = existing;
    route_ = Route::Stream;
    return;
  }
  if (options.expected != nullptr && !SameFile(st, *options.expected)) {
    close(existing);
    throw DestinationChanged(ChangedSinceListed(Shown(name_)));
  }
  struct stat there {};
  const bool sameFile =
      fstatat(folder_.Get(), base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(there, st);
  if (sameFile && st.st_nlink == 1 && FolderAllowsReplacing(st) &&
      OpenFresh(&st, existing, 0600)) {
    close(existing);
    route_ = Route::Replace;
    return;
  }
  destFd_ = existing;
  route_ = Route::InPlace;
  OpenStaged();
}

bool DestinationFile::FolderAllowsReplacing(const struct stat& file) const {
  struct stat dir {};
  if (faccessat(folder_.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0 ||
      fstat(folder_.Get(), &dir) != 0)
    return false;
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = geteuid();
  return me == 0 || me == file.st_uid || me == dir.st_uid;
}

void DestinationFile::SetFresh(int folder, const std::string& folderPath, std::string name) {
  freshIn_ = folder;
  fresh_ = std::move(name);
  freshPath_ = fresh_.empty() ? std::string() : folderPath + fresh_;
  if (freshPath_.empty()) {
    cleanup_.Clear();
  } else {
    cleanup_.Set(freshPath_);
  }
}

bool DestinationFile::OpenFresh(const struct stat* old, int oldFd, mode_t mode) {
  // A new file is made for the owner alone until it has the old one's owner, bits and access.
  int fd = OpenUnnamedIn(folder_.Get(), mode);
  unnamed_ = fd >= 0;
  if (fd < 0) {
    std::string name;
    fd = CreateUniqueIn(folder_.Get(), OwnNamePrefix(base_, true), ".tmp", mode, name);
    if (fd < 0) return false;
    SetFresh(folder_.Get(), folderPath_, std::move(name));
  }
  fd_ = fd;
  if (old != nullptr &&
      (!KeepOwnership(fd, *old) || CopyAccessAndAttributes(oldFd, fd) != 0)) {
    CloseAll();
    errno = EPERM;
    return false;
  }
  return true;
}

void DestinationFile::OpenStaged() {
  // Beside the destination, where its folder lets us make a file; else under $TMPDIR.
  const std::string prefix = OwnNamePrefix(base_, false);
  std::string name;
  int fd = OpenUnnamedIn(folder_.Get(), 0600);
  unnamed_ = fd >= 0;
  if (fd < 0) fd = CreateUniqueIn(folder_.Get(), "." + prefix, ".gbbig-tmp", 0600, name);
  if (fd >= 0) {
    stageIn_ = folder_.Get();
    stagePath_ = folderPath_.empty() ? "./" : folderPath_;
    SetFresh(stageIn_, folderPath_, std::move(name));
    fd_ = fd;
    staging_ = true;
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  stagePath_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (stagePath_.back() != '/') stagePath_ += '/';
  stageFolder_.Reset(open(stagePath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (stageFolder_.IsOpen()) {
    fd = OpenUnnamedIn(stageFolder_.Get(), 0600);
    unnamed_ = fd >= 0;
    if (fd < 0) fd = CreateUniqueIn(stageFolder_.Get(), prefix, ".gbbig-tmp", 0600, name);
  }
  if (fd < 0) {
    const int error = errno;
    close(destFd_);
    destFd_ = -1;
    throw PlatformError(Shown(name_) + ": " + CannotStageIn(Shown(stagePath_)), error);
  }
  stageIn_ = stageFolder_.Get();
  SetFresh(stageIn_, stagePath_, std::move(name));
  fd_ = fd;
  staging_ = true;
}

DestinationFile::~DestinationFile() { Abort(); }

std::string DestinationFile::Shown(const std::string& name) const {
  return quoteNames_ ? QuotedName(name) : name;
}

void DestinationFile::Abort() { CloseAll(); }

void DestinationFile::CloseAll() {
  for (int* fd : {&fd_, &destFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!fresh_.empty()) unlinkat(freshIn_, fresh_.c_str(), 0);
  SetFresh(-1, "", "");
}

void DestinationFile::Fail(int error, std::string keptCopy) {
  // Until the destination is touched, writing in place fails where the content is staged.
  const bool staging = staging_;
  staging_ = false;
  CloseAll();
  failure_.emplace(staging ? CannotStageIn(Shown(stagePath_)) : std::string(kStreamWriteError), error,
                   name_, std::move(keptCopy));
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
  if (fstatat(folder_.Get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    Fail(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
}

void DestinationFile::PlaceFresh() {
  if (fsync(fd_) != 0) Fail(errno);
  const int folder = folder_.Get();
  if (unnamed_) {
    // No signal between linking a name and renaming it, which would leave the name behind.
    const HeldStopSignals held;
    // linkat cannot replace a name: straight to the destination only where there was none.
    const int linked = targetMissing_ ? LinkUnnamedAt(fd_, folder, base_) : EEXIST;
    if (linked != 0 && linked != EEXIST) Fail(linked);
    if (linked == EEXIST) {
      std::string name;
      const std::string prefix = OwnNamePrefix(base_, true);
      if (const int e = NameUnique(fd_, true, folder, "", prefix, ".tmp", name)) Fail(e);
      SetFresh(folder, folderPath_, std::move(name));
      FailUnlessRegularOrMissing();
      if (renameat(folder, fresh_.c_str(), folder, base_.c_str()) != 0) Fail(errno);
      SetFresh(-1, "", "");
    }
    const int fd = fd_;
    fd_ = -1;
    close(fd);
  } else {
    const int fd = fd_;
    fd_ = -1;
    if (const int e = CloseReporting(fd)) Fail(e);
    FailUnlessRegularOrMissing();
    if (renameat(folder, fresh_.c_str(), folder, base_.c_str()) != 0) Fail(errno);
    SetFresh(-1, "", "");
  }
  fsync(folder);
  CloseAll();
}

void DestinationFile::CommitInPlace() {
  if (fsync(fd_) != 0) Fail(errno);
  // The staged copy gets a name of its own before the destination is touched, and leaves the
  // cleanup registry, so that a stop signal never removes the copy that may hold the content,
  // and so that after a kill or a power loss the whole new content is found under a name that
  // says what it is.
  const HeldStopSignals held;
  std::string name;
  const std::string prefix = OwnNamePrefix(base_, stageIn_ == folder_.Get());
  if (const int e = NameUnique(fd_, unnamed_, stageIn_, fresh_, prefix, ".gbbig-new", name))
    Fail(e);
  staging_ = false;  // the destination's own failures from here on
  SetFresh(-1, "", "");
  if (stageIn_ == folder_.Get() || unnamed_) fsync(stageIn_);
  const std::string kept = stagePath_ + name;
  const int stageIn = stageIn_;
  if (written_ > 0) {
    // Not enough room: the destination is still as it was.  A file system that cannot reserve
    // is written all the same, the copy kept until the end.
    const int e = ReserveRoom(destFd_, static_cast<off_t>(written_));
    if (e != 0 && e != EOPNOTSUPP) {
      unlinkat(stageIn, name.c_str(), 0);
      Fail(e);
    }
  }
  if (const int e = CopyFromStart(fd_, destFd_, written_)) Fail(e, kept);
  if (ftruncate(destFd_, static_cast<off_t>(written_)) != 0) Fail(errno, kept);
  if (fsync(destFd_) != 0) Fail(errno, kept);
  const int dest = destFd_;
  destFd_ = -1;
  if (const int e = CloseReporting(dest)) Fail(e, kept);
  unlinkat(stageIn, name.c_str(), 0);
  CloseAll();
}

}  // namespace gbbig
