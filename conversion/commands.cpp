#include "conversion/commands.h"

#include <cstdint>

#include "conversion/dest_file.h"
#include "conversion/line_convert.h"

namespace gbbig {

void ConvertText(Direction d, const LoadedTables& tables, const Text& input, Text& output) {
  const std::uint8_t* table = TableFor(tables, d);
  output.Empty();
  // Line by line, each line converted and followed by CR LF, comes to one walk over the whole
  // text: CR and LF lie below every trail byte, so a pair never reaches into a break, a lead
  // byte before one stays single as at a line's end, and the walk starts afresh after it.  The
  // breaks come through unchanged; only a last line without its CR LF gains one.  Every line,
  // whatever its length and 0x00 bytes, is converted whole.
  const std::string_view in = input.Whole();
  const std::size_t n = in.size();
  if (n > 0) {  // an empty text has no lines
    const bool closed = n >= 2 && in[n - 2] == '\r' && in[n - 1] == '\n';
    char* out = output.AppendBytes(closed ? n : n + 2);
    LineConvert(d, table, reinterpret_cast<const std::uint8_t*>(in.data()), n,
                reinterpret_cast<std::uint8_t*>(out));
    if (!closed) {
      out[n] = '\r';
      out[n + 1] = '\n';
    }
  }
}

void WriteDestination(const Text& output, const DestinationChoice& choice,
                      ClipboardSink& clipboard) {
  const std::string& whole = output.Whole();
  switch (choice.option) {
    case DestinationOption::Memo:
      break;
    case DestinationOption::File: {
      DestinationFile file(choice.fileName);
      file.Write(whole);
      // Every line ends in CR LF, the last included, even in a text given without it.
      const std::size_t n = whole.size();
      if (n > 0 && !(n >= 2 && whole[n - 2] == '\r' && whole[n - 1] == '\n')) file.Write("\r\n");
      file.Commit();
      break;
    }
    case DestinationOption::Clip:
      // An empty output leaves the clipboard as it was.
      if (!whole.empty()) clipboard.Deliver(output);
      break;
  }
}

}  // namespace gbbig
