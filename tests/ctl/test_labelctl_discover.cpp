// labelctl discover against virtual printers bound to loopback addresses of 127.0.0.0/27 (never
// any other address), with addresses where nothing listens and one whose accept queue is full,
// and USB printers and serial adapters of a device tree of the test's own.
#include "support/ctl_run.h"
#include "support/fake_devices.h"
#include "support/fakes.h"
#include "support/loopback_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs labelctl's discover command against simulated printers on loopback and checks its exit
// status, text and JSON. SetUp starts the simulators, which all listen on one port number, because
// a search tries a single port across its range. A test then calls run(), which leaves the output
// in out and err, and looks up a printer in the parsed JSON with found(). Babbler adds devices
// that are not printers, on addresses the fixture leaves free.
struct DiscoverCtl : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};
  FakeDeviceTree tree;
  // .2 to .5 answer, each its own kind of printer, and .10 to .20 are TSPL printers; .6, .7 and
  // .9 have nothing listening; .8 never accepts.
  LoopbackPrinters network;
  std::vector<QByteArray> hosts, serials;  // of .10 to .20
  int port = 0;
  QString out, err;

  void SetUp() override {
    // The order matters: a test reaches the silent printer as network.sims[3], so a new kind
    // belongs after it.
    std::vector<LoopbackPrinters::Printer> printers{{"127.0.0.2", "tspl", "SIM-TSPL-2"},
                                                    {"127.0.0.3", "esc", "SIM-ESC-3"},
                                                    {"127.0.0.4", "zqa-zpl", "SIM-VAR-4"},
                                                    {"127.0.0.5", "silent", "SIM-SILENT-5"}};
    for (int last = 10; last <= 20; ++last) {
      hosts.push_back("127.0.0." + QByteArray::number(last));
      serials.push_back("SIM-" + QByteArray::number(last));
    }
    // A pass of its own once both vectors are full: constData() then points into arrays that the
    // fixture keeps until the test ends.
    for (size_t i = 0; i < hosts.size(); ++i) printers.push_back({hosts[i].constData(), "tspl", serials[i].constData()});
    // A fatal failure in SetUp keeps the test body from running, so no test searches with port
    // still 0.
    ASSERT_TRUE(network.start(printers, {"127.0.0.8"})) << "no port free on 127.0.0.2 to 127.0.0.20";
    port = network.port;
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // The found printer of a port string, from the JSON answer.
  static QJsonObject found(const QJsonObject &answer, const QString &portString) {
    // A missing result or items reads as an empty array, so a failed answer yields the same empty
    // object as a port that was not found. Callers test for it with isEmpty().
    for (const QJsonValue &v : answer["result"].toObject()["items"].toArray())
      if (v.toObject()["port"].toString() == portString) return v.toObject();
    return {};
  }
  QString net(const char *host) const { return network.net(host); }
};

