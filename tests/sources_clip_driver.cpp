// Drives the window for the clipboard test on a real X server: takes the clipboard as the
// source ("Clipboard" in the source group), converts with "&GB2312--->Big" and the clipboard as
// destination, prints the bytes of the input and output boxes in hex and "ready", then keeps
// the window (and so the clipboard) alive until its standard input closes.  Errors and
// messages go to standard error; the exit status is 1 if there were any.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <string>

#include "ui/bit_btn.h"
#include "ui/main.h"
#include "ui/memo_box.h"
#include "ui/platform.h"
#include "ui/radio_button.h"

namespace {

class StderrPlatform : public gbbig::ui::QtPlatform {
 public:
  void ShowMessage(const QString& text) override { Report("message", text); }
  void ShowErrorReport(const QString& text) override { Report("error", text); }
  bool failed = false;

 private:
  void Report(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
    failed = true;
  }
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StderrPlatform platform;
  gbbig::ui::TForm1 form(platform);
  form.show();

  form.SisClip->click();
  form.DisClip->click();
  form.BitBtn1->click();
  std::printf("source %s\noutput %s\nready\n", Hex(form.SofMemo->text().Whole()).c_str(),
              Hex(form.DofMemo->text().Whole()).c_str());
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  app.exec();
  return platform.failed ? 1 : 0;
}
