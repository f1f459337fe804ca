// A conversion of a memo box's text, run by run (ui/char_runs.h), with the characters that
// could not be written in the output code.
//
// A byte run converts byte for byte through the direction's loaded table, as the command line
// converts a file (the plain table, or the standard forms).  A character run is written into
// the direction's codes character by character: one that the source code has converts through
// the table (so 简 GB2312--->Big becomes 簡); one that only the target code has is written as
// its target bytes, as it already has the target's form (們 stays 們); one that neither has
// becomes the filler, the target's ideographic space.  The standard forms take their context
// from the source-code characters of a run: a character written as it is stands between
// phrases, as a byte that pairs with nothing does.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "conversion/direction.h"
#include "conversion/text.h"

namespace gbbig::ui {

class MemoModel;

// Characters that a code lacks: how many there were, and the first few different ones.
struct UnfitCharacters {
  static constexpr std::size_t kNamed = 5;
  std::size_t count = 0;
  std::vector<char32_t> named;  // at most kNamed, in order of their first place
  bool more = false;            // others than the named ones
  void note(char32_t c);
  // The named characters, one space apart, with an ellipsis after them where there were others.
  QString list() const;
};

// The model's text converted in direction d into output, each line followed by CR LF as
// gbbig::ConvertText gives them; table is the direction's loaded plain table.  Every
// character of a character run whose output is the filler (the ideographic space itself
// aside) is noted in unfit.
void ConvertMemo(const MemoModel& model, gbbig::Direction d, const std::uint8_t* table,
                 bool standard, gbbig::Text& output, UnfitCharacters& unfit);

// The message after a conversion that wrote the filler for characters of the input.
QString FillerMessage(gbbig::Direction d, const UnfitCharacters& unfit);

// The characters of UTF-8 text that neither GB2312 nor Big5 has (ASCII both have).
UnfitCharacters CharactersInNeitherCode(std::string_view utf8);

}  // namespace gbbig::ui
