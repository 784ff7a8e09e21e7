#pragma once
// Port strings: the one parser (what a port string asks for) and the one builder (the port
// string for what the printer dialog shows), so both sides read the same rules.
//
//   "USB"                                   the first USB printer-class device
//   "USB:<serial>"                          the USB printer that reports this serial number
//   "USB@<bus place>"                       the USB printer plugged in there ("1-1.2"), for a
//                                           printer without a serial number of its own
//   "COMn,BAUDRATE_r" / "<device>,BAUDRATE_r" serial port at rate r; COMn is /dev/ttyS(n-1)
//   "COMn"                                  serial port at the printers' factory rate
//   "LPTn" / "<device>"                     parallel printer device; LPTn is /dev/lp(n-1)
//   "NET,a.b.c.d[:port]"                    TCP, port 9100 unless given
//   "NET,host.name[:port]"                  TCP to a host name, resolved when the port opens
//   "NET,[v6][:port]" / "NET,v6"            TCP over IPv6 ("NET,[fe80::1%eth0]:9100")
#include <QString>

namespace portio {

struct PortSpec {
  enum Kind { Invalid, Usb, Serial, Parallel, Net } kind = Invalid;
  QString device;  // Serial, Parallel: the device path
  QString usbSerial;    // Usb: the serial number asked for (empty: any printer)
  QString usbBusPlace;  // Usb: the place on the bus asked for (empty: any place)
  int baud = 0;    // Serial
  QString host;    // Net: dotted IPv4 address, IPv6 address (no brackets) or host name
  int port = 0;    // Net
};

PortSpec parsePortString(const QString &portString);

// Every form a port string may take, for the message that refuses one.
inline constexpr const char *kPortStringForms =
    "USB, COMn[,BAUDRATE_r], DEVICE,BAUDRATE_r (ttyUSB0,BAUDRATE_115200), LPTn, DEVICE (/dev/usb/lp0), "
    "NET,a.b.c.d[:PORT], NET,HOST.NAME[:PORT], NET,[IPV6][:PORT]";

// The serial rates the link can set.
bool isSupportedBaud(int baud);

// What the printer dialog's controls describe. `kind` is one of the port kinds of the printer
// list ("USB", "COM", "LPT", "NET"); the other fields are the texts the controls show.
struct PortChoice {
  QString kind;
  QString serialName;    // COM: the port as listed, e.g. "COM1:" or "ttyUSB0:"
  QString baud;          // COM: the rate as listed, e.g. "9600"
  QString parallelName;  // LPT: the port as listed, e.g. "LPT1:"
  QString address;       // NET: the address as typed
  QString usbName;       // USB: the printer as listed, "USB", "USB:<serial>" or "USB@<bus place>"
};

// The port string for a choice: a listed name loses its trailing colon; a kind that is none
// of the four gives "Invalid", which no transport accepts.
QString buildPortString(const PortChoice &choice);

// The device a serial ("COM") or parallel ("LPT") port name stands for, as the transports open
// it, with or without the colon of the port list: "COM3" and "ttyS2:" are both /dev/ttyS2,
// "LPT2" and "lp1" /dev/lp1. Empty when the name names no device.
QString PortDevicePath(const QString &kind, const QString &name);

// A port name as the port list shows it ("COM1:", "ttyUSB0:") without its trailing colon.
QString WithoutListColon(QString name);

// The port kind ("USB", "COM", "LPT", "NET") of a port string, empty when the string names no
// transport, for callers that have only the port string.
QString PortKindOf(const QString &portString);

}  // namespace portio
