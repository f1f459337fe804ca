// gbbig-gui: the window program.  QApplication takes Qt's platform options (-platform,
// -display, ...); of the rest, -iconic (as in xterm) starts the window as its minimised taskbar
// entry, --help and --version (wherever they stand, before any display is opened) print their
// text and exit, and every other argument is ignored.
//
// Without a display Qt aborts with a long message.  Unless the platform was chosen
// (QT_QPA_PLATFORM or -platform), the program first checks that there is a display to open and
// otherwise says so in one line and exits with status 1.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef GBBIG_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "resources/mainicon.xpm"
#include "ui/bit_btn.h"
#include "ui/main.h"
#include "ui/platform.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

// The value of Qt's option -name or --name (the next argument), or null.
const char* QtOption(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    if (arg[1] == '-') ++arg;
    if (std::strcmp(arg + 1, name) == 0) return argv[i + 1];
  }
  return nullptr;
}

// True when an X server answers at display (null: the default, $DISPLAY).
bool CanOpenX(const char* display) {
#ifdef GBBIG_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return ok;
#else
  (void)display;
  return true;  // left to Qt
#endif
}

// An empty text when the display can be opened, else the line that says why not.
std::string DisplayProblem(int argc, char** argv) {
  if (IsSet("QT_QPA_PLATFORM") || QtOption(argc, argv, "platform") != nullptr) return {};
  if (IsSet("WAYLAND_DISPLAY")) return {};
  const char* display = QtOption(argc, argv, "display");
  if (display == nullptr && IsSet("DISPLAY")) display = std::getenv("DISPLAY");
  if (display == nullptr) return "cannot open a display: set DISPLAY or WAYLAND_DISPLAY";
  if (!CanOpenX(display)) return std::string("cannot open display ") + display;
  return {};
}

const char kHelp[] =
    "Usage: gbbig-gui [-iconic] [Qt options]\n"
    "Open the window that converts Chinese text between GB2312 and Big5: type, paste or load\n"
    "the text into the input box, then press GB2312--->Big (Alt+G) or Big--->GB2312 (Alt+B).\n"
    "\n"
    "  -iconic     start minimised, as the window's taskbar entry\n"
    "  --help      display this help and exit\n"
    "  --version   output version information and exit\n"
    "\n"
    "Qt's options work as usual (-platform NAME, -display DISPLAY); other arguments are\n"
    "ignored.  A file dropped on the window is loaded as the source.  Files of any size, many\n"
    "files and pipes: gbbig (gbbig --help).  Full documentation: man gbbig-gui\n";

// The text that --help or --version asks for (the first of them that stands), or null.
const char* AskedText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return kHelp;
    if (std::strcmp(argv[i], "--version") == 0) return "gbbig-gui " GBBIG_VERSION "\n";
  }
  return nullptr;
}

// Prints text on standard output; false, with a message, when it cannot be written.
bool PrintOut(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "gbbig-gui: write error: %s\n", std::strerror(errno));
  return false;
}

// True when an argument that Qt left is -iconic.
bool AskedIconic(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-iconic") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails (EFBIG), not the program
  if (const char* text = AskedText(argc, argv)) return PrintOut(text) ? 0 : 1;
  const std::string problem = DisplayProblem(argc, argv);
  if (!problem.empty()) {
    std::fprintf(stderr, "gbbig-gui: %s\n", problem.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  // The application title captions every message box (QtPlatform) and is the window's icon
  // text; the application icon is the desk lamp, the window carries its own icon.
  QApplication::setWindowIcon(QIcon(QPixmap(mainicon_xpm)));
  gbbig::ui::QtPlatform platform;
  gbbig::ui::TForm1 Form1(platform);  // reads its layout and runs FormCreate, still hidden
  // Minimised, the window waits unactivated as its taskbar entry; the first restoring shows
  // it in the normal state, and the placement gives it the fixed size and the centre.
  if (AskedIconic(argc, argv)) {
    Form1.setAttribute(Qt::WA_ShowWithoutActivating);
    Form1.showMinimized();
  } else {
    Form1.show();
  }
  Form1.BitBtn1->setFocus(Qt::OtherFocusReason);
  application.exec();
  return 0;
}
