#pragma once
// What the windows need from the platform, behind small interfaces: the program uses the Qt
// implementations, tests use scripted ones that record what was asked.
#include "link/attached_devices.h"
#include "link/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void error(const QString &title, const QString &text) = 0;
  virtual void information(const QString &title, const QString &text) = 0;
  // OK / Cancel with Cancel as the default; true for OK.
  virtual bool confirm(const QString &title, const QString &text) = 0;
  // A plain box with the program's name as title.
  virtual void plain(const QString &text) = 0;
  // An error box that also offers a button reading `offer` (the connection test's "Why?");
  // true when the user chose it. Without a box of its own it is a plain error box.
  virtual bool errorOffering(const QString &title, const QString &text, const QString &offer) {
    Q_UNUSED(offer);
    error(title, text);
    return false;
  }
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Empty when the user cancelled.
  virtual QString openFile(QWidget *parent, const QString &title, const QString &filter) = 0;
};


class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts the program detached, without shell and arguments; false with a reason on failure.
  virtual bool start(const QString &path, QString *error) = 0;
};

class PortEnumerator : public QObject {
  Q_OBJECT
 public:
  // Port names of kind "COM" or "LPT", each with a trailing colon ("COM1:", "ttyUSB0:").
  virtual QStringList ports(const QString &kind) = 0;
  // The USB printers attached now, with what they say about themselves.
  virtual QList<portio::UsbPrinter> usbPrinters() { return {}; }
  // The serial adapters attached now, under their stable names.
  virtual QList<portio::SerialAdapter> serialAdapters() { return {}; }
  // What a serial device ("/dev/ttyUSB0", a stable name) says about itself.
  virtual portio::DeviceIdentity serialIdentity(const QString &device) {
    Q_UNUSED(device);
    return {};
  }
  // Whether the device of a port string is attached now; nothing where that cannot be known
  // (a network printer, or an enumerator that does not look).
  virtual std::optional<bool> attached(const QString &portString) {
    Q_UNUSED(portString);
    return std::nullopt;
  }

 signals:
  // A USB printer or serial adapter came or went: the lists above may have changed.
  void devicesChanged();
};
