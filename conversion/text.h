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
  // Appends a line of n bytes, with its CR LF, and returns where its bytes go for the caller
  // to fill (the line holds n zero bytes until then).  For building large texts in place.
  char* AppendLine(std::size_t n);
  void Reserve(std::size_t n);  // room for n bytes in all, as std::string::reserve
  const std::string& Whole() const { return bytes_; }
  void Assign(std::string bytes);

 private:
  void Index() const;
  std::string bytes_;
  mutable std::vector<std::size_t> starts_;  // start of every line, built on first use
  mutable bool indexed_ = false;
};

}  // namespace gbbig
