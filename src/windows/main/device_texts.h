#pragma once
// How the windows describe a device in the user's language: what it says about itself (maker,
// model, serial number), how the port string finds it, and the device file it is now.
#include "link/attached_devices.h"

#include <QString>
#include <QStringList>

class AppContext;

// The parts of a description in one line, "attached · listed twice".
QString JoinParts(const QStringList &parts);

// "KV Printers KV-M730 · serial number AB12 · now /dev/usb/lp0"; a printer without a serial
// number of its own says so, and that it is found by where it is plugged in.
QString UsbPrinterText(const AppContext &ctx, const portio::UsbPrinter &printer);
// The same without its name and serial number: "found by where it is plugged in (1-2) · now
// /dev/usb/lp1", for a list that shows those in columns of their own.
QString UsbPrinterNotes(const AppContext &ctx, const portio::UsbPrinter &printer);

// "FTDI FT232R · serial number A50 · now /dev/ttyUSB0"; empty when the device says nothing.
QString SerialDeviceText(const AppContext &ctx, const portio::DeviceIdentity &identity, const QString &node);
