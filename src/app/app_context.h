#pragma once
// What the program keeps process-wide, in one object handed to every window when it is
// created. Tests build a context of their own with scripted services and a fake device.
#include "app/data_files.h"
#include "app/language.h"
#include "link/session.h"

#include <QString>
#include <QStringList>
#include <memory>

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
  // appFolder ends with '/'; filesFolder (ending with '/') defaults to appFolder + "files/".
  AppContext(const QString &appFolder, const Services &services, const QString &filesFolder = QString());

  // Start-up steps of the main window's first showing: company names, language, shared
  // texts, model lists. systemLanguageId: the system's default language id.
  void Start(const QStringList &arguments, int systemLanguageId);

  const QString AppFolder;
  const QString FilesFolder;
  const QString IconsFolder;

  const Services services;
  MessageService &messages() const { return *services.messages; }
  Clock &clock() const { return *services.clock; }

  IniReader ini;
  ModelLists modelLists;
  QStringList CompanyPrinterNames;
  Language language;
  CurrentPrinter current;
  Session session;

  QString ReadIniString(const QString &fileName, const QString &section, const QString &key) const {
    return ini.read(fileName, section, key);
  }
  QString LangText(const QString &key) const { return language.text(key); }
  bool InList(const QString &listKey) const { return modelLists.contains(listKey, current.PrinterName); }
  PrinterListFile printerList() const { return PrinterListFile(FilesFolder + PrinterListFile::kFileName); }
  // SdkModel for a printer name: "PrinterMap.ini", section "Map"; "NB10" when empty.
  QString SdkModelFor(const QString &printerName) const;
  // ShowCodeError with the language of the run.
  void ShowCodeError(const QString &key, int code) const;
  void ShowError(const QString &text) const;
  void ShowInfo(const QString &text) const;
  bool Confirm(const QString &text) const;
};
