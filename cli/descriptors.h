// Reading and writing file descriptors, with an interrupted call (EINTR) retried everywhere.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace gbbig::cli {

// What read() gives: the number of bytes read, 0 at the end, -1 on failure.
ssize_t ReadSome(int fd, void* buf, std::size_t n);
// Reads exactly n bytes from offset; false when the descriptor gives fewer or fails.
bool ReadAt(int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes; false when a write fails or writes nothing.
bool WriteAll(int fd, const void* data, std::size_t n);
inline bool WriteAll(int fd, std::string_view s) { return WriteAll(fd, s.data(), s.size()); }
// Opens a file for reading; -1 on failure.
int OpenForReading(const char* path);

}  // namespace gbbig::cli
