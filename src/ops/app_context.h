#pragma once
// What the program keeps process-wide, in one object handed to every window when it is
// created. Tests build a context of their own with scripted services and a fake device.
#include "base/app_folders.h"
#include "base/data_files.h"
#include "base/language.h"
#include "base/program_settings.h"
#include "base/outcome.h"
#include "link/printer_link.h"
#include "link/printer_worker.h"
#include "link/session.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class MessageService;
class FileChooser;
class Clock;
class ProgramStarter;
class PortEnumerator;
class DeviceFactory;

struct Services {
  MessageService *messages = nullptr;
  FileChooser *files = nullptr;
  Clock *clock = nullptr;
  ProgramStarter *programs = nullptr;
  PortEnumerator *ports = nullptr;
  DeviceFactory *devices = nullptr;
};

class AppContext {
 public:
  // Folders as LocateFolders (app/app_folders.h) found them.
  AppContext(const AppFolders &folders, const Services &services);
  // Everything in and beside appFolder (ending with '/'), as a portable copy keeps it;
  // filesFolder (ending with '/') defaults to appFolder + "files/".
  AppContext(const QString &appFolder, const Services &services, const QString &filesFolder = QString())
      : AppContext(AppFolders::beside(appFolder, filesFolder), services) {}

  // Start-up steps of the main window's first showing: the folders for written files, company
  // names, language, shared texts, model lists. systemLanguageId: the system's default language id.
  void Start(const QStringList &arguments, int systemLanguageId);

  const AppFolders Folders;
  const QString AppFolder;
  const QString FilesFolder;    // shipped data files, read only
  const QString IconsFolder;
  const QString WriteFolder;    // the printer list and every other file the program writes
  const QString ScratchFolder;  // conversion output, such as the picture file

  const Services services;
  MessageService &messages() const { return *services.messages; }
  Clock &clock() const { return *services.clock; }

  IniReader ini;
  ModelLists modelLists;
  QStringList CompanyPrinterNames;
  Language language;
  // The selected printer; exchanges take a copy of it when they start.
  CurrentPrinter current;
  // Owns the printer session; every exchange runs there, one at a time.
  PrinterWorker worker;

  // Runs an operation for `printer` on the worker and waits for its result. For callers without
  // windows (labelctl, tests); a window waits through RunExchange, which keeps it repainting.
  template <class R>
  R RunNow(const CurrentPrinter &printer, const std::function<R(PrinterLink &)> &op, CancelToken cancel = {}) {
    std::optional<R> result;
    worker.runAndWait([&](Session &session) {
      PrinterLink link(session, clock(), modelLists, printer, cancel);
      result.emplace(op(link));
    });
    if (!result) return R(CancelledFailure());  // the worker was stopping: nothing ran
    return std::move(*result);
  }

  QString ReadIniString(const QString &fileName, const QString &section, const QString &key) const {
    return ini.read(fileName, section, key);
  }
  QString LangText(const QString &key) const { return language.text(key); }
  bool InList(const QString &listKey) const { return modelLists.contains(listKey, current.PrinterName); }
  PrinterListFile printerList() const { return PrinterListFile(WriteFolder + PrinterListFile::kFileName); }
  ProgramSettings settings() const { return ProgramSettings(WriteFolder + ProgramSettings::kFileName); }
  // SdkModel for a printer name: "PrinterMap.ini", section "Map"; "NB10" when empty.
  QString SdkModelFor(const QString &printerName) const;
  // Error box titled "_MSG_Title_Error": the key's text, ":" and the code in decimal.
  void ShowCodeError(const QString &key, int code) const;
  // The message of a failure as the user reads it (empty for a cancel).
  QString FailureText(const Failure &failure) const;
  // The failure's own words: its text with its figures, in its frame; no code, no detail.
  QString FailureWords(const Failure &failure) const;
  // An error box with that message; nothing for a cancel.
  void ShowFailure(const Failure &failure) const;
  void ShowError(const QString &text) const;
  void ShowInfo(const QString &text) const;
  bool Confirm(const QString &text) const;
};
