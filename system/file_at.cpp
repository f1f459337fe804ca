/*
 * Opens, creates, links and renames entries relative to an open folder descriptor, and copies
 * access lists and user attributes between open files. A new file can start without a name
 * (OpenUnnamedIn) and get one later through its /proc path (LinkUnnamedAt), or be created under a
 * random name at once (CreateUniqueIn). MakeUniqueName drives the random names: it calls back to
 * place each candidate and tries another only on EEXIST. Failures come back as -1 with errno or as
 * the errno value itself.
 */
#include "system/file_at.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace gbbig {
namespace {

constexpr int kRetries = 100;

// The counter sets apart calls in one process even at the same clock reading, and the process id
// sets apart processes. Eight base-36 digits leave about 2.8 million million names, so a clash is
// still possible and MakeUniqueName has to retry.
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

// O_CLOEXEC is added here for all opens of this file, so that no descriptor passes to a program
// started by exec. The mode counts only with O_CREAT or O_TMPFILE.
int RetryOpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = openat(folder, name, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The names of the file's extended attributes; false with errno when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t k = flistxattr(fd, list.data(), list.size());
    if (k < 0 && errno == ERANGE) continue;  // grown meanwhile
    if (k < 0) return false;
    // The list may have shrunk since its size was asked; zeros left at the end would be read as
    // empty names.
    list.resize(static_cast<std::size_t>(k));
    // Names end in a zero byte: "user.a\0user.b\0" gives "user.a" from 0 and "user.b" from 7, then
    // at is 14 and the loop ends.
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
  }
  errno = ERANGE;
  return false;
}

bool Copied(const std::string& name) {
  return name == "system.posix_acl_access" || std::string_view(name).substr(0, 5) == "user.";
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  // Release empties o before Reset closes the old descriptor, so each descriptor keeps a single
  // owner.
  if (this != &o) Reset(o.Release());
  return *this;
}

int OwnedFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Takes over fd, which must not be the one already held: that would be closed and then kept as if
// open.
void OwnedFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int OpenFolderAt(int folder, const std::string& name) {
  return RetryOpenAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

int OpenRegularAt(int folder, const std::string& name) {
  // The kind of file is known only after the open, so O_NONBLOCK keeps a FIFO from waiting and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = RetryOpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // Taken before close, which may change errno. For another kind of file no call has failed, so
    // EINVAL is supplied.
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int MakeFolderAt(int folder, const std::string& name, mode_t mode) {
  // EEXIST says only that the name is taken, perhaps by a file or a link; OpenFolderAt then
  // refuses what is not a folder.
  if (mkdirat(folder, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
  return OpenFolderAt(folder, name);
}

int MakeUniqueName(const std::string& prefix, const char* ending, std::string& name,
                   const std::function<int(const std::string&)>& place) {
  // Starts as EEXIST to enter the loop; it is also the result when all attempts meet taken names.
  int error = EEXIST;
  for (int attempt = 0; attempt < kRetries && error == EEXIST; ++attempt) {
    name = prefix + UniqueSuffix() + ending;
    error = place(name);
  }
  if (error != 0) name.clear();
  return error;
}

int OpenUnnamedIn(int folder, mode_t mode) {
  // O_EXCL must stay out: with O_TMPFILE it would forbid LinkUnnamedAt to name the file later.
  const int fd = RetryOpenAt(folder, ".", O_TMPFILE | O_RDWR, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (lstat(ProcFdPath(fd).c_str(), &st) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int CreateUniqueIn(int folder, const std::string& prefix, const char* ending, mode_t mode,
                   std::string& name) {
  int fd = -1;
  // On success this sets errno to 0. O_EXCL makes a taken name, even a dangling link, fail with
  // EEXIST, which asks for the next candidate.
  errno = MakeUniqueName(prefix, ending, name, [&](const std::string& candidate) {
    fd = RetryOpenAt(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    return fd >= 0 ? 0 : errno;
  });
  return fd;
}

int LinkUnnamedAt(int fd, int folder, const std::string& to) {
  // The /proc path is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
  // and not that entry.
  return linkat(AT_FDCWD, ProcFdPath(fd).c_str(), folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

int RenameNoReplaceAt(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without the option: from is one of ours, to a new name of ours.
  struct stat st {};
  if (fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

int CopyAccessAndAttributes(int from, int to) {
  std::vector<std::string> names;
  if (!AttributeNames(from, names)) return errno == EOPNOTSUPP ? 0 : errno;
  for (const std::string& name : names) {
    if (!Copied(name)) continue;
    const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t k = fgetxattr(from, name.c_str(), value.data(), value.size());
    if (k < 0) return errno;
    // Writes k bytes, not size, as the value may have shrunk between the calls. Attributes set
    // before a failure stay on to.
    if (fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(k), 0) != 0)
      return errno;
  }
  return 0;
}

}  // namespace gbbig
