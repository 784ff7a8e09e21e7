// labelctl's user-font and update-file commands against the virtual printer over TCP.
#include "link/port_devices.h"
#include "storage/download_fixture.h"
#include "support/ctl_run.h"
#include "support/live_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace downloadtest;

namespace {
// Runs labelctl's userfont and update commands over TCP against a simulated printer, and checks
// what it stored or logged as well as the exit status and messages. SetUp starts the simulator; a
// test writes its input with file(), puts printer() before the command to address the simulator,
// and calls run(). Refusals are proved by an empty simulator log, so within a test they must come
// before any transfer that succeeds.
struct CtlDownloads : ::testing::Test {
  TempAppFolder app;
  PortDeviceFactory devices;
  RecordingClock clock;  // the waits are recorded, not waited
  std::unique_ptr<LivePrinter> sim;
  QString port, out, err;

  void SetUp() override {
    // A read that gets no answer gives up after 300 ms, which keeps a failing test short.
    devices.setReadTimeoutMs(300);
    labelsim::Profile p;
    ASSERT_TRUE(labelsim::builtinProfile("memory", &p));
    p.storage.updateEndQuietMs = 50;
    // Built here rather than as a plain member because the profile has to be loaded and adjusted
    // first.
    sim = std::make_unique<LivePrinter>(p);
    ASSERT_TRUE(sim->start());
    port = sim->net();
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), &devices, &clock, 1033}, &out, &err);
  }
  QStringList printer() const { return {"--model", "KV-U410", "--port", port}; }
  // Returns the full path for the command line; app.path() already ends with a separator.
  QString file(const QString &name, const QByteArray &bytes) const {
    app.writeFile(name, bytes);
    return app.path() + name;
  }
};
}  // namespace

TEST_F(CtlDownloads, UserFontDownloadStoresTheFontUnderItsCharacterSet) {
  const QByteArray font = FileOf(3072);
  const QString path = file("font.bin", font);
  EXPECT_EQ(run(printer() + QStringList{"userfont", "download", path, "--charset", "jis"}), 0) << err.toStdString();
  EXPECT_EQ(out.trimmed(), QString("Download finished."));
  EXPECT_EQ(sim->stored("userfont", "jis"), font);

  // A missing or unknown character set is a usage error, status 2, while a file that cannot be
  // read gives 1.
  EXPECT_EQ(run(printer() + QStringList{"userfont", "download", path}), 2);
  EXPECT_EQ(run(printer() + QStringList{"userfont", "download", path, "--charset", "UTF8"}), 2);
  EXPECT_EQ(run(printer() + QStringList{"userfont", "download", app.path() + "missing", "--charset", "GBK"}), 1);
}

TEST_F(CtlDownloads, UpdateInspectNeedsNoPrinterAndSaysWhetherTheFileIsWhole) {
  const QString path = file("fw.bin", TwoSections());
  // Each section has a 76-byte header before its data: the second starts at 76 + 100 = 176, and
  // the file ends at 176 + 76 + 3000 = 3252.
  EXPECT_EQ(run({"update", "inspect", path}), 0) << err.toStdString();
  EXPECT_EQ(out, QString("#\toffset\tname\tsize\tversion\ttype\n"
                         "1\t0\tboot.bin\t100\t1.0\t1\n"
                         "2\t176\tapp.bin\t3000\t2.3.4\t2\n"
                         "2 sections, 3252 bytes, 6 packets, tiles the file exactly\n"));

  EXPECT_EQ(run({"update", "inspect", path, "--json"}), 0);
  const QJsonObject envelope = QJsonDocument::fromJson(out.toUtf8()).object();
  const QJsonObject json = JsonResult(envelope);
  EXPECT_TRUE(envelope["ok"].toBool());
  EXPECT_TRUE(json["tiles"].toBool());
  EXPECT_EQ(json["packets"].toInt(), 6);
  EXPECT_EQ(json["bytes"].toInt(), 3252);
  const QJsonArray sections = json["sections"].toArray();
  ASSERT_EQ(sections.size(), 2);
  EXPECT_EQ(sections[1].toObject()["name"].toString(), QString("app.bin"));
  EXPECT_EQ(sections[1].toObject()["size"].toInt(), 3000);
  EXPECT_EQ(sections[1].toObject()["offset"].toInt(), 176);
  EXPECT_TRUE(envelope["printer"].isNull());

  // Cut to 3000 bytes, the file still holds the first section whole, but the second would run to
  // 3252. The damage is reported where that section starts, at 176.
  const QString bad = file("bad.bin", TwoSections().left(3000));
  EXPECT_EQ(run({"update", "inspect", bad}), 1);
  EXPECT_EQ(err.trimmed(), QString("labelctl: The update file is damaged at byte 176; nothing was sent"));
  // Zeros are empty sections without end: refused where no printer would take more.
  const QString zeros = file("zeros.bin", QByteArray(4 * 1024 * 1024, '\0'));
  // A zero header describes a section without data, so the walk advances 76 bytes at a time and
  // stops after 256 sections, at 256 * 76 = 19456.
  EXPECT_EQ(run({"update", "inspect", zeros}), 1);
  EXPECT_EQ(err.trimmed(), QString("labelctl: The update file has more sections than any printer takes (stopped at byte "
                                   "19456); nothing was sent"));
  EXPECT_EQ(out.count('\n'), 1 + 256);  // the heading and the sections walked
  // Even with --yes and a reachable printer, install refuses the file before sending a byte, as
  // the empty log shows.
  EXPECT_EQ(run(printer() + QStringList{"update", "install", zeros, "--yes"}), 1);
  EXPECT_TRUE(sim->log().isEmpty());
}

TEST_F(CtlDownloads, UpdateInstallChecksTheFileAndNeedsYesBeforeSendingIt) {
  // The seven extra bytes are no whole section, so the file as a whole is refused although both of
  // its sections are intact.
  const QString bad = file("bad.bin", TwoSections() + "garbage");
  EXPECT_EQ(run(printer() + QStringList{"update", "install", bad, "--yes"}), 1);
  const QString path = file("fw.bin", TwoSections());
  EXPECT_EQ(run(printer() + QStringList{"update", "install", path}), 2);
  EXPECT_EQ(run({"update", "install", path, "--yes"}), 2);  // no printer named
  // Covers all three refusals above, and has to stand before the install that does send.
  EXPECT_TRUE(sim->log().isEmpty()) << sim->log().join('\n').toStdString();

  EXPECT_EQ(run(printer() + QStringList{"update", "install", path, "--yes", "--json"}), 0) << out.toStdString();
  const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
  EXPECT_TRUE(json["ok"].toBool());
  EXPECT_EQ(json["printer"].toString(), QString("KV-U410"));
  // The simulator stores each section's data under the section's name, without the header.
  EXPECT_EQ(sim->stored("update", "boot.bin"), FileOf(100));
  EXPECT_EQ(sim->stored("update", "app.bin"), FileOf(3000));
}

TEST_F(CtlDownloads, UpdateRefusedByThePrinterExitsWithRefused) {
  sim->withPrinter([](labelsim::Printer &p) {
    p.profile().storage.updateFaults.headerStatus = 9;
    // Counted from 0, so the first section's header is accepted and the second is refused; the
    // message counts from 1 and says section 2 of 2.
    p.profile().storage.updateFaults.headerSection = 1;
  });
  const QString path = file("fw.bin", TwoSections());
  EXPECT_EQ(run(printer() + QStringList{"update", "install", path, "--yes"}), 5);
  EXPECT_EQ(err.trimmed(), QString("labelctl: The printer reported update status 9 at section 2 of 2."));
}
