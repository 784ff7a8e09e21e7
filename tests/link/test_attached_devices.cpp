// USB printers and serial adapters told apart by what they say about themselves, in a device
// tree of the test's own: listing, opening by serial number after a replug, and following
// devices as they come and go.
#include "link/attached_devices.h"
#include "link/device_watch.h"
#include "link/link_codes.h"
#include "link/port_devices.h"
#include "support/fake_devices.h"
#include "support/live_printer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using portio::DeviceIdentity;

// Fields end at ";" and are split into key and value at ":". Three keys matter, each in several
// spellings (SN, SERN and SERIALNUMBER for the serial), and others such as CMD are skipped. A text
// without fields gives an identity with all parts empty, not an error.
TEST(DeviceId, TakesMakerModelAndSerialUnderLongOrShortKeys) {
  struct Case {
    const char *id;
    DeviceIdentity expected;
  };
  const Case cases[] = {
      {"MFG:KV Printers;MDL:KV-M730;CMD:TSPL;SN:A100;", {"KV Printers", "KV-M730", "A100"}},
      {"MANUFACTURER:KV;COMMAND SET:ESC;MODEL:KV-E58;SERIALNUMBER:77;", {"KV", "KV-E58", "77"}},
      {"mfg: KV ;mdl: KV-B200 ;sern:X9", {"KV", "KV-B200", "X9"}},  // any case, blanks, no final ";"
      {"MFG:KV;MDL:;SN:;", {"KV", "", ""}},                          // empty fields say nothing
      {"MFG:A;MFG:B;", {"A", "", ""}},                               // the first wins
      {"garbage without fields", {}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(portio::ParseDeviceId(c.id), c.expected) << c.id;
}

// Each test gets a device tree of its own. The settings are taken from it and so must be declared
// after it, since members are initialised in order of declaration.
class AttachedDevicesTest : public ::testing::Test {
 protected:
  FakeDeviceTree tree;
  portio::LinkSettings settings = tree.settings();
};

// The port string names a printer by serial where it can and by its USB place otherwise. A place
// is used for lp2, which has no serial, and for lp4, whose "|" would break a printer list line.
// For lp3 the serial in the device ID steps in. Plugging lp1 before lp0 shows that the list is
// ordered by node, not by arrival.
TEST_F(AttachedDevicesTest, IdenticalPrintersAreToldApartByTheirSerialNumbers) {
  const QByteArray id = "MFG:KV Printers;MDL:KV-M730;CMD:TSPL;";
  tree.plugPrinter("lp1", "1-2", id, "SN-B", tree.file("b"));
  tree.plugPrinter("lp0", "1-1", id, "SN-A", tree.file("a"));
  tree.plugPrinter("lp2", "1-3", id, "", tree.file("c"));  // no serial number at all
  tree.plugPrinter("lp3", "1-4.1", id + "SN:FROM-ID;", "", tree.file("d"));  // only in its device ID
  tree.plugPrinter("lp4", "1-5", id, "A|B", tree.file("e"));  // a serial no printer list line can hold

  const QList<portio::UsbPrinter> printers = portio::ListUsbPrinters(settings);
  ASSERT_EQ(printers.size(), 5);
  QStringList ports, nodes;
  for (const portio::UsbPrinter &p : printers) {
    ports << p.portString();
    nodes << QFileInfo(p.node).fileName();
    EXPECT_EQ(p.identity.maker, QString("KV Printers"));
    EXPECT_EQ(p.identity.model, QString("KV-M730"));  // the device ID before the USB product name
  }
  EXPECT_EQ(nodes, (QStringList{"lp0", "lp1", "lp2", "lp3", "lp4"}));
  EXPECT_EQ(ports, (QStringList{"USB:SN-A", "USB:SN-B", "USB@1-3", "USB:FROM-ID", "USB@1-5"}));
  // The place stands in for the serial in the port string only; the identity stays without one.
  EXPECT_TRUE(printers[2].identity.serial.isEmpty());
}

// A serial found twice would open whichever printer came first, so both are flagged and named by
// place instead. Searching by that serial gives an error and leaves the node empty, while
// searching by place still finds exactly one.
TEST_F(AttachedDevicesTest, ASerialNumberTwoPrintersShareNamesNeither) {
  tree.plugPrinter("lp0", "1-1", "MFG:KV;MDL:KV-E58;", "0000000001", tree.file("a"));
  tree.plugPrinter("lp1", "1-2", "MFG:KV;MDL:KV-E58;", "0000000001", tree.file("b"));
  const QList<portio::UsbPrinter> printers = portio::ListUsbPrinters(settings);
  ASSERT_EQ(printers.size(), 2);
  EXPECT_TRUE(printers[0].serialShared);
  EXPECT_EQ(printers[0].portString(), QString("USB@1-1"));
  EXPECT_EQ(printers[1].portString(), QString("USB@1-2"));
  QString node;
  EXPECT_EQ(portio::FindUsbPrinter(portio::parsePortString("USB:0000000001"), settings, &node), portio::kAmbiguousDevice);
  EXPECT_TRUE(node.isEmpty());
  EXPECT_EQ(portio::FindUsbPrinter(portio::parsePortString("USB@1-2"), settings, &node), portio::kOk);
  EXPECT_EQ(node, tree.path("usb/lp1"));
}

// Two identical printers, each a virtual printer of its own behind a pseudo-terminal: after
// they are plugged in again the other way round, USB:<serial> still reaches the same one.
TEST_F(AttachedDevicesTest, ASerialNumberOpensTheSamePrinterAfterTheLpNumbersSwap) {
  // Each virtual printer answers with its own serial, so the answer proves which one was really
  // reached, whatever the port was called.
  LivePrinter simA(LivePrinter::ProfileOf("tspl", "SN-A")), simB(LivePrinter::ProfileOf("tspl", "SN-B"));
  ASSERT_TRUE(simA.start(0, "127.0.0.1", true));
  ASSERT_TRUE(simB.start(0, "127.0.0.1", true));
  const QByteArray id = "MFG:KV Printers;MDL:KV-M730;CMD:TSPL;";
  PortDeviceFactory factory(settings);
  // Keeps a read that gets no answer short, so that a failure does not hold up the run.
  factory.setReadTimeoutMs(300);
  // Goes through a full open, question and close for one port string. A failure comes back as text
  // with the step and code, such as "open" and the number, so one comparison covers both the
  // printer reached and the expected errors.
  auto serialOf = [&](const QString &port) {
    std::unique_ptr<PrinterDevice> device;
    EXPECT_EQ(factory.create(SdkKind::Tspl, "M73", &device), 0);
    const int opened = device->open(port);
    if (opened != portio::kOk) return QString("open %1").arg(opened);
    // Zeroed so that the text ends after the bytes the printer filled in.
    uint8_t serial[32] = {};
    // The result is kept until after close(), so a failed question also releases the port for the
    // next call.
    const int asked = device->getSerial(serial);
    device->close();
    return asked == portio::kOk ? QString::fromLatin1(reinterpret_cast<char *>(serial)) : QString("serial %1").arg(asked);
  };

  tree.plugPrinter("lp0", "1-1", id, "SN-A", simA.ptyPath());
  tree.plugPrinter("lp1", "1-2", id, "SN-B", simB.ptyPath());
  EXPECT_EQ(serialOf("USB:SN-A"), QString("SN-A"));
  EXPECT_EQ(serialOf("USB:SN-B"), QString("SN-B"));
  EXPECT_EQ(serialOf("USB"), QString("SN-A"));  // the first, as before

  // Both go before either comes back, which frees the names lp0 and lp1 to be handed out the other
  // way round. Each printer keeps its USB place and serial: SN-B stays at 1-2 but is now lp0.
  tree.unplugPrinter("lp0");
  tree.unplugPrinter("lp1");
  tree.plugPrinter("lp0", "1-2", id, "SN-B", simB.ptyPath());
  tree.plugPrinter("lp1", "1-1", id, "SN-A", simA.ptyPath());
  EXPECT_EQ(serialOf("USB:SN-A"), QString("SN-A"));
  EXPECT_EQ(serialOf("USB:SN-B"), QString("SN-B"));
  EXPECT_EQ(serialOf("USB@1-1"), QString("SN-A"));
  EXPECT_EQ(serialOf("USB"), QString("SN-B"));  // plain USB keeps meaning whichever is lp0 now
  EXPECT_EQ(serialOf("USB:SN-C"), QString("open %1").arg(portio::kNoSuchDevice));

  // This takes away SN-A, now lp1. SN-B is still attached, and the open must fail rather than fall
  // back to it.
  tree.unplugPrinter("lp1");
  EXPECT_EQ(serialOf("USB:SN-A"), QString("open %1").arg(portio::kNoSuchDevice));
}

// The stable name is a link to a tty whose number may change. Adapters are listed by stable name:
// "-" sorts before "_", so the one without a serial comes first although it was plugged in second.
TEST_F(AttachedDevicesTest, SerialAdaptersByTheirStableNamesWithMakerAndSerial) {
  const QString ttyA = tree.file("ttyUSB1"), ttyB = tree.file("ttyUSB0");
  tree.plugAdapter("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "2-1", "A50285BI", ttyA);
  tree.plugAdapter("usb-FTDI_FT232R_USB_UART-if00-port0", "2-2", "", ttyB);
  // The link points to nothing, so the adapter is left out and the list holds two.
  tree.plugAdapter("usb-gone-if00-port0", "2-3", "X", tree.path("nodes/missing"));  // its device went

  const QList<portio::SerialAdapter> adapters = portio::ListSerialAdapters(settings);
  ASSERT_EQ(adapters.size(), 2);
  EXPECT_EQ(adapters[0].stableName, tree.path("serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0"));
  // The canonical path is compared because the test folder may itself be reached through a link.
  EXPECT_EQ(adapters[0].node, QFileInfo(ttyB).canonicalFilePath());
  EXPECT_EQ(adapters[0].identity, (DeviceIdentity{"FTDI", "FT232R USB UART", ""}));
  EXPECT_EQ(adapters[1].identity, (DeviceIdentity{"FTDI", "FT232R USB UART", "A50285BI"}));
  // The same adapter under its passing name says the same.
  EXPECT_EQ(portio::SerialDeviceIdentity(ttyA, settings).serial, QString("A50285BI"));
  // A file that no adapter stands behind gives an empty identity, not an error.
  EXPECT_EQ(portio::SerialDeviceIdentity(tree.file("plain"), settings), DeviceIdentity{});
}

// The answer has three values: attached, not attached, and none for ports that are no local
// device, such as a network port or an invalid text. The baud rate after the comma is not part of
// the device path and must be cut off before looking.
TEST_F(AttachedDevicesTest, WhetherAPortsDeviceIsAttachedNow) {
  tree.plugPrinter("lp0", "1-1", "MFG:KV;MDL:KV-M730;", "SN-A", tree.file("a"));
  tree.plugAdapter("usb-FTDI_A5-if00-port0", "2-1", "A5", tree.file("ttyUSB0"));
  const QString byId = tree.path("serial/by-id/usb-FTDI_A5-if00-port0");
  struct Case {
    QString port;
    std::optional<bool> attached;
  };
  const Case cases[] = {
      {"USB", true},
      {"USB:SN-A", true},
      {"USB:SN-B", false},
      {"USB@1-1", true},
      {"USB@1-9", false},
      {byId + ",BAUDRATE_9600", true},
      {tree.path("serial/by-id/usb-other-if00-port0") + ",BAUDRATE_9600", false},
      {"NET,10.0.0.7", std::nullopt},
      {"Invalid", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(portio::IsAttached(c.port, settings), c.attached) << c.port.toStdString();
  tree.unplugPrinter("lp0");
  // An optional without a value does not equal false, so this also requires a definite answer:
  // with no printer left, plain USB is not attached.
  EXPECT_EQ(portio::IsAttached("USB", settings), false);
}

// Device events: links made and removed in the tree, the USB and by-id folders themselves
// appearing with the first device of their kind.
TEST_F(AttachedDevicesTest, TheWatchTellsWhenDevicesComeAndGo) {
  // These files are made before the watch starts, so the signals below come from plugging and
  // unplugging alone.
  const QString a = tree.file("a"), b = tree.file("b"), tty = tree.file("ttyUSB0");
  DeviceWatch watch(settings);
  QSignalSpy changed(&watch, &DeviceWatch::devicesChanged);
  // Waits twice the settling time to prove that starting the watch reports no change by itself.
  QTest::qWait(2 * DeviceWatch::kSettleMs);
  ASSERT_EQ(changed.count(), 0);
  tree.plugPrinter("lp0", "1-1", "MFG:KV;MDL:KV-M730;", "SN-A", a);
  // Returns at the first signal and gives up after 3 seconds. The USB folder did not exist when
  // the watch started, so the watch has to notice the folder as well as what is in it.
  ASSERT_TRUE(changed.wait(3000)) << "a USB folder that appeared";
  changed.clear();
  tree.plugPrinter("lp1", "1-2", "MFG:KV;MDL:KV-M730;", "SN-B", b);
  ASSERT_TRUE(changed.wait(3000)) << "a printer in the watched USB folder";
  changed.clear();
  tree.unplugPrinter("lp0");
  ASSERT_TRUE(changed.wait(3000)) << "a printer that went";
  changed.clear();
  // The same for the other kind of device: the by-id folder appears only now, after the USB folder
  // is already being followed.
  tree.plugAdapter("usb-FTDI_A5-if00-port0", "2-1", "A5", tty);
  ASSERT_TRUE(changed.wait(3000)) << "a by-id folder that appeared";
  changed.clear();
  tree.unplugAdapter("usb-FTDI_A5-if00-port0");
  ASSERT_TRUE(changed.wait(3000)) << "an adapter that went";
}

}  // namespace
