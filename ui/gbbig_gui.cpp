// gbbig-gui: the window program.  It takes no arguments of its own; QApplication takes Qt's
// platform options (-platform, -display, ...).
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "resources/mainicon.xpm"
#include "ui/bit_btn.h"
#include "ui/main.h"
#include "ui/platform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The application title captions every message box (QtPlatform) and is the window's icon
  // text; the application icon is the desk lamp, the window carries its own icon.
  QApplication::setWindowIcon(QIcon(QPixmap(mainicon_xpm)));
  gbbig::ui::QtPlatform platform;
  gbbig::ui::TForm1 Form1(platform);  // reads its layout and runs FormCreate, still hidden
  Form1.show();
  Form1.BitBtn1->setFocus(Qt::OtherFocusReason);
  application.exec();
  return 0;
}
