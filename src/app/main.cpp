// labeltool: the desktop utility for the maker's thermal label printers.
#include "app/app_context.h"
#include "app/qt_services.h"
#include "link/port_devices.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("labeltool"));

  QtMessageService messages;
  QtFileChooser files;
  SteadyClock clock;  // the exchanges wait on the printer worker
  QtProgramStarter programs;
  QtPortEnumerator ports;
  PortDeviceFactory devices(portio::LinkSettings::fromEnvironment());
  Services services{&messages, &files, &clock, &programs, &ports, &devices};

  QString appFolder = QCoreApplication::applicationDirPath();
  if (!appFolder.endsWith('/')) appFolder += '/';
  AppContext ctx(appFolder, services);

  T_frmMain_Label window(ctx, app.arguments());
  window.show();
  return app.exec();
}
