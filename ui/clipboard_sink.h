// The clipboard step of WriteDestination in the window: the output box selects its whole text
// and copies it, so the clipboard holds the output as Unicode text and as its exact bytes.
#pragma once

#include "conversion/commands.h"

namespace gbbig::ui {

class MemoBox;

class MemoClipboardSink : public gbbig::ClipboardSink {
 public:
  explicit MemoClipboardSink(MemoBox& memo) : memo_(memo) {}
  // An empty output leaves the clipboard as it was.  The whole text stays selected.
  void Deliver(const gbbig::Text& output) override;

 private:
  MemoBox& memo_;
};

}  // namespace gbbig::ui
