#pragma once
// Byte transports behind the port strings: TCP, serial (termios) and plain device files
// (parallel and USB printer-class devices). All are file descriptors driven with poll(), so a
// transport works on any thread without an event loop.
#include "link/device.h"
#include "link/port_string.h"

#include <QString>
#include <cstdint>
#include <sys/types.h>
#include <utility>

namespace portio {

// Tuning of the I/O layer, owned by the device factory and copied into every transport it
// makes. The defaults suit real printers and labelsim alike.
struct LinkSettings {
  // The part of a read's deadline that does not depend on the line: how long a printer may
  // take to start answering (capped at kMaxReadTimeoutMs).
  int readTimeoutMs = 500;
  int connectTimeoutMs = 3000;  // TCP connect
  int writeTimeoutMs = 5000;    // a write that cannot make progress for this long fails
  // The shortest silence that ends a reply read with readUntil before its end byte. Printers
  // and network stacks hand a reply over in pieces; over TCP pieces 20 ms apart are common, and
  // a busy machine adds a scheduling delay on both sides, so the floor leaves 2.5 times that.
  // On a serial line the gap is never shorter than ten character times either.
  int quietGapFloorMs = 50;
  QString usbFolder = QStringLiteral("/dev/usb");  // where "USB" looks for lp*
  // What the devices tell about themselves (class/usbmisc, class/tty), and the stable names
  // udev gives serial adapters.
  QString sysfsFolder = QStringLiteral("/sys");
  QString serialByIdFolder = QStringLiteral("/dev/serial/by-id");
  CommandLimits limits;  // one command line's deadline and byte trace (none by default)

  // The defaults, with the folders taken from $LABELTOOL_USB_FOLDER, $LABELTOOL_SYSFS and
  // $LABELTOOL_SERIAL_BY_ID_FOLDER when they are set (tests point them at trees of their own).
  static LinkSettings fromEnvironment();
};
inline constexpr int kMaxReadTimeoutMs = 1000;

// A read's deadline for `count` bytes: the read timeout plus their transfer time on a serial
// line of `baud` (10 bits a character; 0 for lines without a speed of their own). It covers
// the whole read and never restarts on a byte.
int readDeadlineMs(const LinkSettings &settings, int count, int baud);
// The silence that ends a reply read with readUntil once a byte has come: ten character
// times, and never less than the floor.
int quietGapMs(const LinkSettings &settings, int baud);

// The device path for "USB": the lowest-numbered lp* in the USB folder, empty when there is none.
QString firstUsbPrinter(const QString &folder);

class Transport {
 public:
  explicit Transport(LinkSettings settings = {}) : settings_(std::move(settings)) {}
  ~Transport() { close(); }
  Transport(const Transport &) = delete;
  Transport &operator=(const Transport &) = delete;

  // Serial, parallel and USB devices are opened exclusively: a second opener, in this process
  // or another, gets kDeviceBusy and disturbs nothing. A path that is not a character device
  // is refused with kNotADevice before it is opened.
  int open(const PortSpec &parsed);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // A write starts a new request: input left over from an earlier exchange is discarded first
  // (and counted as stray bytes). After a reply that was cut or late, the line is first let go
  // quiet: what arrives within about one more read window is dropped too.
  int write(const uint8_t *data, int count);
  // Reads until `capacity` bytes have come or the read's deadline has passed; whatever came
  // is success (0 bytes included). Bytes beyond the capacity stay for the next read.
  int read(uint8_t *buffer, int capacity, int *received);
  // Reads one reply: up to and including `endByte`, `capacity` bytes, the deadline, or, once a
  // byte has come, a quiet gap. Bytes after the end byte are dropped. Nothing at all by the
  // deadline is kTimeout. A reply that did not end with its end byte leaves the line to be let go
  // quiet before the next request; bytes after the end byte are dropped and counted.
  int readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received);

  // The caller found the reply it read cut (fewer bytes than its answer has) or gave up on it
  // (a cancel): before the next request the line is let go quiet.
  void markReplyCut() { unsettled_ = true; }
  // After the last request of an exchange: a short wait for bytes that would follow the last
  // reply (a full settle when that reply was cut). What comes is dropped and counted.
  void quietCheck();
  // The stray bytes seen since the last call.
  StrayBytes takeStrayBytes();
  // False when the line was still talking when the last request was written (it did not go
  // quiet within its bound): whatever answers that request may be another reply's rest.
  bool quietBeforeLastRequest() const { return quietBeforeRequest_; }
  // The read deadline for `count` bytes on this line.
  int replyDeadlineMs(int count) const { return readDeadlineMs(settings_, count, baud_); }

 private:
  int openTcp(const PortSpec &parsed);
  // The one place where bytes leave and arrive: the system calls, and the trace.
  ssize_t sendBytes(const uint8_t *data, int count);
  ssize_t receiveBytes(uint8_t *buffer, int capacity, bool dontWait);
  // `wanted`, or the command's deadline when that comes first.
  std::chrono::steady_clock::time_point capped(std::chrono::steady_clock::time_point wanted) const;
  int cappedMs(int wantedMs) const;
  int openFile(const QString &path, bool serial, int baud);
  // poll + read; 1 bytes read, 0 nothing within waitMs, negative code on error/EOF.
  int readSome(uint8_t *buffer, int capacity, int waitMs, int *got);
  // Drops what the OS holds for us, without waiting; the count dropped.
  int drainInput();
  // Drops what arrives until the line has been silent for `quietMs`, `boundMs` at the most.
  // The count dropped; *quiet false when the bound ended it while bytes still came.
  int settle(int quietMs, int boundMs, bool *quiet);
  // One read window of this line: how long a late reply may still take to start.
  int settleWindowMs() const { return readDeadlineMs(settings_, 1, baud_); }

  LinkSettings settings_;
  QString line_;  // the line as the trace names it
  int fd_ = -1;
  bool socket_ = false;
  bool exclusiveTerminal_ = false;  // TIOCEXCL set by us: cleared again on close
  int baud_ = 0;                    // serial line speed; 0 where the line has none of its own
  bool unsettled_ = false;          // the last reply was cut or abandoned: settle before the next request
  bool quietBeforeRequest_ = true;
  StrayBytes stray_;
};

}  // namespace portio
