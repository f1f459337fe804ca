#include "conversion/errors.h"

namespace gbbig {

std::string CannotCreateFile(std::string_view name) {
  std::string message = "Cannot create file ";
  message.append(name);
  return message;
}

std::string CannotOpenFile(std::string_view name) {
  std::string message = "Cannot open file ";
  message.append(name);
  return message;
}

std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  // Characters compare as unsigned bytes, so any byte of 0x80 or above sorts after the stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace gbbig
