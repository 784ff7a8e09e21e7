#pragma once
// The ports and devices this computer has, behind a small interface: the program and labelctl
// look at the system (DevicePorts and the windows' enumerator), tests use scripted ones.
#include "link/attached_devices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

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
