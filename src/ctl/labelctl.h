#pragma once
// labelctl: the printer functions of the main window from the command line, for scripts and
// for many printers at once. A thin front end over the same core as the windows.
#include "base/app_folders.h"

#include <QString>
#include <QStringList>

class QTextStream;
class DeviceFactory;
class Clock;

struct CtlEnvironment {
  QString appFolder;                 // the program's folder; LocateFolders finds the data from there
  DeviceFactory *devices = nullptr;  // the printer I/O layer
  Clock *clock = nullptr;            // fixed waits of the exchanges
  int systemLanguageId = 1033;
  QString defaultPrinter = {};  // $LABELCTL_PRINTER: the printer when no printer option is given
  QString version = {};         // what --version prints
};

// Runs one command line (without the program name); returns the exit status (ctl::ExitCode in
// ctl/cli.h: 0 success, 2 usage error, 3 unreachable, 4 no or bad answer, 5 refused,
// 6 read-back mismatch, 7 some of several printers failed, 1 a local failure).
// `folders`: $LABELTOOL_DATA and the user's folders (app/app_folders.h); without them the data
// files and the printer list are found beside the program only.
int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, const FolderEnvironment &folders,
                QTextStream &out, QTextStream &err);
inline int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, QTextStream &out, QTextStream &err) {
  return RunLabelctl(arguments, env, FolderEnvironment{}, out, err);
}
