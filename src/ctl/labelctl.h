#pragma once
// labelctl: the printer functions of the main window from the command line, for scripts and
// for many printers at once. A thin front end over the same core as the windows.
#include <QString>
#include <QStringList>

class QTextStream;
class DeviceFactory;
class Clock;

struct CtlEnvironment {
  QString appFolder;                 // ends with '/'; the data files are in appFolder + "files/"
  DeviceFactory *devices = nullptr;  // the printer I/O layer
  Clock *clock = nullptr;            // fixed waits of the exchanges
  int systemLanguageId = 1033;
};

// Runs one command line (without the program name); returns the exit status: 0 when every
// printer succeeded, 1 when one failed, 2 for a usage error.
int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, QTextStream &out, QTextStream &err);
