/*
 * Finds the attached USB printers and serial adapters by reading device folders and sysfs, and
 * resolves a USB port string to its current device file. ListUsbPrinters() joins each printer node
 * with the device ID of its interface and the descriptor texts of the USB device above it; a
 * search by serial or bus place goes through that list. Serial adapters reach their USB device by
 * the same climb from their tty entry. No result is cached here, and a missing attribute gives
 * empty text, not an error.
 */
#include "link/attached_devices.h"

#include "link/link_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace portio {

namespace {
// Sysfs attributes are short; a fake or broken tree must not make us read a large file.
constexpr qint64 kMostAttributeBytes = 4096;
// From a device's class entry up to its USB device: interface, and for serial adapters the
// port below it.
constexpr int kMostLevelsUp = 4;

// A file that cannot be opened and an empty one give the same empty result.
QByteArray readAttribute(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(kMostAttributeBytes);
}

QString attributeText(const QString &path) {
  // Trimming removes the line end that sysfs puts after a value.
  return QString::fromUtf8(readAttribute(path)).trimmed();
}

// The USB device folder at or above `start` (the folder holding idVendor), empty when there is none.
QString usbDeviceFolder(const QString &start) {
  // Links must be resolved first: class entries are symbolic links, and the parents of the
  // unresolved path are class folders, not devices. A path that does not exist gives an empty
  // string and skips the loop.
  QString folder = QFileInfo(start).canonicalFilePath();
  // Level 0 is the start itself, so up to five folders are looked at. From
  // ".../1-1.2/1-1.2:1.0/ttyUSB0" the device folder "1-1.2" is found at level 2.
  for (int level = 0; level <= kMostLevelsUp && !folder.isEmpty() && folder != "/"; ++level) {
    if (QFileInfo::exists(folder + "/idVendor")) return folder;
    folder = QFileInfo(folder).path();
  }
  return {};
}

DeviceIdentity usbIdentity(const QString &usbFolder) {
  DeviceIdentity id;
  // Without this check the paths below would start at the file system root.
  if (usbFolder.isEmpty()) return id;
  id.maker = attributeText(usbFolder + "/manufacturer");
  id.model = attributeText(usbFolder + "/product");
  id.serial = attributeText(usbFolder + "/serial");
  return id;
}

// -1 marks a name that is not "lp" plus digits, because 0 is a real number here (lp0).
int lpNumber(const QString &name) {
  static const QRegularExpression lp("^lp([0-9]+)$");
  const auto m = lp.match(name);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
}  // namespace

QString DeviceIdentity::name() const {
  // An empty maker also counts as a match, so the model stands alone without a leading blank.
  if (model.startsWith(maker, Qt::CaseInsensitive)) return model.trimmed();
  return QStringList{maker, model}.join(' ').trimmed();
}

DeviceIdentity ParseDeviceId(const QByteArray &deviceId) {
  DeviceIdentity id;
  for (const QByteArray &field : deviceId.split(';')) {
    // Only the first colon separates key and value, so a value may contain colons itself.
    const qsizetype colon = field.indexOf(':');
    if (colon <= 0) continue;
    const QString key = QString::fromLatin1(field.left(colon)).trimmed().toUpper();
    const QString value = QString::fromUtf8(field.mid(colon + 1)).trimmed();
    // The first non-empty value of a kind wins. Skipping empty ones lets "MFG:;MANUFACTURER:X"
    // still give the maker X.
    if (value.isEmpty()) continue;
    if ((key == "MFG" || key == "MANUFACTURER") && id.maker.isEmpty()) id.maker = value;
    else if ((key == "MDL" || key == "MODEL") && id.model.isEmpty()) id.model = value;
    else if ((key == "SN" || key == "SERN" || key == "SERIALNUMBER") && id.serial.isEmpty()) id.serial = value;
  }
  return id;
}

QString UsbPrinter::portString() const {
  // A serial number that a printer list line cannot hold as it is (a "|" or a byte that is no
  // printable ASCII) names the printer no better than none.
  static const QRegularExpression listable(QStringLiteral("^[\\x20-\\x7B\\x7D\\x7E]+$"));
  // An empty serial fails the pattern too and falls through to the bus place. A serial "A|1" on a
  // printer at 1-1.2 therefore gives "USB@1-1.2". The sharing flag is meaningful only after
  // ListUsbPrinters() has set it.
  if (!serialShared && listable.match(identity.serial).hasMatch()) return "USB:" + identity.serial;
  if (!busPlace.isEmpty()) return "USB@" + busPlace;
  return {};
}

QList<UsbPrinter> ListUsbPrinters(const LinkSettings &settings) {
  QList<UsbPrinter> printers;
  const QDir dir(settings.usbFolder);
  // Device nodes are not regular files, so QDir::System is needed for them to be listed.
  QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return lpNumber(n) < 0; }), names.end());
  // Sorted by number, since sorting by name would put lp10 before lp2.
  std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return lpNumber(a) < lpNumber(b); });
  // Accepts device places such as "1-1.2" but not a root hub ("usb1") or an interface
  // ("1-1.2:1.0").
  static const QRegularExpression busPlace("^[0-9]+-[0-9]+(\\.[0-9]+)*$");
  for (const QString &name : names) {
    UsbPrinter p;
    p.node = dir.filePath(name);
    // The printer class's interface holds the device ID; the USB device above it the serial number.
    const QString interface = QFileInfo(settings.sysfsFolder + "/class/usbmisc/" + name + "/device").canonicalFilePath();
    // A printer without a sysfs entry is still listed, with its node but no identity or bus place.
    const QString usb = interface.isEmpty() ? QString() : usbDeviceFolder(interface);
    const DeviceIdentity told = interface.isEmpty() ? DeviceIdentity{} : ParseDeviceId(readAttribute(interface + "/ieee1284_id"));
    const DeviceIdentity descriptor = usbIdentity(usb);
    // Maker and model come from the device ID first and the descriptor second; for the serial
    // number it is the other way round.
    p.identity.maker = told.maker.isEmpty() ? descriptor.maker : told.maker;
    p.identity.model = told.model.isEmpty() ? descriptor.model : told.model;
    p.identity.serial = descriptor.serial.isEmpty() ? told.serial : descriptor.serial;
    const QString place = QFileInfo(usb).fileName();
    if (busPlace.match(place).hasMatch()) p.busPlace = place;
    printers << p;
  }
  // Needs a second pass, because sharing is known only when all printers are counted. Empty
  // serials are left out, so printers without one are not marked as sharing.
  QHash<QString, int> serials;
  for (const UsbPrinter &p : printers)
    if (!p.identity.serial.isEmpty()) ++serials[p.identity.serial];
  for (UsbPrinter &p : printers) p.serialShared = serials.value(p.identity.serial) > 1;
  return printers;
}

