// Writing a destination file, so that a failure or an abandoned write never leaves it damaged.
//
// The route is chosen when the destination is opened, before anything is written:
// - Replacement, where the destination is missing or is a regular file with one link that we may
//   write, in a folder that lets us replace it (writable, and for a sticky folder one of the
//   file's or the folder's owner), and whose owner, group and permission bits the new file can
//   keep.  The new content goes to a fresh file in the destination's folder, unnamed where the
//   file system allows (O_TMPFILE, linked through /proc/self/fd at the end) and otherwise a
//   hidden ".NAME.xxxxxxxx.tmp"; only once all of it is written and flushed does it take the
//   destination's name.  A symbolic link is followed to its target first (for a name given by
//   name; relative to a folder descriptor, none is).  A new file gets 0666 (or the bits asked)
//   less the umask.
// - In place, for any other regular file (several hard links, a folder that we may not write or
//   whose sticky bit forbids the rename, an owner, group, access list or extended attribute that
//   a new file could not keep, a folder with no room for another file): the whole new content
//   is staged first in a file of our own, beside the destination where its folder lets us make
//   one and otherwise under $TMPDIR (/tmp when unset).  Only on Commit is the destination
//   touched: the staged file takes the name .NAME.xxxxxxxx.gbbig-new beside it (NAME.xxxxxxxx.
//   gbbig-new under $TMPDIR), the room for the new content is reserved in the destination
//   (fallocate, keeping its size), the content is written from offset 0, the file cut to the
//   new length and flushed, and the staged copy removed.  At every moment the destination
//   holds its old content or the named staged copy holds all of the new one, also after
//   SIGKILL or a power loss (then nobody removes the copy: it stays, beside the destination
//   where it could be made there); when writing fails once the destination was touched, the
//   copy stays and the failure names it.  Where the file system cannot reserve room the
//   content is written all the same, the copy kept until it is done.  File systems that copy
//   on write (btrfs, ZFS, reflinked XFS) may need new room for every overwritten block, so
//   there the reservation does not promise that the writing succeeds: the kept copy is what
//   holds.
// - Streamed, for what is not a regular file (a device, a FIFO, a terminal): written as it goes.
// A replacement gets the old file's owner, group, permission bits, access list
// (system.posix_acl_access) and user.* extended attributes before it takes the name, so that
// either route leaves the same users the same access.
//
// An existing destination is opened as the shell's ">" opens it, with O_CREAT (but never
// truncated on opening), so that the kernel's protections of sticky world-writable folders
// (fs.protected_regular, fs.protected_fifos) refuse it as they refuse the shell.  Every later
// step (the fresh and staged files, the checks, links and renames) is made relative to the
// descriptor of the destination's folder, so that a symbolic link put in place of the
// destination or of the staged file meanwhile redirects nothing.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/errors.h"
#include "system/file_at.h"
#include "system/signals.h"

namespace gbbig {

struct DestinationOptions {
  mode_t newMode = 0666;  // the bits of a destination made anew, less the umask
  // When set, an existing destination must be this file (device and inode), else the
  // constructor throws DestinationChanged.
  const struct stat* expected = nullptr;
  // Messages quote the names of the destination and the staging folder as the command line
  // quotes names (system/quote.h); the window names them as they are.
  bool quoteNames = false;
};

// The destination is not the file it was expected to be (what() is ChangedSinceListed).
class DestinationChanged : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

class DestinationFile {
 public:
  // Opens the destination named exactly so (relative names from the current directory),
  // following symbolic links as the name asks.  Throws PlatformError "Cannot create file NAME"
  // when it cannot be created or opened, or "NAME: Cannot stage the new content in FOLDER"
  // when the staged file that writing it in place needs cannot be made.
  explicit DestinationFile(std::string name, const DestinationOptions& options = {});
  // The destination entry of the open folder (no symbolic link followed: a link there is
  // refused with ELOOP), named name in messages.  The folder descriptor is copied.
  DestinationFile(int folder, std::string entry, std::string name,
                  const DestinationOptions& options = {});
  // Without Commit, the destination is left as it was and nothing of ours stays behind.  A named
  // fresh or staged file is in the cleanup registry (system/signals.h) while it lives, so that
  // where a stop signal ends the program it goes too.
  ~DestinationFile();
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Throw PlatformError "Stream write error" on failure ("Cannot stage the new content in
  // FOLDER" while staging for the in-place route); the file is then abandoned.
  void Write(const void* data, std::size_t n);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes and puts the new content in place.  While the destination is written in place the
  // signals that end a program by request (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait on the calling
  // thread, so that they find the destination complete.
  void Commit();
  void Abort();  // closes without putting anything in place; harmless when done already

 private:
  enum class Route { Replace, InPlace, Stream };
  // Takes the route for the destination opened as existing (-1: there is none).
  void Open(int existing, const DestinationOptions& options);
  // Open fd_ with a fresh file in the destination's folder, given old's owner, bits and
  // access when there is an old file (open as oldFd); false (errno set) when that is not
  // possible.
  bool OpenFresh(const struct stat* old, int oldFd, mode_t mode);
  void OpenStaged();  // throws when no staged file can be made
  bool FolderAllowsReplacing(const struct stat& file) const;
  void SetFresh(int folder, const std::string& folderPath, std::string name);
  void PlaceFresh();
  void CommitInPlace();
  void FailUnlessRegularOrMissing();
  void CloseAll();  // closes the files and removes a named fresh or staged file
  [[noreturn]] void Fail(int error, std::string keptCopy = {});
  [[noreturn]] void FailClosed();  // a call after the end: the failure again, if there was one

  std::string name_;        // as given, for messages
  bool quoteNames_ = false;
  std::string Shown(const std::string& name) const;  // name as messages show it
  OwnedFd folder_;          // the destination's folder
  std::string folderPath_;  // its path, with a final slash ("" for the current folder)
  std::string base_;        // the destination's name in it
  Route route_ = Route::Stream;
  bool targetMissing_ = false;
  int fd_ = -1;           // what Write writes to: the fresh, the staged or the streamed file
  bool unnamed_ = false;  // fd_ is an O_TMPFILE file
  std::string fresh_;     // fd_'s name in freshIn_ when it has one of ours
  std::string freshPath_;  // the same as a path, in the cleanup registry while set
  CleanupName cleanup_;
  int freshIn_ = -1;       // folder_ or stageFolder_
  OwnedFd stageFolder_;    // $TMPDIR, where the staged file could not be made beside
  int stageIn_ = -1;       // the folder of the staged file: folder_ or stageFolder_
  std::string stagePath_;  // its path for messages, with a final slash
  bool staging_ = false;   // Write writes the staged file, the destination untouched
  int destFd_ = -1;  // in place: the destination, opened without truncating it
  std::uint64_t written_ = 0;
  std::optional<PlatformError> failure_;
};

}  // namespace gbbig
