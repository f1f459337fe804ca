// Writing a destination file, so that a failure or an abandoned write never leaves it damaged.
//
// The route is chosen when the destination is opened, before anything is written:
// - Replacement, where the destination is missing or is a regular file with one link that we may
//   write, in a folder that lets us replace it (writable, and for a sticky folder one of the
//   file's or the folder's owner), and whose owner, group and permission bits the new file can
//   keep.  The new content goes to a fresh file in the destination's folder, unnamed where the
//   file system allows (O_TMPFILE, linked through /proc/self/fd at the end) and otherwise a
//   hidden ".NAME.xxxxxxxx.tmp"; only once all of it is written and flushed does it take the
//   destination's name.  A symbolic link is followed to its target first.  A new file gets 0666
//   less the umask.
// - In place, for any other regular file (several hard links, a folder that we may not write or
//   whose sticky bit forbids the rename, an owner or group that a new file could not keep, a
//   folder with no room for another file): the whole new content is staged first in a file of
//   our own under $TMPDIR (/tmp when unset).  Only on Commit is the destination touched: the
//   staged file takes the name NAME.xxxxxxxx.new there, the room for the new content is reserved
//   in the destination (fallocate, keeping its size), the content is written from offset 0, the
//   file cut to the new length and flushed, and the staged copy removed.  At every moment the
//   destination holds its old content or the staged copy holds all of the new one; when writing
//   fails once the destination was touched, the copy stays and the failure names it.  Where the
//   file system cannot reserve room the content is written all the same, the copy kept until
//   it is done.  File systems that copy on write (btrfs, ZFS, reflinked XFS) may need new room
//   for every overwritten block, so there the reservation does not promise that the writing
//   succeeds: the kept copy is what holds.
// - Streamed, for what is not a regular file (a device, a FIFO, a terminal): written as it goes.
// An existing destination is opened without O_CREAT and never truncated on opening.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/errors.h"
#include "system/signals.h"

namespace gbbig {

class DestinationFile {
 public:
  // Opens the destination named exactly so (relative names from the current directory).
  // Throws PlatformError "Cannot create file NAME" when it cannot be created or opened, or when
  // the staged file that writing it in place needs cannot be made.
  explicit DestinationFile(std::string name);
  // Without Commit, the destination is left as it was and nothing of ours stays behind.  A named
  // fresh or staged file is in the cleanup registry (system/signals.h) while it lives, so that
  // where a stop signal ends the program it goes too.
  ~DestinationFile();
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Throw PlatformError "Stream write error" on failure; the file is then abandoned.
  void Write(const void* data, std::size_t n);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes and puts the new content in place.  While the destination is written in place the
  // signals that end a program by request (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait on the calling
  // thread, so that they find the destination complete.
  void Commit();
  void Abort();  // closes without putting anything in place; harmless when done already

 private:
  enum class Route { Replace, InPlace, Stream };
  // Open fd_; false (errno set) when that is not possible.
  bool OpenFresh(const std::string& folder, const std::string& base, const struct stat* old);
  bool OpenStaged();
  void PlaceFresh();
  void CommitInPlace();
  void FailUnlessRegularOrMissing();
  void CloseAll();  // closes the files and removes a named fresh or staged file
  [[noreturn]] void Fail(int error, std::string keptCopy = {});
  [[noreturn]] void FailClosed();  // a call after the end: the failure again, if there was one

  std::string name_;    // as given, for messages
  std::string target_;  // the destination after following symbolic links
  Route route_ = Route::Stream;
  bool targetMissing_ = false;
  int fd_ = -1;           // what Write writes to: the fresh, the staged or the streamed file
  bool unnamed_ = false;  // fd_ is an O_TMPFILE file
  std::string fresh_;     // fd_'s name when it has one of ours
  // fresh_ while it is set, for removal when a stop signal ends the program (an unnamed file
  // needs none).  A copy that is kept has another name, never registered.
  CleanupName cleanup_;
  std::string stageFolder_;
  int destFd_ = -1;  // in place: the destination, opened without truncating it
  std::uint64_t written_ = 0;
  std::optional<PlatformError> failure_;
};

}  // namespace gbbig
