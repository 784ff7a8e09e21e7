#pragma once
// The program's implementations of the platform services.
#include "base/services.h"
#include "link/device_ports.h"

#include <memory>

class QTranslator;

class QtMessageService : public MessageService {
 public:
  void error(const QString &title, const QString &text) override;
  void information(const QString &title, const QString &text) override;
  bool confirm(const QString &title, const QString &text) override;
  void plain(const QString &text) override;
  bool errorOffering(const QString &title, const QString &text, const QString &offer) override;
};

class QtFileChooser : public FileChooser {
 public:
  QString openFile(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override;
  QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override;
};

class QtProgramStarter : public ProgramStarter {
 public:
  bool start(const QString &path, QString *error) override;
};

// Serial devices from QSerialPortInfo; parallel devices from /dev/lp* and /dev/usb/lp*; USB
// printers and serial adapters from the folders of the link settings, which it watches.
class QtPortEnumerator : public DevicePorts {
 public:
  explicit QtPortEnumerator(const portio::LinkSettings &settings = portio::LinkSettings::fromEnvironment());
  QStringList ports(const QString &kind) override;
};

// Qt's own texts (standard buttons of message boxes, file dialogs) in the language of the run:
// Qt's translation for the language id, installed on the application until the returned
// translator is destroyed. None for English, a language Qt has no translation for, or a
// translation that is not installed.
std::unique_ptr<QTranslator> InstallQtTranslation(const QString &languageId);
