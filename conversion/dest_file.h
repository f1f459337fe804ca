// Writing a destination file.  Where it is safe the new content goes to a fresh file in the
// destination's folder that replaces the destination only once all of it is written and
// flushed, so that a failure leaves an existing file exactly as it was and nothing behind.
// Safe means: the destination is missing, or it is a regular file with one link that we may
// write, in a folder that we may write; a symbolic link is followed to its target first.  The
// replacement keeps the old file's permission bits and, where allowed, its owner and group; a
// new file gets 0666 less the umask.  Anything else (a device, a FIFO, a file with several hard
// links, a writable file in a folder that we may not write) is emptied and written in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gbbig {

class DestinationFile {
 public:
  // Opens the destination named exactly so (relative names from the current directory).
  // Throws PlatformError "Cannot create file NAME" when it cannot be created or opened.
  explicit DestinationFile(std::string name);
  // Without Commit, a replacement file is removed and the destination left as it was.
  ~DestinationFile();
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Throw PlatformError "Stream write error" on failure; the file is then abandoned.
  void Write(const void* data, std::size_t n);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void Commit();  // flushes, closes and puts the new content in place
  void Abort();   // closes without putting anything in place; harmless when done already

  // The fresh file's name while there is one ("" otherwise), for removal on a signal.
  const std::string& FreshName() const { return temp_; }

 private:
  [[noreturn]] void Fail();
  std::string name_;    // as given, for messages
  std::string target_;  // the destination after following symbolic links
  std::string temp_;    // the fresh file, or empty when writing in place
  int fd_ = -1;
};

// Writes bytes as the whole content of the named file, as above.
void WriteWholeFile(const std::string& name, std::string_view bytes);

}  // namespace gbbig
