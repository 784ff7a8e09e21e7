/*
 * Checks how a port string becomes a transport with its settings, and how the choices of a dialog
 * become a port string. parsePortString fills a PortSpec, whose kind tells which of the other
 * fields matter. buildPortString can give text that no transport takes, and PortKindOf shows this
 * by answering with an empty kind. Each test walks a table, so a new spelling needs only a new
 * row.
 */
#include "link/port_string.h"

#include <gtest/gtest.h>

namespace {

TEST(PortString, ChoosesTheTransport) {
  using portio::PortSpec;
  struct Case {
    const char *text;
    PortSpec::Kind kind;
    // A full path under /dev for serial and parallel ports, empty for the other kinds.
    const char *device;
    // 0 for everything but a serial port; only listed rates pass, so 1234 makes the whole string
    // invalid.
    int baud;
    // IPv6 addresses lose their brackets here but keep their zone, as in "fe80::1%lo".
    const char *host;
    // 9100 when a network string names no port; 0 and 70000 are refused, not replaced by that
    // default.
    int port;
  };
  // COM and LPT numbers count from one and the device names from zero, so COM3 is /dev/ttyS2 and
  // LPT2 is /dev/lp1, while COM0 and LPT0 have no device. Names such as ttyUSB0 and lp2 keep their
  // number and only gain /dev/. An IPv6 address without brackets is taken whole as the host, so a
  // port after it needs the bracketed form.
  const Case cases[] = {
      {"USB", PortSpec::Usb, "", 0, "", 0},
      {"usb", PortSpec::Usb, "", 0, "", 0},
      {"COM1,BAUDRATE_9600", PortSpec::Serial, "/dev/ttyS0", 9600, "", 0},
      {"COM3,BAUDRATE_115200", PortSpec::Serial, "/dev/ttyS2", 115200, "", 0},
      {"ttyUSB0,BAUDRATE_19200", PortSpec::Serial, "/dev/ttyUSB0", 19200, "", 0},
      {"/dev/pts/7,BAUDRATE_38400", PortSpec::Serial, "/dev/pts/7", 38400, "", 0},
      {"COM2", PortSpec::Serial, "/dev/ttyS1", 9600, "", 0},  // no rate: the factory rate
      {"LPT1", PortSpec::Parallel, "/dev/lp0", 0, "", 0},
      {"lp2", PortSpec::Parallel, "/dev/lp2", 0, "", 0},
      {"LPT2:", PortSpec::Parallel, "/dev/lp1", 0, "", 0},
      {"/dev/usb/lp0", PortSpec::Parallel, "/dev/usb/lp0", 0, "", 0},
      {"NET,192.168.1.20", PortSpec::Net, "", 0, "192.168.1.20", 9100},
      {"NET,127.0.0.1:9101", PortSpec::Net, "", 0, "127.0.0.1", 9101},
      {"NET,printer-3.local:9100", PortSpec::Net, "", 0, "printer-3.local", 9100},
      {"NET,printer.local", PortSpec::Net, "", 0, "printer.local", 9100},
      {"NET,localhost", PortSpec::Net, "", 0, "localhost", 9100},
      {"NET,[fe80::1]:9100", PortSpec::Net, "", 0, "fe80::1", 9100},
      {"NET,[fe80::1%lo]:9101", PortSpec::Net, "", 0, "fe80::1%lo", 9101},
      {"NET,[::1]", PortSpec::Net, "", 0, "::1", 9100},
      {"NET,::1", PortSpec::Net, "", 0, "::1", 9100},
      // Refused: unknown rates, bad addresses, names that climb out of /dev.
      {"", PortSpec::Invalid, "", 0, "", 0},
      {"COM1,BAUDRATE_1234", PortSpec::Invalid, "", 0, "", 0},
      {"COM1,9600", PortSpec::Invalid, "", 0, "", 0},
      {"COM0,BAUDRATE_9600", PortSpec::Invalid, "", 0, "", 0},
      {"LPT0", PortSpec::Invalid, "", 0, "", 0},
      {"NET,printer local", PortSpec::Invalid, "", 0, "", 0},
      {"NET,-printer", PortSpec::Invalid, "", 0, "", 0},
      {"NET,printer..local", PortSpec::Invalid, "", 0, "", 0},
      {"NET,printer;rm", PortSpec::Invalid, "", 0, "", 0},
      {"NET,[fe80::1]9100", PortSpec::Invalid, "", 0, "", 0},
      {"NET,[fe80::1]:", PortSpec::Invalid, "", 0, "", 0},
      {"NET,[printer]:9100", PortSpec::Invalid, "", 0, "", 0},
      {"NET,fe80::zz", PortSpec::Invalid, "", 0, "", 0},
      {"NET,host:+91", PortSpec::Invalid, "", 0, "", 0},
      {"NET,10.0.0.300", PortSpec::Invalid, "", 0, "", 0},
      {"NET,10.0.0.3:0", PortSpec::Invalid, "", 0, "", 0},
      {"NET,10.0.0.3:70000", PortSpec::Invalid, "", 0, "", 0},
      {"../etc/passwd", PortSpec::Invalid, "", 0, "", 0},
  };
  for (const Case &c : cases) {
    const PortSpec s = portio::parsePortString(c.text);
    EXPECT_EQ(s.kind, c.kind) << c.text;
    // For a refused string only the kind is checked, so these tests promise nothing about its
    // other fields. After a wrong kind, comparing them would only add noise.
    if (s.kind != c.kind || c.kind == PortSpec::Invalid) continue;
    EXPECT_EQ(s.device, QString(c.device)) << c.text;
    EXPECT_EQ(s.baud, c.baud) << c.text;
    EXPECT_EQ(s.host, QString(c.host)) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
  }
  // A NUL after an address cuts no check short: the junk after it is no host.
  EXPECT_EQ(portio::parsePortString(QString::fromLatin1("NET,1.0.0.1\0junk", 16)).kind, PortSpec::Invalid);
}

TEST(PortString, TheDialogsChoicesBuildPortStringsOfTheirKind) {
  using portio::PortChoice;
  struct Case {
    // The values stand in this order: kind, serial port, rate, parallel port, network address, USB
    // printer. Only those belonging to the kind count: the first USB row also fills in COM1:,
    // LPT1: and an address, and still gives plain "USB".
    PortChoice choice;
    const char *portString;
    const char *kind;  // what the built string reads back as
  };
  const Case cases[] = {
      {{"COM", "COM3:", "57600", {}, {}, {}}, "COM3,BAUDRATE_57600", "COM"},
      {{"COM", "ttyUSB0:", "9600", {}, {}, {}}, "ttyUSB0,BAUDRATE_9600", "COM"},
      {{"COM", "/dev/serial/by-id/usb-FTDI_A50-if00-port0:", "9600", {}, {}, {}},
       "/dev/serial/by-id/usb-FTDI_A50-if00-port0,BAUDRATE_9600", "COM"},
      {{"COM", "", "", {}, {}, {}}, ",BAUDRATE_", ""},  // no serial ports listed: saved as chosen
      {{"LPT", {}, {}, "LPT1:", {}, {}}, "LPT1", "LPT"},
      {{"LPT", {}, {}, "usb/lp0:", {}, {}}, "usb/lp0", "LPT"},
      {{"USB", "COM1:", "9600", "LPT1:", "1.2.3.4", {}}, "USB", "USB"},
      {{"USB", {}, {}, {}, {}, "USB:AB12"}, "USB:AB12", "USB"},
      {{"USB", {}, {}, {}, {}, "USB@1-1.2"}, "USB@1-1.2", "USB"},
      {{"NET", {}, {}, {}, "10.0.0.7", {}}, "NET,10.0.0.7", "NET"},
      {{"NET", {}, {}, {}, "10.0.0.7:9101", {}}, "NET,10.0.0.7:9101", "NET"},
      {{"NET", {}, {}, {}, "printer.local", {}}, "NET,printer.local", "NET"},
      {{"NET", {}, {}, {}, "printer local", {}}, "NET,printer local", ""},  // as typed; no transport takes it
      {{"BT", {}, {}, {}, {}, {}}, "Invalid", ""},
  };
  for (const Case &c : cases) {
    const QString built = portio::buildPortString(c.choice);
    EXPECT_EQ(built, QString(c.portString)) << c.choice.kind.toStdString();
    // Reads back the string just built rather than the expected one, so builder and parser are
    // held to the same spelling.
    EXPECT_EQ(portio::PortKindOf(built), QString(c.kind)) << c.portString;
  }
}

// A USB printer by what it says about itself, wherever it is plugged in; plain "USB" stays the first.
TEST(PortString, UsbPrintersBySerialNumberOrPlaceOnTheBus) {
  struct Case {
    const char *text;
    bool valid;
    // Filled from the text after "USB:", while the place comes from the text after "USB@"; no row
    // has both.
    const char *serial;
    const char *place;
  };
  // A place is a bus number, a dash and port numbers joined by dots, as in "3-1.4.2". Anything
  // else after the @ is refused, including a path and the "1-1:1.0" form with its colon.
  const Case cases[] = {
      {"USB", true, "", ""},
      {"USB:", true, "", ""},  // as a list shows a name
      {"USB:AB12", true, "AB12", ""},
      {"usb:ab12", true, "ab12", ""},  // the serial as written: serial numbers are told apart by case
      {"USB:SN 0001", true, "SN 0001", ""},
      {"USB@1-1", true, "", "1-1"},
      {"USB@3-1.4.2", true, "", "3-1.4.2"},
      {"USB@", false, "", ""},
      {"USB@1-", false, "", ""},
      {"USB@../lp0", false, "", ""},
      {"USB@1-1:1.0", false, "", ""},
  };
  for (const Case &c : cases) {
    const portio::PortSpec s = portio::parsePortString(c.text);
    EXPECT_EQ(s.kind == portio::PortSpec::Usb, c.valid) << c.text;
    // Also runs for the refused rows, so a bad place must leave both fields empty.
    EXPECT_EQ(s.usbSerial, QString(c.serial)) << c.text;
    EXPECT_EQ(s.usbBusPlace, QString(c.place)) << c.text;
  }
}

TEST(PortString, KindOfAPortString) {
  struct Case {
    const char *portString;
    const char *kind;
  };
  // The kind follows from the whole string, not from how it starts: "COM1,BAUDRATE_12" has a rate
  // that is not taken and "NET," has no host, so both give an empty kind. Device paths are sorted
  // by their name, /dev/pts/3 as COM and /dev/usb/lp0 as LPT.
  const Case cases[] = {
      {"USB", "USB"}, {"usb", "USB"},
      {"COM1,BAUDRATE_9600", "COM"}, {"COM2", "COM"}, {"/dev/pts/3,BAUDRATE_1200", "COM"},
      {"LPT1", "LPT"}, {"/dev/usb/lp0", "LPT"},
      {"NET,192.168.0.33", "NET"}, {"NET,127.0.0.1:9100", "NET"},
      {"", ""}, {"COM1,BAUDRATE_12", ""}, {"NET,", ""}, {"../lp0", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(portio::PortKindOf(c.portString), QString(c.kind)) << c.portString;
}

}  // namespace
