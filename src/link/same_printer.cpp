#include "link/same_printer.h"

#include "link/port_string.h"

#include <QFileInfo>

QString PrinterKeyOf(const QString &portString) {
  const portio::PortSpec spec = portio::parsePortString(portString);
  switch (spec.kind) {
    case portio::PortSpec::Usb:
      if (!spec.usbSerial.isEmpty()) return "usb-serial:" + spec.usbSerial;
      if (!spec.usbBusPlace.isEmpty()) return "usb-place:" + spec.usbBusPlace;
      return {};
    case portio::PortSpec::Serial:
    case portio::PortSpec::Parallel: {
      const QString device = QFileInfo(spec.device).canonicalFilePath();
      return "device:" + (device.isEmpty() ? spec.device : device);
    }
    case portio::PortSpec::Net: return QStringLiteral("net:%1:%2").arg(spec.host).arg(spec.port);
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
