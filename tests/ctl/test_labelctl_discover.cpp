// labelctl discover against virtual printers bound to loopback addresses of 127.0.0.0/27 (never
// any other address), with addresses where nothing listens and one whose accept queue is full,
// and USB printers and serial adapters of a device tree of the test's own.
#include "bench_support.h"
#include "server.h"
#include "support/ctl_run.h"
#include "support/fake_devices.h"
#include "support/fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Printer {
  const char *host;
  const char *profile;
  const char *serial;
};
// .2 to .5 answer; .6 and .7 have nothing listening; .8 never accepts.
const Printer kPrinters[] = {
    {"127.0.0.2", "tspl", "SIM-TSPL-2"},
    {"127.0.0.3", "esc", "SIM-ESC-3"},
    {"127.0.0.4", "zqa-zpl", "SIM-VAR-4"},
    {"127.0.0.5", "silent", "SIM-SILENT-5"},
};

struct DiscoverCtl : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};
  FakeDeviceTree tree;
  std::vector<std::unique_ptr<labelsim::Server>> sims;
  std::unique_ptr<bench::DeadPort> full;
  int port = 0;
  QString out, err;

  void SetUp() override {
    // One port for every address: the first printer's, tried again where another program has
    // that port on one of the other addresses.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
      sims.clear();
      int candidate = 0;
      bool bound = true;
      for (const Printer &p : kPrinters) {
        labelsim::Profile profile;
        if (!labelsim::builtinProfile(p.profile, &profile)) ADD_FAILURE() << p.profile;
        labelsim::setSerial(&profile, p.serial);
        sims.push_back(std::make_unique<labelsim::Server>(profile));
        candidate = sims.back()->start(candidate, false, p.host);
        if (candidate <= 0) {
          bound = false;
          break;
        }
      }
      if (!bound) continue;
      full = std::make_unique<bench::DeadPort>("127.0.0.8", candidate);
      if (full->port() == candidate) port = candidate;
    }
    ASSERT_GT(port, 0) << "no port free on 127.0.0.2 to 127.0.0.8";
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // The found printer of a port string, from the JSON answer.
  static QJsonObject found(const QJsonObject &answer, const QString &portString) {
    for (const QJsonValue &v : answer["printers"].toArray())
      if (v.toObject()["port"].toString() == portString) return v.toObject();
    return {};
  }
  QString net(const char *host) const { return QString("NET,%1:%2").arg(host).arg(port); }
};

}  // namespace

TEST_F(DiscoverCtl, FindsAndIdentifiesThePrintersOfTheSubnet) {
  DeviceTreeInEnvironment devices(tree);
  app.writeFile("files/PrinterList.txt", ("KV-M730|USB|USB\r\nKV-E58|NET|" + net("127.0.0.3") + "\r\n").toLatin1());
  ASSERT_EQ(run({"discover", "--subnet", "127.0.0.0/27", "--port", QString::number(port), "--timeout", "300", "--json"}), 0)
      << err.toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(out.toUtf8()).object();
  EXPECT_TRUE(answer["ok"].toBool());
  EXPECT_EQ(answer["subnet"].toString(), QString("127.0.0.0/27"));
  EXPECT_EQ(answer["tried"].toInt(), 30);
  EXPECT_EQ(answer["addresses"].toInt(), 30);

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
    EXPECT_EQ(printer["commandSet"].toString(), QString(e.commandSet));
    EXPECT_EQ(printer["variableProtocol"].toBool(), e.variables);
    EXPECT_EQ(printer["serial"].toString(), QString(e.serial));
  }
  for (const char *silent : {"127.0.0.6", "127.0.0.7", "127.0.0.8"}) EXPECT_TRUE(found(answer, net(silent)).isEmpty()) << silent;
  // The ESC printer is the list's second line already.
  EXPECT_EQ(found(answer, net("127.0.0.3"))["listed"].toArray(), QJsonArray({1}));
  EXPECT_EQ(found(answer, net("127.0.0.2"))["listed"].toArray(), QJsonArray());
  // The silent printer was asked nothing beyond the probe and the variable line.
  EXPECT_FALSE(sims[3]->log().join('\n').contains("ZZZGETSN"));
}

TEST_F(DiscoverCtl, ListsTheUsbPrintersAndSerialAdaptersAttachedHere) {
  tree.plugPrinter("lp0", "1-1", "MFG:KV Printers;MDL:KV-M730;", "SN-A", tree.file("a"));
  tree.plugPrinter("lp1", "1-2", "MFG:KV Printers;MDL:KV-M730;", "", tree.file("b"));
  tree.plugAdapter("usb-FTDI_FT232R_USB_UART_A50-if00-port0", "2-1", "A50", tree.file("ttyUSB0"));
  DeviceTreeInEnvironment devices(tree);
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB:SN-A\r\n");
  ASSERT_EQ(run({"discover", "--subnet", "127.0.0.6/31", "--port", QString::number(port)}), 0) << err.toStdString();
  const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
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
  for (const QStringList &args : {QStringList{"discover", "--subnet", "10.0.0.0/8"}, QStringList{"discover", "--subnet", "nowhere"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--port", "0"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--timeout", "5"},
                                  QStringList{"discover", "--subnet", "127.0.0.0/30", "--concurrency", "0"},
                                  QStringList{"discover", "127.0.0.0/30"}}) {
    EXPECT_EQ(run(args), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(out.isEmpty());
  }
}
