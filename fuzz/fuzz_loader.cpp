// The window's file loader: any bytes in a file come back whole, with every CR LF, lone CR and
// lone LF made CR LF, and divide into the lines that a plain reading of the breaks gives.
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/line_breaks.h"
#include "conversion/text.h"
#include "fuzz/fuzz_support.h"
#include "ui/source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_loader_XXXXXX";
    const int fd = mkstemp(name);
    gbbig::fuzz::Check(fd >= 0);
    close(fd);
    return std::string(name);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  gbbig::fuzz::Check(f != nullptr);
  gbbig::fuzz::Check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);

  const std::string read = gbbig::ui::ReadSourceFile(QString::fromStdString(path), 1 << 20);
  gbbig::fuzz::Check(read == bytes);
  const std::string text = gbbig::NormalizeLineBreaks(read);

  // The lines a plain reading gives: a break is CR LF, a lone CR or a lone LF.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += bytes[i];
    }
  }
  if (lines.back().empty()) lines.pop_back();  // a final break starts no line

  const gbbig::Text divided(text);
  gbbig::fuzz::Check(divided.Count() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) gbbig::fuzz::Check(divided.Line(i) == lines[i]);
  return 0;
}
