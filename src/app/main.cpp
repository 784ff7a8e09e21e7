// labeltool: the desktop utility for the maker's thermal label printers.
#include "ops/app_context.h"
#include "windows/common/qt_services.h"
#include "labeltool_version.h"
#include "link/port_devices.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr char kUsage[] =
    "usage: labeltool [-CN | -EN | -TW | -JP] [--service]\n"
    "  -CN, -EN, -TW, -JP  the language of the windows (first argument only): simplified Chinese,\n"
    "                      English, traditional Chinese, Japanese; else the system's language\n"
    "  --service           start with the service layout of the main window\n"
    "  --version           print the version and exit\n"
    "  --help              print this help and exit\n"
    "\n"
    "Data files come from $LABELTOOL_DATA, else the program's folder when it holds files/, else\n"
    "../share/labeltool/ beside the program's bin/ folder. The printer list and the settings\n"
    "(labeltool.ini) stay beside the data when that folder may be written (a portable copy), else\n"
    "they are kept in $XDG_CONFIG_HOME/labeltool/ (~/.config/labeltool/); converted pictures go\n"
    "to $XDG_CACHE_HOME/labeltool/. Qt's own settings come from its environment variables\n"
    "(QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...). See labeltool(1).\n";

// Compares exactly, so lower-case "-en" is not a language switch.
bool IsLanguageSwitch(const char *a) {
  return std::strcmp(a, "-CN") == 0 || std::strcmp(a, "-EN") == 0 || std::strcmp(a, "-TW") == 0 ||
         std::strcmp(a, "-JP") == 0;
}

// What is wrong with the command line, or empty when the windows may start with it.
std::string ArgumentProblem(int argc, char **argv) {
  // Stops at the first problem. "-EN --service" passes, while "--service -EN" reports that -EN
  // must be the first argument.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--service") == 0 || (i == 1 && IsLanguageSwitch(argv[i]))) continue;
    if (IsLanguageSwitch(argv[i])) return std::string(argv[i]) + " must be the first argument";
    return std::string("unknown option ") + argv[i];
  }
  return {};
}

// A variable that is set but empty counts as not set.
bool Set(const char *name) {
  const char *value = std::getenv(name);
  return value && *value;
}

// Qt ends the program (status 134) when its platform finds no display; say so plainly instead.
// The platforms that need none (offscreen, minimal, vnc, ...) are left to Qt.
bool DisplayMissing() {
  const char *chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = chosen ? chosen : "";
  // With no platform chosen, either display variable is enough.
  if (platform.empty()) return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
  // rfind from position 0 is a starts-with test, so a name with a suffix, such as "wayland-egl"
  // below, is matched as well.
  if (platform.rfind("xcb", 0) == 0) return !Set("DISPLAY");
  if (platform.rfind("wayland", 0) == 0) return !Set("WAYLAND_DISPLAY");
  return false;
}
}  // namespace

// Exit status is 0 for an answered --version or --help, 2 for a bad command line, 1 for no
// display, and otherwise what the event loop returns. The whole line is searched for those two
// options first, so they are answered even beside an unknown one.
int main(int argc, char **argv) {
  // Answered before the windows start, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("labeltool %s\n", LABELTOOL_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // Runs before QApplication could take its own options out of argv, so a Qt switch such as
  // -platform is refused as unknown.
  if (const std::string problem = ArgumentProblem(argc, argv); !problem.empty()) {
    std::fprintf(stderr, "labeltool: %s (see labeltool --help)\n", problem.c_str());
    return 2;
  }
  if (DisplayMissing()) {
    std::fputs("labeltool: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
               "start it in a desktop session, or with xvfb-run\n",
               stderr);
    return 1;
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("labeltool"));

  // Services holds plain pointers to these locals. Locals are destroyed in reverse order, so the
  // window goes before the context and the context before the services; keep the declarations in
  // this order.
  QtMessageService messages;
  QtFileChooser files;
  SteadyClock clock;  // the exchanges wait on the printer worker
  QtProgramStarter programs;
  // Read once and given to both the enumerator and the device factory, so that they work from the
  // same settings.
  const portio::LinkSettings link = portio::LinkSettings::fromEnvironment();
  QtPortEnumerator ports(link);
  PortDeviceFactory devices(link);
  Services services{&messages, &files, &clock, &programs, &ports, &devices};

  // applicationDirPath needs the QApplication made above.
  AppContext ctx(LocateFolders(QCoreApplication::applicationDirPath(), FolderEnvironment::fromSystem()), services);

  MainWindow window(ctx, app.arguments());
  window.show();
  return app.exec();
}
