// The two conversion commands and the delivery of their output.
#pragma once

#include <string>

#include "conversion/direction.h"
#include "conversion/tables.h"
#include "conversion/text.h"

namespace gbbig {

enum class DestinationOption { Memo, File, Clip };

struct DestinationChoice {
  DestinationOption option = DestinationOption::Memo;
  std::string fileName = "DofFile";
};

// The clipboard step of WriteDestination; the window selects the output box and copies it.
class ClipboardSink {
 public:
  virtual ~ClipboardSink() = default;
  virtual void Deliver(const Text& output) = 0;
};

// Empty the output, convert every input line in order in direction d, then WriteDestination.
// Throws PlatformError when the destination cannot be written; the output is complete by then.
void ConvertCommand(Direction d, const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard);
// The two directions' commands, the window's two buttons.
void GbToBigCommand(const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard);
void BigToGbCommand(const LoadedTables& tables, const Text& input, Text& output,
                    const DestinationChoice& choice, ClipboardSink& clipboard);

// With File on, writes the whole output to choice.fileName (every line followed by CR LF);
// then, with Clip on, hands the output to the clipboard.  Nothing with Memo on.
void WriteDestination(const Text& output, const DestinationChoice& choice,
                      ClipboardSink& clipboard);

}  // namespace gbbig
