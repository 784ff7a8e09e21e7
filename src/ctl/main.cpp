// labelctl: the printer functions from the command line.
#include "base/language.h"
#include "base/services.h"
#include "ctl/labelctl.h"
#include "labeltool_version.h"
#include "link/port_devices.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

// Builds what a run needs, the port layer set up from the environment, the clock and the program's
// folder with a trailing slash, then hands over to RunLabelctl. env holds bare pointers to locals,
// which outlive the call; its result is the exit status.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  PortDeviceFactory devices(portio::LinkSettings::fromEnvironment());
  SteadyClock clock;
  QString folder = QCoreApplication::applicationDirPath();
  if (!folder.endsWith('/')) folder += '/';
  CtlEnvironment env{folder, &devices, &clock, WindowsLanguageId(QLocale::system().name()),
                     qEnvironmentVariable("LABELCTL_PRINTER"), QStringLiteral(LABELTOOL_VERSION)};
  QTextStream out(stdout), err(stderr);
  return RunLabelctl(app.arguments().mid(1), env, FolderEnvironment::fromSystem(), out, err);
}
