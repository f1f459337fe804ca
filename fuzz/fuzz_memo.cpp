// The memo byte store: bytes in, shown, edited, bytes back.  Showing never changes a byte,
// every unit shows as one character, and deleting a selection removes exactly its bytes.
#include <QApplication>
#include <QString>
#include <algorithm>
#include <string>

#include "conversion/text.h"
#include "fuzz/fuzz_support.h"
#include "ui/memo_box.h"
#include "ui/view_codec.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "fuzz_memo";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  App();
  gbbig::fuzz::Steer steer(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto code = steer.Next(2) ? gbbig::ui::ViewCode::Big5 : gbbig::ui::ViewCode::Gb2312;

  gbbig::ui::MemoBox box;
  box.resize(212, 149);
  box.setViewCode(code);
  box.setBytes(bytes);
  gbbig::fuzz::Check(box.text().Whole() == bytes);

  // Shown: at most one character per byte, and showing changes nothing.
  gbbig::fuzz::Check(static_cast<std::size_t>(box.shownText().size()) <= bytes.size());
  box.grab();  // paint the first screen
  gbbig::fuzz::Check(box.text().Whole() == bytes);

  // The other view shows the same bytes.
  box.setViewCode(gbbig::ui::OtherCode(code));
  box.grab();
  gbbig::fuzz::Check(box.text().Whole() == bytes);

  // Edited: delete a selection; the box snaps it to character boundaries, and exactly the
  // bytes between them go.
  if (!bytes.empty()) {
    box.setSelection(steer.Next(bytes.size() + 1), steer.Next(bytes.size() + 1));
    const std::size_t a = std::min(box.anchorPosition(), box.caretPosition());
    const std::size_t b = std::max(box.anchorPosition(), box.caretPosition());
    gbbig::fuzz::Check(b <= bytes.size());
    box.deleteSelection();
    gbbig::fuzz::Check(box.text().Whole() == bytes.substr(0, a) + bytes.substr(b));
    box.grab();
  }
  return 0;
}
