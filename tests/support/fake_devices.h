#pragma once
// A device tree of its own for tests: a USB folder of lp* links, a sysfs tree in which each
// printer tells its IEEE 1284 device ID and USB serial number, and a by-id folder of serial
// adapters. The device files are links to whatever the test gives (a labelsim pseudo-terminal
// to open, or any file to list); plugging and unplugging is making and removing them.
#include "link/transport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <utility>
#include <vector>

class FakeDeviceTree {
 public:
  FakeDeviceTree() { QDir().mkpath(root_.filePath("sys/class/usbmisc")); }
  QString path(const QString &relative) const { return root_.filePath(relative); }

  // The link settings that look here; `withUsbFolder` false leaves the USB folder unmade (no
  // USB printer was ever plugged in), as is the by-id folder until an adapter comes.
  portio::LinkSettings settings() const {
    portio::LinkSettings s;
    s.usbFolder = path("usb");
    s.sysfsFolder = path("sys");
    s.serialByIdFolder = path("serial/by-id");
    return s;
  }

  // A USB printer plugged in at `place` ("1-2") that says `deviceId` and has the USB serial
  // number `serial` (none when empty), as /dev/usb/<lp> pointing at `node`.
  void plugPrinter(const QString &lp, const QString &place, const QByteArray &deviceId, const QByteArray &serial,
                   const QString &node) {
    const QString interface = usbDevice("usb1/" + place, "KV Printers", "Label Printer", serial) + "/" + place + ":1.0";
    QDir().mkpath(interface);
    write(interface + "/ieee1284_id", deviceId);
    QDir().mkpath(path("sys/class/usbmisc/" + lp));
    QFile::link(interface, path("sys/class/usbmisc/" + lp + "/device"));
    QDir().mkpath(path("usb"));
    QFile::link(node, path("usb/" + lp));
  }
  // The printer that is `lp` now goes away (its place on the bus is kept for a replug).
  void unplugPrinter(const QString &lp) {
    QFile::remove(path("usb/" + lp));
    QDir(path("sys/class/usbmisc/" + lp)).removeRecursively();
  }

  // A USB serial adapter whose device is `node`, with its udev name `byIdName`.
  void plugAdapter(const QString &byIdName, const QString &place, const QByteArray &serial, const QString &node) {
    const QString port = usbDevice("usb2/" + place, "FTDI", "FT232R USB UART", serial) + "/" + place + ":1.0/ttyUSB0";
    QDir().mkpath(port);
    const QString name = QFileInfo(QFileInfo(node).canonicalFilePath()).fileName();
    QDir().mkpath(path("sys/class/tty/" + name));
    QFile::link(port, path("sys/class/tty/" + name + "/device"));
    QDir().mkpath(path("serial/by-id"));
    QFile::link(node, path("serial/by-id/" + byIdName));
  }
  void unplugAdapter(const QString &byIdName) { QFile::remove(path("serial/by-id/" + byIdName)); }

  // A plain file to stand for a device that is only listed, never opened.
  QString file(const QString &name) {
    const QString p = path("nodes/" + name);
    QDir().mkpath(path("nodes"));
    write(p, {});
    return p;
  }

 private:
  // A USB device's folder under sys/devices, with what it says about itself.
  QString usbDevice(const QString &relative, const QByteArray &maker, const QByteArray &product, const QByteArray &serial) {
    const QString usb = path("sys/devices/" + relative);
    QDir().mkpath(usb);
    write(usb + "/idVendor", "1d6b\n");
    write(usb + "/manufacturer", maker + "\n");
    write(usb + "/product", product + "\n");
    if (!serial.isEmpty()) write(usb + "/serial", serial + "\n");
    return usb;
  }
  static void write(const QString &p, const QByteArray &bytes) {
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }
  QTemporaryDir root_;
};

// The tree's folders in $LABELTOOL_USB_FOLDER, $LABELTOOL_SYSFS and $LABELTOOL_SERIAL_BY_ID_FOLDER
// while it lives (for code that takes the link settings from the environment, as labelctl does).
class DeviceTreeInEnvironment {
 public:
  explicit DeviceTreeInEnvironment(const FakeDeviceTree &tree) {
    const portio::LinkSettings s = tree.settings();
    set("LABELTOOL_USB_FOLDER", s.usbFolder);
    set("LABELTOOL_SYSFS", s.sysfsFolder);
    set("LABELTOOL_SERIAL_BY_ID_FOLDER", s.serialByIdFolder);
  }
  ~DeviceTreeInEnvironment() {
    for (const auto &[name, value] : saved_) {
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }
  DeviceTreeInEnvironment(const DeviceTreeInEnvironment &) = delete;
  DeviceTreeInEnvironment &operator=(const DeviceTreeInEnvironment &) = delete;

 private:
  void set(const char *name, const QString &value) {
    saved_.push_back({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, QFile::encodeName(value));
  }
  std::vector<std::pair<const char *, QByteArray>> saved_;
};
