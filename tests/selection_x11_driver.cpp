// Drives the window for the selection test on a real X server.  Checks the source "Clipboard"
// (an empty clipboard: the input box stays empty), gives the input box GB2312 bytes of two
// lines and converts them with "&GB2312--->Big", then prints where the first line of each box
// starts on the screen ("sofmemo X Y", "dofmemo X Y") and "ready".  Each line read from
// standard input then prints the input box's bytes in hex ("source HEX") and the checked
// source button ("checked NAME"); the driver ends when its standard input closes.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>

#include "ui/bit_btn.h"
#include "ui/main.h"
#include "ui/memo_box.h"
#include "ui/platform.h"
#include "ui/radio_button.h"

namespace {

void PrintStart(const char* name, gbbig::ui::MemoBox* box) {
  const QPoint at = box->viewport()->mapToGlobal(QPoint(1, 6));
  std::printf("%s %d %d\n", name, at.x(), at.y());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gbbig::ui::QtPlatform platform;
  gbbig::ui::TForm1 form(platform);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QTest::qWait(300);  // the window's place settles

  form.SisClip->click();
  form.SofMemo->setBytes("\xD6\xD0\xCE\xC4\xD7\xAA\xBB\xBB\r\n\xB5\xDA\xB6\xFE\xD0\xD0");
  form.BitBtn1->click();
  PrintStart("sofmemo", form.SofMemo);
  PrintStart("dofmemo", form.DofMemo);
  std::printf("ready\n");
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      app.quit();
      return;
    }
    const char* checked = form.SisMemo->isChecked()   ? "SisMemo"
                          : form.SisFile->isChecked() ? "SisFile"
                                                      : "SisClip";
    std::printf("source %s\nchecked %s\n",
                QByteArray::fromStdString(form.SofMemo->text().Whole()).toHex().constData(),
                checked);
    std::fflush(stdout);
  });
  return app.exec();
}