// A device on a loopback address that is no printer: it sends back what it is sent (three
// times over), or streams bytes whatever it is sent, on every connection until it is destroyed.
class Babbler {
 public:
  enum Mode { Echo, Stream };
  // Binds and listens on the caller's thread, so listening() is already settled when the
  // constructor returns.
  Babbler(const char *host, int port, Mode mode) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &a.sin_addr);
    // Binding can fail, since the fixture picked its port without trying this address. No thread
    // is started then, and the test skips itself.
    listening_ = ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~Babbler() {
    // The order matters: the thread polls listener_ until it sees stop_, so the socket is closed
    // only after the join. A Babbler that never listened has no thread to join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  bool listening() const { return listening_; }

 private:
  // One thread serves every connection, so nothing in the loop may block on a single client:
  // sockets are non-blocking and sends give up when the buffer is full.
  void serve() {
    std::vector<int> clients;
    uint8_t bytes[512];
    // The values run 11, 48, 85 and so on modulo 256. As 37 is odd, each byte value occurs exactly
    // twice in the 512. A later recv writes over the front of this buffer.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    while (!stop_) {
      // The 10 ms wait paces the loop when no client is connecting, and bounds how long the
      // destructor waits for stop_ to be noticed.
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) clients.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      for (int &c : clients) {
        if (c < 0) continue;
        const ssize_t n = ::recv(c, bytes, sizeof bytes, MSG_DONTWAIT);
        // Zero means the peer has closed. A negative count mostly means that nothing has arrived
        // yet, so the connection is kept.
        if (n == 0) {
          ::close(c);
          // Marks the slot as closed rather than erasing it, which would upset the loop over the
          // vector.
          c = -1;
          continue;
        }
        // The test for n > 0 keeps a failed recv's -1 from becoming a huge length. MSG_NOSIGNAL
        // stops a client that has gone away from killing the test process with SIGPIPE.
        if (mode_ == Echo && n > 0)
          for (int i = 0; i < 3; ++i) ::send(c, bytes, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (mode_ == Stream) ::send(c, bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    for (int c : clients)
      if (c >= 0) ::close(c);
  }
  Mode mode_;
  int listener_ = -1;
  bool listening_ = false;
  // Atomic because the destructor sets it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST_F(DiscoverCtl, DevicesThatEchoOrStreamBytesAreNotTakenForPrinters) {
  Babbler echo("127.0.0.21", port, Babbler::Echo), stream("127.0.0.22", port, Babbler::Stream);
  if (!echo.listening() || !stream.listening()) GTEST_SKIP() << "port " << port << " is taken on 127.0.0.21 or .22";
  // The /29 spans .16 to .23, so it takes in both babblers and the simulated printers .16 to .20.
  ASSERT_EQ(run({"discover", "--subnet", "127.0.0.16/29", "--port", QString::number(port), "--json"}), 0) << err.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(out.toUtf8()).object();
  for (const char *host : {"127.0.0.21", "127.0.0.22"}) {
    const QJsonObject device = found(answer, net(host));
    ASSERT_FALSE(device.isEmpty()) << host;  // it did answer on the port
    EXPECT_FALSE(device["identified"].toBool()) << host;
    // isNull() is false for a missing key, so the serial must be present as a JSON null.
    EXPECT_TRUE(device["serial"].isNull()) << host;
    EXPECT_FALSE(device["variable_protocol"].toBool()) << host;
  }
  // The control: a real printer in the same search is still identified beside the noisy devices.
  EXPECT_EQ(found(answer, net("127.0.0.20"))["serial"].toString(), QString("SIM-20"));
}

TEST_F(DiscoverCtl, FindsAndIdentifiesThePrintersOfTheSubnet) {
  DeviceTreeInEnvironment devices(tree);
  app.writeFile("files/PrinterList.txt", ("KV-M730|USB|USB\r\nKV-E58|NET|" + net("127.0.0.3") + "\r\n").toLatin1());
  ASSERT_EQ(run({"discover", "--subnet", "127.0.0.0/27", "--port", QString::number(port), "--timeout", "300", "--json"}), 0)
      << err.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(out.toUtf8()).object();
  EXPECT_TRUE(answer["ok"].toBool());
  EXPECT_EQ(JsonResult(answer)["subnet"].toString(), QString("127.0.0.0/27"));
  // A /27 has 32 addresses; less the network address .0 and the broadcast address .31, 30 are left
  // to try.
  EXPECT_EQ(JsonResult(answer)["tried"].toInt(), 30);
  EXPECT_EQ(JsonResult(answer)["addresses"].toInt(), 30);

  struct Expected {
    const char *host;
    const char *commandSet;  // "" when not identified
    bool variables;
    const char *serial;
  };
  const Expected expected[] = {
      {"127.0.0.2", "TSPL", false, "SIM-TSPL-2"},
      {"127.0.0.3", "ESC", false, "SIM-ESC-3"},
      {"127.0.0.4", "ZPL", true, "SIM-VAR-4"},
      {"127.0.0.5", "", false, ""},  // answers on the port, but neither the probe nor a variable
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.host);
    const QJsonObject printer = found(answer, net(e.host));
    ASSERT_FALSE(printer.isEmpty());
    EXPECT_EQ(printer["kind"].toString(), QString("network"));
    EXPECT_EQ(printer["identified"].toBool(), *e.commandSet != '\0');
    // toString() turns a null into an empty string, so the "" expected of .5 matches a null here
    // and in the serial.
    EXPECT_EQ(printer["command_set"].toString(), QString(e.commandSet));
    EXPECT_EQ(printer["variable_protocol"].toBool(), e.variables);
    EXPECT_EQ(printer["serial"].toString(), QString(e.serial));
  }
  // These printers differ only in address and serial number, so a reply credited to the wrong host
  // shows up here.
  for (size_t i = 0; i < hosts.size(); ++i) {
    const QJsonObject printer = found(answer, net(hosts[i].constData()));
    EXPECT_EQ(printer["command_set"].toString(), QString("TSPL")) << hosts[i].constData();
    EXPECT_EQ(printer["serial"].toString(), QString(serials[i])) << hosts[i].constData();
  }
  for (const char *silent : {"127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"})
    EXPECT_TRUE(found(answer, net(silent)).isEmpty()) << silent;
  // The ESC printer is the list's second line already.
  EXPECT_EQ(found(answer, net("127.0.0.3"))["listed"].toArray(), QJsonArray({1}));
  // toArray() gives an empty array for a missing key too, so this shows only that no list line is
  // claimed.
  EXPECT_EQ(found(answer, net("127.0.0.2"))["listed"].toArray(), QJsonArray());
  // The silent printer was asked nothing beyond the probe and the variable line.
  EXPECT_FALSE(network.sims[3]->log().join('\n').contains("ZZZGETSN"));
}

TEST_F(DiscoverCtl, ListsTheUsbPrintersAndSerialAdaptersAttachedHere) {
  tree.plugPrinter("lp0", "1-1", "MFG:KV Printers;MDL:KV-M730;", "SN-A", tree.file("a"));
  tree.plugPrinter("lp1", "1-2", "MFG:KV Printers;MDL:KV-M730;", "", tree.file("b"));
  tree.plugAdapter("usb-FTDI_FT232R_USB_UART_A50-if00-port0", "2-1", "A50", tree.file("ttyUSB0"));
  DeviceTreeInEnvironment devices(tree);
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB:SN-A\r\n");
  // A /31 has no network or broadcast address to leave out, so both .6 and .7 are tried, and
  // neither has a listener on this port.
  ASSERT_EQ(run({"discover", "--subnet", "127.0.0.6/31", "--port", QString::number(port)}), 0) << err.toStdString();
  const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
  // Two USB printers, one adapter and the summary line. The check is fatal because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 4) << out.toStdString();
  EXPECT_EQ(lines[0], "USB:SN-A\tusb\tKV Printers KV-M730\tSN-A\tnow " + tree.path("usb/lp0") + "; in the list as 0 (KV-M730)");
  EXPECT_EQ(lines[1], "USB@1-2\tusb\tKV Printers KV-M730\t-\treports no serial number: found by its place on the bus; now " +
                          tree.path("usb/lp1"));
  EXPECT_TRUE(lines[2].startsWith(tree.path("serial/by-id/usb-FTDI_FT232R_USB_UART_A50-if00-port0") +
                                  "\tserial\tFTDI FT232R USB UART\tA50\tnow "))
      << lines[2].toStdString();
  EXPECT_EQ(lines[3], QString("searched 127.0.0.6/31 on port %1: 2 of 2 addresses, 0 answered").arg(port));
}

TEST_F(DiscoverCtl, RefusesARangeItWillNotSearch) {
  // The first range is real address space outside loopback, so the refusal has to come before any
  // connection is tried.
  for (const QStringList &args : {QStringList{"discover", "--subnet", "10.0.0.0/8"}, QStringList{"discover", "--subnet", "nowhere"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--port", "0"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--timeout", "5"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--concurrency", "0"},
                                  QStringList{"discover", "127.0.0.0/30"}}) {
    EXPECT_EQ(run(args), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(out.isEmpty());
  }
}
