// labelctl's printer work: each command is one call on the printer's worker that ends with the
// port let go, whichever way it ends.
#include "ctl/cli.h"
#include "storage/download_fixture.h"
#include "support/ctl_run.h"

#include <csignal>

using downloadtest::FakeDownloadPrinter;
using downloadtest::FileOf;
using downloadtest::TwoSections;

namespace {

struct PortCase {
  const char *what;
  QStringList args;
  std::function<void(FakeDeviceFactory &, FakeDownloadPrinter &)> printer;  // how the printer behaves
  int exit;
  int writes = -1;  // the writes the printer got, when the case bounds them
};

}  // namespace

// Paths on which the operations leave the port open (a failed transfer, for the window's retry) or
// on which the command stops between its steps (an interrupt): the port is closed all the same
// once the command has ended.
TEST(CtlPortLetGo, TheCommandEndsWithThePortClosed) {
  TempAppFolder app;
  app.writeFile("font.bin", FileOf(3072));
  app.writeFile("fw.bin", TwoSections());
  const QList<PortCase> cases = {
      {"user font whose start is not answered",
       {"--model", "KV-U410", "--port", "USB", "userfont", "download", app.path() + "font.bin", "--charset", "GBK"},
       [](FakeDeviceFactory &, FakeDownloadPrinter &p) { p.answerOk = false; },
       4},
      {"update whose second header is refused",
       {"--model", "KV-U410", "--port", "USB", "update", "install", app.path() + "fw.bin", "--yes"},
       [](FakeDeviceFactory &, FakeDownloadPrinter &p) {
         p.headerStatus = 9;
         p.statusAt = 1;
       },
       5},
      // Interrupted while the printer is asked its command set: the memory is never asked.
      {"TSPL memory list interrupted during the opening steps",
       {"--model", "KV-B200", "--port", "USB", "files", "list", "--memory", "flash"},
       [](FakeDeviceFactory &f, FakeDownloadPrinter &) {
         f.onWrite = [](FakeDeviceFactory &, const QByteArray &) { std::raise(SIGINT); };
       },
       130, 1},
      // The label size is looked at once the opening steps found a TSPL printer.
      {"test label whose width is no number",
       {"--model", "KV-M730", "--port", "USB", "print-text", "Hello", "--width", "abc"},
       [](FakeDeviceFactory &, FakeDownloadPrinter &) {},
       2, 0},
  };
  for (const PortCase &c : cases) {
    SCOPED_TRACE(c.what);
    TestContext t(app.path());
    FakeDownloadPrinter printer;
    printer.attach(t.devices);
    c.printer(t.devices, printer);
    QString out, err;
    EXPECT_EQ(RunCtlCapturing(c.args, {app.path(), &t.devices, &t.clock, 1033}, &out, &err), c.exit) << err.toStdString();
    EXPECT_GT(t.devices.count("open"), 0);
    EXPECT_FALSE(t.devices.isOpen()) << t.devices.trace().toStdString();
    if (c.writes >= 0) {
      EXPECT_EQ(t.devices.writes().size(), c.writes) << t.devices.trace().toStdString();
    }
  }
}
