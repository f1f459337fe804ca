// Files and folders named relative to an open folder: each name is one entry of that folder,
// looked up without following a symbolic link, so that no link put in place of an entry (by
// another user who may write the folder) redirects what is opened, created, linked or renamed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace gbbig {

// A descriptor of our own, closed when it goes out of scope.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(o.Release()) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Whether two stat results are of one file (device and inode).
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "/proc/self/fd/N": the name through which an open descriptor's file is reached.
std::string ProcFdPath(int fd);

// The entry name of folder as a folder for reading its entries and opening below it; -1 with
// errno on failure (ENOTDIR for anything else, ELOOP for a symbolic link).
int OpenFolderAt(int folder, const std::string& name);
// The entry name of folder for reading, when it is a regular file; -1 with errno on failure
// (ELOOP for a symbolic link, EINVAL for what is not a regular file, which is not kept open:
// opening a FIFO never waits for a writer, a device is never opened).
int OpenRegularAt(int folder, const std::string& name);
// Makes the folder name in folder (mode less the umask) unless it is there, and opens it as
// OpenFolderAt does; -1 with errno on failure.
int MakeFolderAt(int folder, const std::string& name, mode_t mode);

// Makes a new name PREFIX + 8 letters + ending by place (which returns 0 or an errno value),
// trying other letters while the name is taken.  Returns 0 or the errno value; name is then
// the name placed, or "" on failure.
int MakeUniqueName(const std::string& prefix, const char* ending, std::string& name,
                   const std::function<int(const std::string&)>& place);

// An unnamed file in folder for reading and writing (O_TMPFILE), mode less the umask; -1
// where the file system or a missing /proc (through which it gets its name) does not allow
// one.
int OpenUnnamedIn(int folder, mode_t mode);
// A new file PREFIX + 8 letters + ending in folder, for reading and writing; -1 with errno on
// failure, else its name in name.
int CreateUniqueIn(int folder, const std::string& prefix, const char* ending, mode_t mode,
                   std::string& name);
// Gives the unnamed file fd the name to in folder (never replacing one); 0 or errno.
int LinkUnnamedAt(int fd, int folder, const std::string& to);
// Renames from to to in folder without replacing anything there; 0 or errno.
int RenameNoReplaceAt(int folder, const std::string& from, const std::string& to);

// Copies onto the file to the access list (system.posix_acl_access) and the user.* extended
// attributes of the file from, and no others (the file system's security labels, trusted.*
// and the like are the system's to give).  0, or the errno of the first that could not be
// copied (EOPNOTSUPP on a file system without them counts as done when from has none).
int CopyAccessAndAttributes(int from, int to);

}  // namespace gbbig
