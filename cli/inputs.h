// The inputs of a run: files by name and standard input ("-").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gbbig::cli {

// One opened input, closed when it goes out of scope (standard input stays open).
class Input {
 public:
  explicit Input(int error) : error_(error) {}  // not open, for the reason error (an errno)
  Input(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int Error() const { return error_; }  // why it is not open; 0 when it is

 private:
  int fd_ = -1;
  bool owned_ = false;
  int error_ = 0;
};

class Inputs {
 public:
  // standardInputClosed: standard input was closed when the program started (and something
  // else took its number), so "-" cannot be opened.
  Inputs(std::vector<std::string> names, bool standardInputClosed)
      : names_(std::move(names)), standardInputClosed_(standardInputClosed) {}
  // One file opened already (as fd, which stays the caller's), named name in messages: what is
  // read is the file that was opened, whatever takes its name meanwhile.  It is read from
  // where fd stands.
  Inputs(std::string name, int fd) : names_{std::move(name)}, opened_(fd) {}

  const std::vector<std::string>& Names() const { return names_; }
  // Opens an input for reading; not open on failure.  A pipe or FIFO is widened to hold up to
  // 1 MiB where the system allows, so that reads are longer.
  Input Open(const std::string& name) const;
  // Sum of the sizes of the inputs when all are regular files, else -1.
  std::int64_t KnownTotalSize() const;
  // The inputs that are the regular file open as fd (the same file, by device and inode), in
  // order; none when fd is not a regular file.
  std::vector<std::string> NamesOfFile(int fd) const;

 private:
  // The descriptor of an input opened already; the descriptor to fstat for name (-1: none).
  int Opened(const std::string& name) const;

  std::vector<std::string> names_;
  bool standardInputClosed_ = false;
  int opened_ = -1;  // the one input's descriptor, when it was opened already
};

}  // namespace gbbig::cli
