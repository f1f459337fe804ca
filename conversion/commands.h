// The window's conversion command and the delivery of its output, two steps that the window
// runs one after the other.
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

// Empties the output and converts every input line in order in direction d into it, each line
// followed by CR LF.  It only converts: delivering the output is WriteDestination's step.
void ConvertText(Direction d, const LoadedTables& tables, const Text& input, Text& output);

// With File on, writes the whole output to choice.fileName (every line followed by CR LF);
// with Clip on, hands the output to the clipboard.  Nothing with Memo on.  Throws
// PlatformError when the file cannot be written.
void WriteDestination(const Text& output, const DestinationChoice& choice,
                      ClipboardSink& clipboard);

}  // namespace gbbig
