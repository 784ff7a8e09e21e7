// labelctl's command line by the conventions scripts expect, one row per convention, against the
// virtual printer over loopback TCP.
#include "link/port_devices.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "variable_commands.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// One row of the table: a command line with the exit status and the output it must give. Texts are
// looked for inside the output, so a row names only the part that matters.
struct Convention {
  // Shown when a check fails, since all rows share one test and the line number alone would not
  // tell which row it was.
  const char *what;
  QStringList args;         // "%1" stands for the virtual printer's port number
  // Empty stands for a run with no default printer given.
  QString defaultPrinter;   // $LABELCTL_PRINTER
  int exit;
  QString outHas;           // empty: nothing is asked of standard output
  QString errHas;
  // Needed because an empty outHas means unchecked, not empty. It comes last with a default, so
  // most rows can leave it out.
  bool outEmpty = false;
};

// Like the fixtures of the other labelctl tests, but its environment also carries a default
// printer and a version.
struct CtlConventions : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  LivePrinters sims;
  QString out, err;

  int run(const QStringList &args, const QString &defaultPrinter = {}) {
    // The version is made up by the test, so -V and --version must print what the environment says
    // and not a built-in number.
    CtlEnvironment env{app.path(), t.liveDevices.get(), &t.liveClock, 1033, defaultPrinter, "9.8.7"};
    return RunCtlCapturing(args, env, &out, &err);
  }
};

QStringList WithPort(const QStringList &args, int port) {
  QStringList filled;
  // arg() is called only where there is a place to fill, because Qt prints a warning when the
  // string has no %1.
  for (const QString &a : args) filled << (a.contains("%1") ? a.arg(port) : a);
  return filled;
}

}  // namespace

TEST_F(CtlConventions, EachConventionOfTheCommandLine) {
  const LivePrinter &m73 = sims.start("m73");
  const int port = m73.port();
  // Makes the live printer index 0 of the list, which the rows reach by --printer 0 or by name.
  app.writeFile("files/PrinterList.txt", ("KV-M730|NET|" + m73.net() + "\r\n").toUtf8());
  app.writeFile("raw.bin", "ZZZGETSN\r\n");
  const QString raw = app.path() + "raw.bin";
  const QString net = m73.net();
  // In "a printer option wins" the default printer 0 would work, so exit status 2 shows that a
  // wrong --printer does not fall back to it. "-- ends the options" prints the word --json as text
  // instead of taking it as an option. A port that is well formed but does not open gives 3, while
  // a malformed one is a usage error and gives 2.
  const QList<Convention> table = {
      {"--opt=value", {"--model=KV-M730", "--port=" + net, "test"}, {}, 0, "Connected successfully.", {}},
      {"a flag takes no value", {"--json=yes", "--printer", "0", "test"}, {}, 2, {}, "--json takes no value"},
      {"-- ends the options", {"--printer", "0", "print-text", "--", "--json"}, {}, 0, {}, {}, true},
      {"- is standard output", {"--printer", "0", "params", "backup", "-"}, {}, 0, "checksum=", {}},
      {"- and --json clash", {"--json", "--printer", "0", "params", "backup", "-"}, {}, 2, {}, "--json"},
      {"help CMD", {"help", "params"}, {}, 0, "params set FIELD=VALUE", {}},
      {"CMD --help", {"params", "--help"}, {}, 0, "params set FIELD=VALUE", {}},
      {"help of no such command", {"help", "nope"}, {}, 2, {}, "unknown command nope"},
      {"-V", {"-V"}, {}, 0, "labelctl 9.8.7", {}},
      {"--version", {"--version"}, {}, 0, "labelctl 9.8.7", {}},
      {"$LABELCTL_PRINTER by index", {"test"}, "0", 0, "Connected successfully.", {}},
      {"$LABELCTL_PRINTER by name", {"test"}, "KV-M730", 0, "Connected successfully.", {}},
      {"$LABELCTL_PRINTER not listed", {"test"}, "KV-NONE", 2, {}, "no printer KV-NONE ($LABELCTL_PRINTER)"},
      {"a printer option wins", {"--printer", "KV-NONE", "test"}, "0", 2, {}, "no printer KV-NONE in"},
      {"--quiet", {"--quiet", "--printer", "0", "test"}, {}, 0, {}, {}, true},
      {"--quiet keeps errors", {"--quiet", "--model", "KV-M730", "--port", "NET,127.0.0.1:1", "test"}, {}, 3, {},
       "Could not open the port"},
      {"send --file", {"--printer", "0", "send", "--file", raw, "--read", "4"}, {}, 0, "53 49 4D 30", {}},
      {"send takes one source", {"--printer", "0", "send", "1B", "--file", raw}, {}, 2, {}, "one of HEX"},
      {"a host name", {"--model", "KV-M730", "--port", "NET,localhost:%1", "test"}, {}, 0, "Connected successfully.", {}},
      {"a bad port lists every form", {"--model", "KV-M730", "--port", "NET,1.2.3.999", "test"}, {}, 2, {},
       "NET,[IPV6][:PORT]"},
      {"a bad timeout", {"--timeout", "soon", "--printer", "0", "test"}, {}, 2, {}, "--timeout takes seconds"},
      {"--timeout=SECONDS", {"--timeout=5", "--printer", "0", "test"}, {}, 0, "Connected successfully.", {}},
  };
  for (const Convention &c : table) {
    // All rows run against the same printer and folder, so a row must not change the printer list
    // or a later row would see it.
    const int exit = run(WithPort(c.args, port), c.defaultPrinter);
    EXPECT_EQ(exit, c.exit) << c.what << "\n" << err.toStdString();
    if (!c.outHas.isEmpty()) {
      EXPECT_TRUE(out.contains(c.outHas)) << c.what << "\n" << out.toStdString();
    }
    if (!c.errHas.isEmpty()) {
      EXPECT_TRUE(err.contains(c.errHas)) << c.what << "\n" << err.toStdString();
    }
    if (c.outEmpty) {
      EXPECT_TRUE(out.isEmpty()) << c.what << "\n" << out.toStdString();
    }
    // A usage error is two lines: what was wrong, and where that command's help is.
    if (c.exit == 2) {
      // Counting the line breaks catches extra text as well as a missing hint.
      EXPECT_EQ(err.count('\n'), 2) << c.what << "\n" << err.toStdString();
      EXPECT_TRUE(err.contains("labelctl: see \"labelctl help")) << c.what << "\n" << err.toStdString();
    }
  }
}

