/*
 * Turns the input names of a run into open descriptors and answers questions about them from file
 * status alone, without reading data. A descriptor handed over at construction overrides the name
 * in every lookup.
 */
#include "cli/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/io.h"

namespace gbbig::cli {

Input::~Input() {
  if (fd_ >= 0 && owned_) close(fd_);
}

int Inputs::Opened(const std::string& name) const {
  if (opened_ >= 0) return opened_;
  return name == "-" ? (standardInputClosed_ ? -1 : 0) : -1;
}

Input Inputs::Open(const std::string& name) const {
  if (opened_ >= 0) return Input(opened_, false);
  if (name == "-") {
    // F_GETFD fails where nothing is open as 0; the flag covers the case fcntl cannot see, another
    // file having taken that number.
    if (standardInputClosed_ || fcntl(0, F_GETFD) == -1) return Input(EBADF);
    WidenPipe(0);
    return Input(0, false);
  }
  const int fd = OpenForReading(name.c_str());
  if (fd < 0) return Input(errno);
  // A folder opens for reading but gives no bytes: it cannot be opened as a file.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Input(EISDIR);
  }
  WidenPipe(fd);
  return Input(fd, true);
}

std::int64_t Inputs::KnownTotalSize() const {
  std::int64_t total = 0;
  for (const std::string& name : names_) {
    struct stat st {};
    // With standard input closed, Opened gives -1, so fstat fails and the total is unknown.
    const int r = opened_ >= 0 || name == "-" ? fstat(Opened(name), &st) : stat(name.c_str(), &st);
    if (r != 0 || !S_ISREG(st.st_mode)) return -1;
    total += st.st_size;
  }
  return total;
}

std::vector<std::string> Inputs::NamesOfFile(int fd) const {
  std::vector<std::string> same;
  struct stat out {};
  if (fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) return same;
  for (const std::string& name : names_) {
    struct stat st {};
    const int fd = Opened(name);
    // "-" without a descriptor counts as a failure, so that a file literally called "-" is not
    // matched instead.
    const int r = fd >= 0 ? fstat(fd, &st) : name == "-" ? -1 : stat(name.c_str(), &st);
    if (r == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) same.push_back(name);
  }
  return same;
}

}  // namespace gbbig::cli
