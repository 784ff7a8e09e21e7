/*
 * Reduces a port string to a text key and takes two entries for the same printer when their keys
 * are equal and not empty. The prefix in each key keeps the kinds apart, so a USB serial number
 * cannot equal a bus place or a device path. Both list functions compare these keys and return
 * indexes in list order.
 */
#include "link/same_printer.h"

#include "link/port_string.h"

#include <QFileInfo>

QString PrinterKeyOf(const QString &portString) {
  const portio::PortSpec port = portio::parsePortString(portString);
  switch (port.kind) {
    case portio::PortSpec::Usb:
      if (!port.usbSerial.isEmpty()) return "usb-serial:" + port.usbSerial;
      if (!port.usbBusPlace.isEmpty()) return "usb-place:" + port.usbBusPlace;
      return {};
    case portio::PortSpec::Serial:
    case portio::PortSpec::Parallel: {
      // canonicalFilePath follows links but is empty for a path that does not exist, as with an
      // unplugged adapter; the path as written is then the key.
      const QString device = QFileInfo(port.device).canonicalFilePath();
      return "device:" + (device.isEmpty() ? port.device : device);
    }
    case portio::PortSpec::Net: return QStringLiteral("net:%1:%2").arg(port.host).arg(port.port);
    case portio::PortSpec::Invalid: break;
  }
  return {};
}

QList<int> EntriesForPrinter(const QList<PrinterEntry> &entries, const QString &portString, const QString &serial) {
  const QString key = PrinterKeyOf(portString);
  const QString serialKey = serial.isEmpty() ? QString() : PrinterKeyOf("USB:" + serial);
  QList<int> same;
  for (int i = 0; i < entries.size(); ++i) {
    const QString entryKey = PrinterKeyOf(entries[i].portString);
    // Testing entryKey first also keeps an absent serial, whose serialKey is empty, from matching.
    if (!entryKey.isEmpty() && (entryKey == key || entryKey == serialKey)) same << i;
  }
  return same;
}

QList<QList<int>> SamePrinterEntries(const QList<PrinterEntry> &entries) {
  QStringList keys;
  for (const PrinterEntry &e : entries) keys << PrinterKeyOf(e.portString);
  QList<QList<int>> others;
  for (int i = 0; i < entries.size(); ++i) {
    QList<int> same;
    for (int j = 0; j < entries.size(); ++j)
      if (j != i && !keys[i].isEmpty() && keys[j] == keys[i]) same << j;
    others << same;
  }
  return others;
}
