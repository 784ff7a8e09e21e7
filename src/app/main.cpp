// labeltool: the desktop utility for the maker's thermal label printers.
#include "ops/app_context.h"
#include "windows/common/qt_services.h"
#include "labeltool_version.h"
#include "link/port_devices.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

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
    "to $XDG_CACHE_HOME/labeltool/. See labeltool(1).\n";
}  // namespace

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
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("labeltool"));

  QtMessageService messages;
  QtFileChooser files;
  SteadyClock clock;  // the exchanges wait on the printer worker
  QtProgramStarter programs;
  const portio::LinkSettings link = portio::LinkSettings::fromEnvironment();
  QtPortEnumerator ports(link);
  PortDeviceFactory devices(link);
  Services services{&messages, &files, &clock, &programs, &ports, &devices};

  AppContext ctx(LocateFolders(QCoreApplication::applicationDirPath(), FolderEnvironment::fromSystem()), services);

  MainWindow window(ctx, app.arguments());
  window.show();
  return app.exec();
}
