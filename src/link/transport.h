#pragma once
// Byte transports behind the port strings: TCP, serial (termios) and plain device files
// (parallel and USB printer-class devices). All are file descriptors driven with poll(), so a
// transport works on any thread without an event loop.
#include "link/port_string.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace portio {

// Process-wide tuning of the I/O layer; the defaults suit real printers and labelsim alike.
struct LinkSettings {
  int readTimeoutMs = 500;      // a read with no byte at all gives up after this (capped at 1000)
  int quietGapMs = 8;           // a reply is complete once the line has been quiet this long
  int connectTimeoutMs = 3000;  // TCP connect
  int writeTimeoutMs = 5000;    // a write that cannot make progress for this long fails
  QString usbFolder;            // where "USB" looks for lp*; empty: $LABELTOOL_USB_FOLDER or /dev/usb
};
LinkSettings &linkSettings();
QString usbFolder();

// The device path for "USB": the lowest-numbered lp* in the USB folder, empty when there is none.
QString firstUsbPrinter(const QString &folder);

class Transport {
 public:
  Transport() = default;
  ~Transport() { close(); }
  Transport(const Transport &) = delete;
  Transport &operator=(const Transport &) = delete;

  int open(const PortSpec &parsed);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  int write(const uint8_t *data, int count);
  // Waits up to the read timeout for the first byte, then takes bytes until `capacity` or until
  // the line is quiet. 0 bytes after the timeout is success with *received = 0.
  int read(uint8_t *buffer, int capacity, int *received);
  // Takes bytes up to and including `endByte`, or `capacity` bytes; kTimeout when the line goes
  // quiet for the read timeout before either (the bytes so far are still handed out).
  // Bytes after the end byte are kept for the next read.
  int readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received);

 private:
  int openTcp(const PortSpec &parsed);
  int openFile(const QString &path, bool serial, int baud);
  // poll + read into buffer; 1 bytes read, 0 timeout, negative code on error/EOF.
  int readSome(uint8_t *buffer, int capacity, int waitMs, int *got);

  int fd_ = -1;
  bool socket_ = false;
  QByteArray pending_;  // read from the line but not yet handed out
};

}  // namespace portio
