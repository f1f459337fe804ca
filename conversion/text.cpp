/*
 * Keeps one byte string and a list of row starts that answers both the line and the row questions.
 * Readers call Index first, which scans only when indexed_ is false. Empty, AppendLine and Replace
 * adjust the starts along with the bytes; Assign, Swap and AppendBytes clear the flag and leave
 * the scan to the next reader.
 */
#include "conversion/text.h"

#include <algorithm>
#include <cstring>

namespace gbbig {
namespace {

bool EndsInBreak(const std::string& bytes) {
  const std::size_t n = bytes.size();
  return n >= 2 && bytes[n - 2] == '\r' && bytes[n - 1] == '\n';
}

}  // namespace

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
    // A lone LF starts no row: "a\r\nb\nc" gives starts 0 and 3 only.
    if (lf > 0 && data[lf - 1] == '\r') starts_.push_back(lf + 1);
    from = lf + 1;
  }
  indexed_ = true;
}

std::size_t Text::Count() const {
  Index();
  // "a\r\n" has starts 0 and 3, so two rows but one line.
  return bytes_.empty() || EndsInBreak(bytes_) ? starts_.size() - 1 : starts_.size();
}

std::string_view Text::Line(std::size_t i) const {
  const std::size_t begin = RowStart(i);
  return std::string_view(bytes_).substr(begin, RowEnd(i) - begin);
}

std::size_t Text::Rows() const {
  Index();
  return starts_.size();
}

std::size_t Text::RowStart(std::size_t r) const {
  Index();
  return starts_[r];
}

std::size_t Text::RowEnd(std::size_t r) const {
  Index();
  return r + 1 < starts_.size() ? starts_[r + 1] - 2 : bytes_.size();
}

std::size_t Text::RowOf(std::size_t pos) const {
  Index();
  // Finds the last start not above pos; starts_[0] is 0, so the subtraction cannot wrap. With
  // starts 0 and 3, pos 2 is in row 0 and pos 3 in row 1.
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) -
                                  starts_.begin()) -
         1;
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
  if (!bytes_.empty() && !EndsInBreak(bytes_)) {
    bytes_ += "\r\n";
    if (indexed_) starts_.push_back(bytes_.size());
  }
  const std::size_t at = bytes_.size();
  bytes_.resize(at + n + 2);
  bytes_[at + n] = '\r';
  bytes_[at + n + 1] = '\n';
  if (indexed_) starts_.push_back(bytes_.size());
  return bytes_.data() + at;
}

char* Text::AppendBytes(std::size_t n) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + n);
  // The caller must fill these bytes before the next indexed read, which scans them for breaks.
  indexed_ = false;
  return bytes_.data() + at;
}

void Text::Assign(std::string bytes) {
  bytes_ = std::move(bytes);
  indexed_ = false;
}

void Text::Swap(std::string& bytes) {
  bytes_.swap(bytes);
  indexed_ = false;
}

void Text::Replace(std::size_t at, std::size_t n, std::string_view with) {
  const char* begin = bytes_.data();
  if (!with.empty() && with.data() >= begin && with.data() < begin + bytes_.size()) {
    Replace(at, n, std::string(with));
    return;
  }
  bytes_.replace(at, n, with.data(), with.size());
  if (!indexed_) return;
  // Row starts before the change stay, those after it move, and the CR LF pairs that touch the
  // new bytes are found again.
  const std::size_t end = at + n;
  const std::size_t m = with.size();
  auto first = std::upper_bound(starts_.begin(), starts_.end(), at);
  // A start s stands for a pair at s - 2 and s - 1. Starts up to at have theirs wholly before the
  // change, those from end + 2 wholly after it; the ones between are dropped.
  auto last = std::lower_bound(first, starts_.end(), end + 2);
  for (auto it = last; it != starts_.end(); ++it) *it = *it - n + m;
  std::vector<std::size_t> found;
  // Beginning one byte early catches a CR that now meets an LF: deleting the x of "\rx\n" finds
  // the pair at 0 and adds start 2.
  for (std::size_t p = at > 0 ? at - 1 : 0; p < at + m && p + 1 < bytes_.size(); ++p)
    if (bytes_[p] == '\r' && bytes_[p + 1] == '\n') found.push_back(p + 2);
  const auto gap = starts_.erase(first, last);
  starts_.insert(gap, found.begin(), found.end());
}

}  // namespace gbbig
