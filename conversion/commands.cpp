#include "conversion/commands.h"

#include <cstdint>

#include "conversion/dest_file.h"
#include "conversion/line_convert.h"

namespace gbbig {

void ConvertCommand(Direction d, const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard) {
  const std::uint8_t* table = TableFor(tables, d);
  output.Empty();
  const std::size_t n = input.Count();
  output.Reserve(input.Whole().size() + 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = input.Line(i);
    if (line.empty()) {
      output.Append(line);
      continue;
    }
    // The whole line, whatever its length and 0x00 bytes, straight into the output.
    char* out = output.AppendLine(line.size());
    LineConvert(d, table, reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                reinterpret_cast<std::uint8_t*>(out));
  }
  WriteDestination(output, choice, clipboard);
}

void GbToBigCommand(const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard) {
  ConvertCommand(Direction::GbToBig, tables, input, output, choice, clipboard);
}

void BigToGbCommand(const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard) {
  ConvertCommand(Direction::BigToGb, tables, input, output, choice, clipboard);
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
