// A text: bytes divided into lines at CR LF.  A final CR LF starts no further line and an empty
// text has no lines.  Appending adds the line's bytes and CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gbbig {

class Text {
 public:
  Text() = default;
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}

  void Empty();
  std::size_t Count() const;
  std::string_view Line(std::size_t i) const;  // without its line break; i < Count()
  void Append(std::string_view line);
  const std::string& Whole() const { return bytes_; }
  void Assign(std::string bytes);

 private:
  void Index() const;
  std::string bytes_;
  mutable std::vector<std::size_t> starts_;  // start of every line, built on first use
  mutable bool indexed_ = false;
};

}  // namespace gbbig
