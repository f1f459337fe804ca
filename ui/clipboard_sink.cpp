/*
 * Copies what the memo already holds; the output passed in only decides whether to copy.
 */
#include "ui/clipboard_sink.h"

#include "ui/memo_box.h"

namespace gbbig::ui {

void MemoClipboardSink::Deliver(const gbbig::Text& output) {
  if (output.Whole().empty()) return;
  memo_.selectAll();
  memo_.copy();
}

}  // namespace gbbig::ui
