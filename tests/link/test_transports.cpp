// The real transports against an in-process labelsim: TCP, and its pseudo-terminal standing in
// for serial, parallel and USB devices. How reads end is in test_device_contract.cpp.
#include "link/link_codes.h"
#include "link/port_devices.h"
#include "link/transport.h"
#include "support/live_printer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PortString, UsbTakesTheLowestNumberedPrinter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(portio::firstUsbPrinter(dir.path()), QString());
  for (const char *name : {"lp10", "lp2", "lpx", "other"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  EXPECT_EQ(portio::firstUsbPrinter(dir.path()), dir.filePath("lp2"));
}

// An in-process labelsim and devices of our layer; reads give up after 200 ms here.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { factory.setReadTimeoutMs(200); }
  void startSim(labelsim::Faults faults = {}, labelsim::Profile profile = {}) {
    sim = std::make_unique<LivePrinter>(profile, faults);
    ASSERT_TRUE(sim->start(0, "127.0.0.1", true));
  }
  std::unique_ptr<PrinterDevice> device(SdkKind kind = SdkKind::Tspl) {
    std::unique_ptr<PrinterDevice> d;
    EXPECT_EQ(factory.create(kind, "M73", &d), 0);
    return d;
  }
  QString netPort() const { return sim->net(); }
  static int send(PrinterDevice &d, const QByteArray &bytes) {
    return d.write(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
  }
  static QByteArray readLine(PrinterDevice &d) {
    uint8_t line[64] = {};
    int got = 0;
    EXPECT_EQ(d.readUntil(line, sizeof line, '\n', &got), 0);
    return QByteArray(reinterpret_cast<char *>(line), got);
  }

  PortDeviceFactory factory;
  std::unique_ptr<LivePrinter> sim;
};

// The same exchanges over each transport the port string can choose.
TEST_F(TransportTest, EveryTransportExchangesWithTheVirtualPrinter) {
  startSim();
  QTemporaryDir usb;
  ASSERT_TRUE(QFile::link(sim->ptyPath(), usb.filePath("lp0")));
  factory.setUsbFolder(usb.path());
  const QString ports[] = {netPort(), sim->ptyPath() + ",BAUDRATE_115200", sim->ptyPath(), "USB"};
  for (const QString &port : ports) {
    SCOPED_TRACE(port.toStdString());
    auto d = device();
    ASSERT_EQ(d->open(port), 0);
    EXPECT_EQ(d->open(port), portio::kAlreadyOpen);

    ASSERT_EQ(send(*d, "ZZZGETVERSION\r\n"), 0);
    uint8_t buf[3] = {};
    int got = -1;
    ASSERT_EQ(d->read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("\x01\x02\x03", 3));

    ASSERT_EQ(send(*d, "ZZZGETSN\r\n"), 0);
    EXPECT_EQ(readLine(*d), QByteArray("SIM0000000001\r\n"));

    uint8_t serial[32];
    std::memset(serial, 0xEE, sizeof serial);
    ASSERT_EQ(d->getSerial(serial), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(serial), "SIM0000000001");
    EXPECT_EQ(d->selfTest(), 0);

    EXPECT_EQ(d->close(), 0);
    EXPECT_EQ(send(*d, "x"), portio::kNotOpen);
  }
  EXPECT_TRUE(sim->log().contains("SELFTEST: self-test printout started"));
}

// A 256-byte parameter block over a serial line takes 2.1 s at 1200 baud: the read's deadline
// grows with the line, and the pauses between characters do not end it.
TEST_F(TransportTest, AParameterBlockReadsWholeAtSlowSerialRates) {
  labelsim::Profile profile;
  ASSERT_TRUE(labelsim::builtinProfile("m73", &profile));
  factory.setReadTimeoutMs(500);  // the program's own: a block must not depend on a short one
  for (int baud : {1200, 2400, 9600}) {
    SCOPED_TRACE(baud);
    labelsim::Faults faults;
    faults.baud = baud;
    startSim(faults, profile);
    auto d = device();
    ASSERT_EQ(d->open(QString("%1,BAUDRATE_%2").arg(sim->ptyPath()).arg(baud)), 0);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(send(*d, "ZZZCR\n"), 0);
    QByteArray block(256, '\0');
    int got = -1;
    ASSERT_EQ(d->read(reinterpret_cast<uint8_t *>(block.data()), 256, &got), 0);
    EXPECT_EQ(got, 256);
    EXPECT_EQ(block, profile.paramBlock);
    RecordProperty(QString("ms_at_%1_baud").arg(baud).toStdString(), static_cast<int>(timer.elapsed()));
  }
}

TEST_F(TransportTest, ASecondOpenerOfADeviceIsBusyAndDisturbsNothing) {
  startSim();
  QTemporaryDir usb;
  ASSERT_TRUE(QFile::link(sim->ptyPath(), usb.filePath("lp0")));
  factory.setUsbFolder(usb.path());
  auto first = device();
  ASSERT_EQ(first->open(sim->ptyPath() + ",BAUDRATE_9600"), 0);
  ASSERT_EQ(send(*first, "ZZZGETSN\r\n"), 0);
  QThread::msleep(50);  // the reply now waits in the terminal for the first opener
  // Other objects of ours, as a serial port, a plain device and through the USB folder.
  for (const QString &port : {sim->ptyPath() + ",BAUDRATE_1200", sim->ptyPath(), QString("USB")}) {
    auto second = device(SdkKind::Esc);
    EXPECT_EQ(second->open(port), portio::kDeviceBusy) << port.toStdString();
  }
  EXPECT_EQ(readLine(*first), QByteArray("SIM0000000001\r\n"));
  // Once the first one lets go, the device is free again.
  first->close();
  auto later = device();
  EXPECT_EQ(later->open(sim->ptyPath()), 0);
}

TEST_F(TransportTest, PortsThatAreNotDevicesAreRefusedAndLeftAlone) {
  QTemporaryDir dir;
  const QString file = dir.filePath("settings.txt");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me\n");
  }
  const QDateTime modified = QFileInfo(file).lastModified();
  ASSERT_TRUE(QFile::link(file, dir.filePath("link")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
  QTemporaryDir usb;
  ASSERT_TRUE(QFile::link(file, usb.filePath("lp0")));
  factory.setUsbFolder(usb.path());

  const QString ports[] = {file,
                           file + ",BAUDRATE_9600",
                           dir.filePath("link"),
                           dir.filePath("folder"),
                           dir.filePath("fifo"),
                           dir.filePath("fifo") + ",BAUDRATE_9600",
                           "USB"};
  for (const QString &port : ports) {
    auto d = device();
    EXPECT_EQ(d->open(port), portio::kNotADevice) << port.toStdString();
    EXPECT_EQ(send(*d, "ZZZCW "), portio::kNotOpen);
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("keep me\n"));
  EXPECT_EQ(QFileInfo(file).lastModified(), modified);
}

TEST_F(TransportTest, QueriesWithoutAnAnswerTimeOut) {
  labelsim::Faults faults;
  faults.noReply = true;
  startSim(faults);
  auto d = device();
  ASSERT_EQ(d->open(netPort()), 0);
  uint8_t serial[32];
  EXPECT_EQ(d->getSerial(serial), portio::kTimeout);
  EXPECT_EQ(serial[0], 0);
  EXPECT_EQ(d->selfTest(), 0);  // a command, not a query: the printer says nothing to it
  // Only the TSPL object speaks these.
  auto esc = device(SdkKind::Esc);
  ASSERT_EQ(esc->open(netPort()), 0);
  EXPECT_EQ(esc->getSerial(serial), portio::kUnsupported);
  EXPECT_EQ(esc->selfTest(), portio::kUnsupported);
}

TEST_F(TransportTest, AClosedConnectionIsReported) {
  labelsim::Faults faults;
  faults.closeAfterBytes = 3;
  startSim(faults);
  auto d = device();
  ASSERT_EQ(d->open(netPort()), 0);
  ASSERT_EQ(send(*d, "ZZZGETSN\r\n"), 0);
  uint8_t buf[16];
  int got = -1;
  EXPECT_EQ(d->read(buf, sizeof buf, &got), portio::kConnectionClosed);
  EXPECT_EQ(got, 0);
}

TEST_F(TransportTest, OpenFailuresHaveTheirOwnCodes) {
  startSim();
  const int freePort = sim->port();
  const QString pty = sim->ptyPath();
  QTemporaryDir dir;
  factory.setUsbFolder(dir.filePath("empty"));
  struct Case {
    QString port;
    int code;
  };
  const Case cases[] = {
      {"NET,not an address", portio::kBadPortString},
      {"COM1,BAUDRATE_12", portio::kBadPortString},
      {dir.filePath("missing"), portio::kNoSuchDevice},
      {dir.filePath("missing") + ",BAUDRATE_9600", portio::kNoSuchDevice},
      {"USB", portio::kNoSuchDevice},
      {"/dev/null,BAUDRATE_9600", portio::kOpenFailed},  // a device, but not a terminal
  };
  for (const Case &c : cases) {
    auto d = device();
    EXPECT_EQ(d->open(c.port), c.code) << c.port.toStdString();
  }
  sim->stop();  // nothing listens there any more
  auto d = device();
  EXPECT_EQ(d->open(LoopbackNet(freePort)), portio::kConnectionRefused);
}

TEST_F(TransportTest, ADeviceWithoutPermissionSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  startSim();
  ASSERT_EQ(::chmod(QFile::encodeName(sim->ptyPath()).constData(), 0), 0);
  auto d = device();
  EXPECT_EQ(d->open(sim->ptyPath()), portio::kPermissionDenied);
}

// Each factory hands its own settings to its devices; nothing is shared between factories.
TEST_F(TransportTest, SettingsBelongToTheFactory) {
  startSim();
  QTemporaryDir usb;
  ASSERT_TRUE(QFile::link(sim->ptyPath(), usb.filePath("lp0")));
  PortDeviceFactory other;
  other.setUsbFolder(usb.path());
  factory.setUsbFolder(usb.filePath("nothing-here"));
  std::unique_ptr<PrinterDevice> found, missing;
  ASSERT_EQ(other.create(SdkKind::Tspl, "M73", &found), 0);
  ASSERT_EQ(factory.create(SdkKind::Tspl, "M73", &missing), 0);
  other.setUsbFolder(usb.filePath("nothing-here"));  // a device keeps the settings it was made with
  EXPECT_EQ(missing->open("USB"), portio::kNoSuchDevice);
  EXPECT_EQ(found->open("USB"), 0);
}

}  // namespace
