// The memo text model: bytes in, shown, walked, edited, bytes back.  Showing never changes a
// byte, every unit shows as one character, the walks on and back meet the same boundaries (also
// over the runs of typed characters among the bytes), deleting a selection removes exactly its
// bytes, the row index stays as a fresh reading of the bytes finds it, and undoing every edit
// gives back the bytes given, as bytes (redoing them, the bytes edited).  A conversion of the
// bytes alone is the core's conversion of them; of bytes and characters, no longer than the
// text and a final CR LF.
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "conversion/block_store.h"
#include "conversion/line_convert.h"
#include "conversion/tables.h"
#include "conversion/text.h"
#include "fuzz/fuzz_support.h"
#include "ui/memo_convert.h"
#include "ui/memo_model.h"
#include "ui/view_codec.h"

namespace {

using gbbig::fuzz::Check;

void CheckRows(const gbbig::ui::MemoModel& model) {
  const gbbig::Text fresh(model.bytes());
  Check(model.lineCount() == fresh.Rows());
  for (std::size_t r = 0; r < fresh.Rows(); ++r)
    Check(model.lineStart(r) == fresh.RowStart(r) && model.lineEnd(r) == fresh.RowEnd(r));
}

// next from the start reaches the end, and prev from the end meets every boundary that next
// met, in reverse; each one is its own snap.
// The model converted in direction d with the compiled-in table.
std::string Converted(const gbbig::ui::MemoModel& model, gbbig::Direction d) {
  gbbig::Text out;
  gbbig::ui::UnfitCharacters unfit;
  gbbig::ui::ConvertMemo(model, d, gbbig::EmbeddedBlock(gbbig::TableBlock(d)).data, false, out,
                         unfit);
  return out.Whole();
}

void CheckWalks(const gbbig::ui::MemoModel& model) {
  std::vector<std::size_t> on{0};
  while (on.back() < model.size() && on.size() <= model.size() + 1) {
    on.push_back(model.next(on.back()));
    Check(on.back() > on[on.size() - 2]);
  }
  Check(on.back() == model.size());
  for (std::size_t k = on.size(); k-- > 1;) {
    Check(model.prev(on[k]) == on[k - 1]);
    Check(model.snap(on[k]) == on[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gbbig::fuzz::Steer steer(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto code = steer.Next(2) ? gbbig::Code::Big5 : gbbig::Code::Gb2312;

  gbbig::ui::MemoModel model;
  model.setCode(code);
  Check(model.setBytes(bytes));
  Check(model.bytes() == bytes);
  model.setHistoryEnabled(false);  // the history starts from the bytes given
  model.setHistoryEnabled(true);

  // Shown: at most one character per byte, and showing changes nothing.
  Check(static_cast<std::size_t>(model.shownRange(0, model.size()).size()) <= bytes.size());
  Check(model.bytes() == bytes);

  CheckWalks(model);
  const gbbig::Direction d = code == gbbig::Code::Gb2312 ? gbbig::Direction::GbToBig
                                                         : gbbig::Direction::BigToGb;
  const std::string closed =
      bytes.empty() || bytes.ends_with("\r\n") ? "" : std::string("\r\n");
  Check(Converted(model, d) ==
        gbbig::LineConvert(d, gbbig::EmbeddedBlock(gbbig::TableBlock(d)).data, bytes) + closed);

  // The other code reads the same bytes.
  model.setCode(gbbig::OtherCode(code));
  Check(model.bytes() == bytes);

  // Edited: delete a selection; the model snaps it to unit boundaries, and exactly the bytes
  // between them go.
  if (!bytes.empty()) {
    model.select(steer.Next(bytes.size() + 1), steer.Next(bytes.size() + 1));
    const auto [a, b] = model.selection();
    Check(b <= bytes.size());
    model.eraseSelection();
    Check(model.bytes() == bytes.substr(0, a) + bytes.substr(b));
    CheckRows(model);
    // Typed text where the caret stands joins the rows as well.
    model.insertCharacters(QStringLiteral("a\r\n"));
    CheckRows(model);
    // Keys and erasures at places the input picks, then a conversion's code.
    for (int i = 0; i < 8; ++i) {
      model.moveCaret(model.snap(steer.Next(model.size() + 1)), false);
      switch (steer.Next(3)) {
        case 0:
          model.insertCharacters(QString(QChar(0x4E00 + static_cast<int>(steer.Next(64)))), true);
          break;
        case 1:
          model.eraseUnit(false);
          break;
        default:
          model.eraseUnit(true);
      }
    }
    model.setCode(code);  // as a conversion reads the bytes
    CheckWalks(model);
    Check(Converted(model, d).size() <= model.size() + 2);
    const std::string edited = model.bytes();
    while (model.undo()) CheckRows(model);
    Check(model.bytes() == bytes);
    Check(model.charRuns().empty());
    while (model.redo()) CheckRows(model);
    Check(model.bytes() == edited);
  }
  return 0;
}
