#include "conversion/text.h"

#include <cstring>

namespace gbbig {
namespace {

bool EndsInBreak(const std::string& bytes) {
  const std::size_t n = bytes.size();
  return n >= 2 && bytes[n - 2] == '\r' && bytes[n - 1] == '\n';
}

}  // namespace

// The index holds the start of every line followed by one more entry: where a line appended
// next would start (the end of the text, plus 2 when the text lacks its final CR LF).  Line i
// then runs from starts_[i] to starts_[i + 1] - 2, and the count is starts_.size() - 1.

void Text::Empty() {
  bytes_.clear();
  starts_.assign(1, 0);
  indexed_ = true;
}

void Text::Index() const {
  if (indexed_) return;
  starts_.clear();
  starts_.push_back(0);
  const char* data = bytes_.data();
  const std::size_t n = bytes_.size();
  std::size_t from = 0;
  while (from < n) {
    const void* hit = std::memchr(data + from, '\n', n - from);
    if (hit == nullptr) break;
    const std::size_t lf = static_cast<const char*>(hit) - data;
    if (lf > 0 && data[lf - 1] == '\r') starts_.push_back(lf + 1);
    from = lf + 1;
  }
  if (n > 0 && !EndsInBreak(bytes_)) starts_.push_back(n + 2);
  indexed_ = true;
}

std::size_t Text::Count() const {
  Index();
  return starts_.size() - 1;
}

std::string_view Text::Line(std::size_t i) const {
  Index();
  const std::size_t begin = starts_[i];
  return std::string_view(bytes_).substr(begin, starts_[i + 1] - 2 - begin);
}

void Text::Append(std::string_view line) {
  // A line of this very text would move when the text grows.
  const char* begin = bytes_.data();
  if (!line.empty() && line.data() >= begin && line.data() < begin + bytes_.size()) {
    Append(std::string(line));
    return;
  }
  if (!line.empty())
    std::memcpy(AppendLine(line.size()), line.data(), line.size());
  else
    AppendLine(0);
  if (line.find('\n') != std::string_view::npos) indexed_ = false;  // not a line of its own
}

char* Text::AppendLine(std::size_t n) {
  if (!bytes_.empty() && !EndsInBreak(bytes_)) bytes_ += "\r\n";
  const std::size_t at = bytes_.size();
  bytes_.resize(at + n + 2);
  bytes_[at + n] = '\r';
  bytes_[at + n + 1] = '\n';
  // A text without its final CR LF already counted its last line up to the end plus 2, which
  // is where the new line now starts; so the index stays true by adding the new end alone.
  if (indexed_) starts_.push_back(bytes_.size());
  return bytes_.data() + at;
}

void Text::Reserve(std::size_t n) { bytes_.reserve(n); }

void Text::Assign(std::string bytes) {
  bytes_ = std::move(bytes);
  indexed_ = false;
}

}  // namespace gbbig
