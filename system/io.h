// Reading and writing file descriptors.  This is the one place where the system's calls are
// retried when a signal interrupts them (EINTR): every caller gets whole answers.  A write that
// writes nothing fails with ENOSPC (the device takes no more), and a read that must fill its
// buffer but meets the end first fails with EIO, so that every failure has a reason to tell.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace gbbig {

// What read() gives: the number of bytes read, 0 at the end, -1 on failure (errno tells why).
ssize_t ReadSome(int fd, void* buf, std::size_t n);
// Reads exactly n bytes from offset; false when the descriptor fails (errno tells why) or ends
// before them (errno EIO).
bool ReadAt(int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes; false when a write fails (errno tells why) or writes nothing (errno
// ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t n);
inline bool WriteAll(int fd, std::string_view s) { return WriteAll(fd, s.data(), s.size()); }
// Writes all n bytes from offset, as WriteAll.
bool WriteAllAt(int fd, const void* data, std::size_t n, off_t offset);
// Reserves the room for the first length bytes of the file without changing its size
// (fallocate with FALLOC_FL_KEEP_SIZE); 0, or the errno value (EOPNOTSUPP where the file system
// cannot).
int ReserveRoom(int fd, off_t length);
// Opens a file for reading (O_RDONLY | O_CLOEXEC and the flags added); -1 on failure.
int OpenForReading(const char* path, int addedFlags = 0);
// Closes fd; 0, or the errno value of a failure that only the close shows (a file system that
// reports late).  An interrupted close has closed the descriptor all the same (Linux), so it
// counts as done and is never repeated.
int CloseReporting(int fd);

// Widens a pipe or FIFO that holds less to hold 1 MiB: the program at its other end then
// reads or writes longer pieces and waits less often.  Anything else is left as it is.
void WidenPipe(int fd);

// The open descriptor that an output name stands for on gbbig's command line: "-" and
// /dev/stdout are 1, /dev/stderr 2, /dev/stdin 0, and N for an entry N of the system's folder
// of the process's descriptors (/dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with gbbig's own
// PID), however spelled ("/dev//stdout", "/dev/./fd/1") and through whatever symbolic links
// lead there.  None for any other name, which is a file.
std::optional<int> OutputDescriptorNamed(std::string_view name);

}  // namespace gbbig
