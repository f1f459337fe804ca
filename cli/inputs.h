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
  Input() = default;
  Input(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

class Inputs {
 public:
  // standardInputClosed: standard input was closed when the program started (and something
  // else took its number), so "-" cannot be opened.
  Inputs(std::vector<std::string> names, bool standardInputClosed)
      : names_(std::move(names)), standardInputClosed_(standardInputClosed) {}

  const std::vector<std::string>& Names() const { return names_; }
  // Opens an input for reading; not open on failure.  A pipe or FIFO is widened to hold up to
  // 1 MiB where the system allows, so that reads are longer.
  Input Open(const std::string& name) const;
  // Sum of the sizes of the inputs when all are regular files, else -1.
  std::int64_t KnownTotalSize() const;

 private:
  std::vector<std::string> names_;
  bool standardInputClosed_;
};

}  // namespace gbbig::cli
