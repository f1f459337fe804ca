// A text: bytes divided into lines at CR LF.  A final CR LF starts no further line and an empty
// text has no lines.  Appending adds the line's bytes and CR LF.
//
// For an editor the same index also gives rows: one more row than CR LF pairs, so an empty
// text shows one empty row and a final CR LF starts an empty last row.  Replace edits the
// bytes in place and keeps the index true without reading the whole text again.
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
  // Appends n bytes as they stand, line breaks and all, and returns where they go for the
  // caller to fill (zeros until then): a whole text built in one piece.  No CR LF is added;
  // the index is built again on its next use.
  char* AppendBytes(std::size_t n);
  const std::string& Whole() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  void Assign(std::string bytes);
  // Exchanges the text's bytes with `bytes` (no copy either way).
  void Swap(std::string& bytes);
  // The n bytes at `at` become `with` (which may be a piece of this text).
  void Replace(std::size_t at, std::size_t n, std::string_view with);

  // Rows: row r runs from RowStart(r) to RowEnd(r), its CR LF (if any) after that.
  std::size_t Rows() const;
  std::size_t RowStart(std::size_t r) const;
  std::size_t RowEnd(std::size_t r) const;
  std::size_t RowOf(std::size_t pos) const;  // the row that holds pos (pos <= Size())

 private:
  void Index() const;
  std::string bytes_;
  // The start of every row: 0, then the byte after every CR LF.  Built on first use (reading
  // the index changes no byte), then kept true by every change.
  mutable std::vector<std::size_t> starts_;
  mutable bool indexed_ = false;
};

}  // namespace gbbig
