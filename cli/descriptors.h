// Reading and writing file descriptors, with an interrupted call (EINTR) retried everywhere.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace gbbig::cli {

// What read() gives: the number of bytes read, 0 at the end, -1 on failure.
ssize_t ReadSome(int fd, void* buf, std::size_t n);
// Reads exactly n bytes from offset; false when the descriptor fails (errno tells why) or gives
// fewer (errno 0).
bool ReadAt(int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes; false when a write fails (errno tells why) or writes nothing (errno 0).
bool WriteAll(int fd, const void* data, std::size_t n);
inline bool WriteAll(int fd, std::string_view s) { return WriteAll(fd, s.data(), s.size()); }
// Widens a pipe or FIFO that holds less to hold 1 MiB: the program at its other end then
// reads or writes longer pieces and waits less often.  Anything else is left as it is.
void WidenPipe(int fd);
// Opens a file for reading; -1 on failure.
int OpenForReading(const char* path);

// The open descriptor that an output name stands for on gbbig's command line: "-" and
// /dev/stdout are 1, /dev/stderr 2, /dev/stdin 0, /dev/fd/N and /proc/self/fd/N are N.  None
// for any other name, which is a file.
std::optional<int> OutputDescriptorNamed(std::string_view name);

}  // namespace gbbig::cli
