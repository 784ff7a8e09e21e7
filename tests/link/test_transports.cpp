#include "link/link_codes.h"
#include "link/port_devices.h"
#include "link/transport.h"
#include "server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(PortString, UsbTakesTheLowestNumberedPrinter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(portio::firstUsbPrinter(dir.path()), QString());
  for (const char *name : {"lp10", "lp2", "lpx", "other"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  EXPECT_EQ(portio::firstUsbPrinter(dir.path()), dir.filePath("lp2"));
}

// An in-process labelsim and a device of our layer; reads give up after 200 ms here.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { PortDeviceFactory::setReadTimeoutMs(200); }
  void TearDown() override {
    PortDeviceFactory::setReadTimeoutMs(500);
    PortDeviceFactory::setUsbFolder({});
  }
  void startSim(labelsim::Faults faults = {}) {
    sim = std::make_unique<labelsim::Server>(labelsim::Profile{}, faults);
    ASSERT_GT(sim->start(0, true), 0) << sim->error().toStdString();
  }
  std::unique_ptr<PrinterDevice> device(SdkKind kind = SdkKind::Tspl) {
    std::unique_ptr<PrinterDevice> d;
    EXPECT_EQ(factory.create(kind, "M73", &d), 0);
    return d;
  }
  QString netPort() const { return QString("NET,127.0.0.1:%1").arg(sim->port()); }
  static int send(PrinterDevice &d, const QByteArray &bytes) {
    return d.write(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
  }

  PortDeviceFactory factory;
  std::unique_ptr<labelsim::Server> sim;
};

// The same exchanges over each transport the port string can choose.
TEST_F(TransportTest, EveryTransportExchangesWithTheVirtualPrinter) {
  startSim();
  QTemporaryDir usb;
  ASSERT_TRUE(QFile::link(sim->ptyPath(), usb.filePath("lp0")));
  PortDeviceFactory::setUsbFolder(usb.path());
  const QString ports[] = {netPort(), sim->ptyPath() + ",BAUDRATE_115200", sim->ptyPath(), "USB"};
  for (const QString &port : ports) {
    SCOPED_TRACE(port.toStdString());
    auto d = device();
    ASSERT_EQ(d->open(port), 0);
    EXPECT_EQ(d->open(port), portio::kAlreadyOpen);

    ASSERT_EQ(send(*d, "ZZZGETVERSION\r\n"), 0);
    uint8_t buf[16] = {};
    int got = -1;
    ASSERT_EQ(d->read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("\x01\x02\x03", 3));

    // Up to the end byte; what follows it stays for the next read.
    ASSERT_EQ(send(*d, "ZZZGETSN\r\nZZZGETJOURNEY\r\n"), 0);
    uint8_t line[64] = {};
    ASSERT_EQ(d->readUntil(line, sizeof line, '\n', &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(line), got), QByteArray("SIM0000000001\r\n"));
    ASSERT_EQ(d->read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("\x00\x00\x30\x39", 4));

    uint8_t serial[32];
    std::memset(serial, 0xEE, sizeof serial);
    ASSERT_EQ(d->getSerial(serial), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(serial), "SIM0000000001");
    EXPECT_EQ(d->selfTest(), 0);

    EXPECT_EQ(d->close(), 0);
    EXPECT_EQ(send(*d, "x"), portio::kNotOpen);
  }
  EXPECT_TRUE(sim->log().contains("ZZZSELFTEST: self-test printout started"));
}

TEST_F(TransportTest, ReadsNeverPassTheCapacityAndKeepTheRest) {
  startSim();
  auto d = device();
  ASSERT_EQ(d->open(netPort()), 0);
  struct Guarded {
    uint8_t data[4];
    uint8_t guard[32];
  } g;
  for (bool until : {false, true}) {
    SCOPED_TRACE(until ? "readUntil" : "read");
    std::memset(&g, 0xEE, sizeof g);
    ASSERT_EQ(send(*d, "ZZZGETSN\r\n"), 0);
    int got = -1;
    const int r = until ? d->readUntil(g.data, 4, '\n', &got) : d->read(g.data, 4, &got);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(g.data), 4), QByteArray("SIM0"));
    for (uint8_t b : g.guard) ASSERT_EQ(b, 0xEE);
    uint8_t rest[64];
    ASSERT_EQ(d->readUntil(rest, sizeof rest, '\n', &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(rest), got), QByteArray("000000001\r\n"));
  }
}

TEST_F(TransportTest, SilenceAndSlowPiecesAreBounded) {
  labelsim::Faults faults;
  faults.splitBytes = 4;
  faults.splitGapMs = 60;  // far longer than the quiet gap, shorter than the read timeout
  startSim(faults);
  auto d = device();
  ASSERT_EQ(d->open(netPort()), 0);

  uint8_t buf[64];
  int got = -1;
  EXPECT_EQ(d->read(buf, sizeof buf, &got), 0);  // nothing asked: nothing after the timeout
  EXPECT_EQ(got, 0);
  EXPECT_EQ(d->readUntil(buf, sizeof buf, '\n', &got), portio::kTimeout);
  EXPECT_EQ(got, 0);

  // A reply in pieces: a plain read stops at the first quiet gap, readUntil waits for the end byte.
  ASSERT_EQ(send(*d, "ZZZGETSN\r\n"), 0);
  ASSERT_EQ(d->read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("SIM0"));
  ASSERT_EQ(d->readUntil(buf, sizeof buf, '\n', &got), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("000000001\r\n"));

  // A reply that never sends the end byte ends with what arrived, as success.
  ASSERT_EQ(send(*d, "ZZZGETSN\r\n"), 0);
  ASSERT_EQ(d->readUntil(buf, sizeof buf, '\0', &got), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), got), QByteArray("SIM0000000001\r\n"));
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
  EXPECT_EQ(d->selfTest(), portio::kTimeout);
  // Only the TSPL object speaks these queries.
  auto esc = device(SdkKind::Esc);
  ASSERT_EQ(esc->open(netPort()), 0);
  EXPECT_EQ(esc->getSerial(serial), portio::kUnsupported);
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
  sim->stop();  // nothing listens there any more
  QTemporaryDir dir;
  QFile regular(dir.filePath("plain"));
  ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
  regular.close();
  PortDeviceFactory::setUsbFolder(dir.filePath("empty"));
  struct Case {
    QString port;
    int code;
  };
  const Case cases[] = {
      {QString("NET,127.0.0.1:%1").arg(freePort), portio::kConnectionRefused},
      {"NET,not-an-address", portio::kBadPortString},
      {"COM1,BAUDRATE_12", portio::kBadPortString},
      {dir.filePath("missing"), portio::kNoSuchDevice},
      {dir.filePath("missing") + ",BAUDRATE_9600", portio::kNoSuchDevice},
      {"USB", portio::kNoSuchDevice},
      {regular.fileName() + ",BAUDRATE_9600", portio::kOpenFailed},  // not a terminal
  };
  for (const Case &c : cases) {
    auto d = device();
    EXPECT_EQ(d->open(c.port), c.code) << c.port.toStdString();
  }
}

TEST_F(TransportTest, ADeviceWithoutPermissionSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  QTemporaryDir dir;
  QFile locked(dir.filePath("lp0"));
  ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
  locked.close();
  ASSERT_TRUE(locked.setPermissions(QFileDevice::Permissions()));
  auto d = device();
  EXPECT_EQ(d->open(locked.fileName()), portio::kPermissionDenied);
}

}  // namespace