TEST_F(CtlConventions, TraceShowsTheBytesOfAGetvalBothWays) {
  const LivePrinter &zqa = sims.start("zqa");
  ASSERT_EQ(run({"--trace", "--model", "KV-A410", "--port", zqa.net(), "getvar", "density"}), 0)
      << err.toStdString();
  EXPECT_EQ(out.trimmed(), QString("8"));
  // The trace names the printer by host and port. The dots in it are escaped below, as a regular
  // expression would take them for any character. The trace shows 16 bytes per row, so the first
  // row of the request ends after the d of density.
  const QString line = QString("127.0.0.1:%1").arg(zqa.port());
  // The request: prefix ESC FS & " V1 ", then the getval line, in hex and as text.
  EXPECT_TRUE(err.contains(QRegularExpression("trace +[0-9.]+ ms " + QRegularExpression::escape(line) +
                                              " > 1B 1C 26 20 56 31 20 67 65 74 76 61 6C 20 22 64 +\\|\\.\\.& V1 getval \"d\\|")))
      << err.toStdString();
  // The answer: the value and its NUL.
  EXPECT_TRUE(err.contains(QRegularExpression(" < 38 00 +\\|8\\.\\|"))) << err.toStdString();
  // Without --trace, nothing of it.
  ASSERT_EQ(run({"--model", "KV-A410", "--port", zqa.net(), "getvar", "density"}), 0);
  // Relies on err holding only this second run's text.
  EXPECT_FALSE(err.contains("trace")) << err.toStdString();
}

TEST_F(CtlConventions, TheTimeoutEndsTheWaitForALateAnswer) {
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::variableProfile("zqa", &p));
  p.slowVariables.insert("density", 3000);  // answered long after the command's time
  const QString net = sims.start(p).net();
  // Raises the device's own limit for a read to its maximum, so that the wait is ended by
  // --timeout and not by the device. The cast holds because this fixture's context was made with
  // real devices.
  static_cast<PortDeviceFactory *>(t.liveDevices.get())->setReadTimeoutMs(portio::kMaxReadTimeoutMs);
  // 0.2 s runs out long before the 3000 ms the printer takes, and the status is the one for a
  // missing answer.
  EXPECT_EQ(run({"--timeout", "0.2", "--model", "KV-A410", "--port", net, "getvar", "density"}), 4);
  EXPECT_TRUE(err.contains("the --timeout of 0.2 s has passed")) << err.toStdString();
}

TEST_F(CtlConventions, AnIpv6LoopbackPortOpens) {
  // A listener on ::1: the kernel completes the connection; the test command only opens and closes.
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind lets the kernel choose a free one.
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  // getsockname reads this as the room available and writes back the size used, so it must be set
  // beforehand.
  socklen_t len = sizeof addr;
  // The calls stop at the first failure. getsockname comes last because it fetches the port that
  // bind was given.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    // The socket may exist although bind or listen failed, so it is closed before the test is
    // skipped.
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  // The brackets keep the colons of the address apart from the one before the port. The port is
  // stored in network byte order, so ntohs turns it into the number to print.
  EXPECT_EQ(run({"--model", "KV-M730", "--port", QString("NET,[::1]:%1").arg(ntohs(addr.sin6_port)), "test"}), 0)
      << err.toStdString();
  ::close(fd);
}
