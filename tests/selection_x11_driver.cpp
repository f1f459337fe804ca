// Drives the window for the selection test on a real X server.  Checks the source "Clipboard"
// (an empty clipboard: the input box stays empty), gives the input box GB2312 bytes of two
// lines and converts them with "&GB2312--->Big", then prints where the first line of each box
// starts on the screen ("sofmemo X Y", "dofmemo X Y") and "ready".  Each line read from
// standard input then prints the input box's bytes in hex ("source HEX"), how far each box is
// scrolled ("scroll SOF_DOWN SOF_RIGHT DOF_DOWN DOF_RIGHT": the first line shown, and the
// pixels sideways) and the checked source button ("checked NAME"); a line "fill" first gives
// both boxes 60 lines, the third of them long, the caret at the start.  The driver ends when
// its standard input closes.
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <string>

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

// The first line shown, and how far the view is scrolled sideways: the caret at the start of
// the first line shows that far left of the text's margin.
void PrintScroll(gbbig::ui::MemoBox* box) {
  const int sideways = box->viewport()->geometry().x() + 2 -
                       box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  std::printf(" %d %d", box->verticalScrollBar()->value(), sideways);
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
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (n <= 0) {
      app.quit();
      return;
    }
    buffer[n] = 0;
    if (std::strncmp(buffer, "fill", 4) == 0) {
      std::string text;
      for (int i = 0; i < 60; ++i) text += (i == 2 ? std::string(400, 'x') : "line") + "\r\n";
      form.SofMemo->setBytes(text);
      form.DofMemo->setBytes(text);
    }
    const char* checked = form.SisMemo->isChecked()   ? "SisMemo"
                          : form.SisFile->isChecked() ? "SisFile"
                                                      : "SisClip";
    std::printf("source %s\nscroll",
                QByteArray::fromStdString(form.SofMemo->text().Whole()).toHex().constData());
    PrintScroll(form.SofMemo);
    PrintScroll(form.DofMemo);
    std::printf("\nchecked %s\n", checked);
    std::fflush(stdout);
  });
  return app.exec();
}