int FindUsbPrinter(const PortSpec &port, const LinkSettings &settings, QString *node) {
  node->clear();
  if (port.usbSerial.isEmpty() && port.usbBusPlace.isEmpty()) {
    *node = firstUsbPrinter(settings.usbFolder);
    return node->isEmpty() ? kNoSuchDevice : kOk;
  }
  int matches = 0;
  for (const UsbPrinter &p : ListUsbPrinters(settings)) {
    // A serial takes precedence over a bus place. Without a serial the place is not empty here, so
    // a printer whose place is unknown cannot match.
    const bool wanted = port.usbSerial.isEmpty() ? p.busPlace == port.usbBusPlace : p.identity.serial == port.usbSerial;
    if (!wanted) continue;
    // Keeps the first node but goes on counting, as a second match makes the answer ambiguous.
    if (++matches == 1) *node = p.node;
  }
  if (matches > 1) {
    node->clear();
    return kAmbiguousDevice;  // which of them is meant cannot be known
  }
  return matches == 1 ? kOk : kNoSuchDevice;
}

DeviceIdentity SerialDeviceIdentity(const QString &device, const LinkSettings &settings) {
  // Resolves a by-id link to its node, so that the file name ("ttyUSB0") is also the name of the
  // class entry. A device that is gone gives an empty name and an empty identity.
  const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
  if (name.isEmpty()) return {};
  return usbIdentity(usbDeviceFolder(settings.sysfsFolder + "/class/tty/" + name + "/device"));
}

QList<SerialAdapter> ListSerialAdapters(const LinkSettings &settings) {
  QList<SerialAdapter> adapters;
  const QDir dir(settings.serialByIdFolder);
  for (const QString &name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    SerialAdapter a;
    a.stableName = dir.filePath(name);
    a.node = QFileInfo(a.stableName).canonicalFilePath();
    if (a.node.isEmpty()) continue;  // a link whose device has gone
    a.identity = SerialDeviceIdentity(a.node, settings);
    adapters << a;
  }
  return adapters;
}

std::optional<bool> IsAttached(const QString &portString, const LinkSettings &settings) {
  const PortSpec port = parsePortString(portString);
  switch (port.kind) {
    case PortSpec::Usb: {
      QString node;
      const int found = FindUsbPrinter(port, settings, &node);
      // An ambiguous serial still means that printers reporting it are attached, even though none
      // can be chosen.
      return found == kOk || found == kAmbiguousDevice;
    }
    case PortSpec::Serial:
    // Looks only for the device file and does not open it.
    case PortSpec::Parallel: return QFileInfo::exists(port.device);
    case PortSpec::Net:
    case PortSpec::Invalid: break;
  }
  return std::nullopt;
}

}  // namespace portio
