#pragma once
// When two printer-list entries, or an entry and a printer just found, are the same printer:
// the same USB serial number or place on the bus, the same serial or parallel device (a stable
// name and the ttyUSBn it points at now are one device), or the same network address and port.
// "USB" alone names whichever printer is first and so no printer in particular.
#include "base/data_files.h"

#include <QList>
#include <QString>

// What a port string says about which printer it reaches; empty when it says nothing.
QString PrinterKeyOf(const QString &portString);

// The entries (indexes) that reach the printer of `portString`, or, when `serial` is given,
// a USB printer reporting that serial number.
QList<int> EntriesForPrinter(const QList<PrinterEntry> &entries, const QString &portString, const QString &serial = {});

// For each entry, the other entries that reach the same printer (empty for most).
QList<QList<int>> SamePrinterEntries(const QList<PrinterEntry> &entries);
