#pragma once
// The USB printers and serial adapters attached now, told apart by what they say about
// themselves: a USB printer by its IEEE 1284 device ID and USB serial number, a serial adapter
// by the stable name udev gives it (/dev/serial/by-id/...) and its maker and serial number.
// Everything is read from the folders of the link settings, so tests give trees of their own.
#include "link/port_string.h"
#include "link/transport.h"

#include <QList>
#include <QString>
#include <optional>

namespace portio {

// What a device says about itself; empty where it says nothing.
struct DeviceIdentity {
  QString maker;
  QString model;
  QString serial;
  bool operator==(const DeviceIdentity &) const = default;
  // "Maker Model" (the model alone when it starts with the maker's name), empty when the device
  // says neither.
  QString name() const;
};

// The fields of an IEEE 1284 device ID ("MFG:Maker;MDL:Model;SN:123;"): maker, model and
// serial number under their long or short keys, any letter case; other fields are left out.
DeviceIdentity ParseDeviceId(const QByteArray &deviceId);

struct UsbPrinter {
  QString node;      // the device file now, e.g. /dev/usb/lp0 (it may change at the next plug)
  QString busPlace;  // where it is plugged in, e.g. "1-1.2"; empty when not known
  DeviceIdentity identity;
  bool serialShared = false;  // another attached printer reports the same serial number
  // The port string that finds this printer wherever it is: "USB:<serial>", or, for a printer
  // without a serial number of its own (none, another printer's too, or one a printer list line
  // cannot hold), "USB@<bus place>"; empty when neither is known.
  QString portString() const;
};

// Every USB printer-class device of the USB folder, lowest number first.
QList<UsbPrinter> ListUsbPrinters(const LinkSettings &settings);

// The device file a USB port port stands for now: "USB" the lowest-numbered printer,
// "USB:<serial>" the one printer reporting that serial, "USB@<place>" the printer plugged in
// there. kNoSuchDevice when none is attached, kAmbiguousDevice when two report the serial.
int FindUsbPrinter(const PortSpec &port, const LinkSettings &settings, QString *node);

// A serial adapter under the name udev gives it, which stays the same whichever ttyUSBn or
// ttyACMn it gets.
struct SerialAdapter {
  QString stableName;  // /dev/serial/by-id/usb-...
  QString node;        // the device it is now, e.g. /dev/ttyUSB0
  DeviceIdentity identity;
};

// The adapters of the by-id folder whose device is attached, by name.
QList<SerialAdapter> ListSerialAdapters(const LinkSettings &settings);

// What a serial device (/dev/ttyUSB0, a by-id link, ...) says about itself, where it says anything.
DeviceIdentity SerialDeviceIdentity(const QString &device, const LinkSettings &settings);

// Whether the device of a USB, serial or parallel port string is attached now; nothing for a
// network port or a port string that names no transport.
std::optional<bool> IsAttached(const QString &portString, const LinkSettings &settings);

}  // namespace portio
