// labelctl's fonts and storage commands against the virtual printer's memory over TCP.
#include "ctl/transfer_progress.h"
#include "storage_commands.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// Runs labelctl in-process against a simulated printer on a TCP port and checks exit codes,
// printed text, JSON and what ends up in the printer's memory. The fixture holds one printer at a
// time: start() must come first, since it fills the port that run() passes on. Each run leaves its
// output in out and err, which the checks read before the next run. The last test needs no printer
// and checks the progress line on its own.
struct CtlFonts : ::testing::Test {
  TempAppFolder app;
  // Declared after app because members are built in order and this one takes its path.
  TestContext t{app.path(), true};  // real devices and waits
  std::unique_ptr<LivePrinter> sim;
  QString port;
  // Replaced by each run, so exact comparisons see the last command's output alone.
  QString out, err;
  QTemporaryDir dir;

  void start(const std::function<void(labelsim::Profile &)> &change = {}) {
    labelsim::Profile profile = LivePrinter::ProfileOf("memory");
    // Applied before the printer is built from the profile; an empty function leaves the profile
    // as it is, with V01arial.ttf as its one font.
    if (change) change(profile);
    sim = std::make_unique<LivePrinter>(profile);
    ASSERT_TRUE(sim->start());
    port = sim->net();
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(QStringList{"--model", "KV-A410", "--port", port} + args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  QJsonObject json() const { return JsonResult(out); }
  QString file(const char *name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The bytes may still be in QFile's buffer here; its destructor flushes and closes the file
    // before the caller gets to use the path.
    f.write(bytes);
    return path;
  }
};

// 31 is odd, so the pattern (7, 38, 69, ...) goes through all 256 byte values before it repeats,
// zero and line ends included.
QByteArray fontBytes(int size) {
  QByteArray f(size, '\0');
  for (int i = 0; i < size; ++i) f[i] = static_cast<char>(i * 31 + 7);
  return f;
}
}  // namespace

TEST_F(CtlFonts, ListAndStorage) {
  start([](labelsim::Profile &p) { p.storage.items["fonts"] << labelsim::StoredItem{"V07simhei.ttf", "x"}; });
  EXPECT_EQ(run({"fonts", "list"}), 0);
  EXPECT_EQ(out, "V01\tarial.ttf\nV07\tsimhei.ttf\n");
  EXPECT_EQ(run({"fonts", "list", "--json"}), 0);
  EXPECT_EQ(json().value("items").toArray().at(1).toObject(),
            QJsonObject({{"id", "V07"}, {"file", "simhei.ttf"}, {"name", "V07simhei.ttf"}}));

  qint64 used = 0;
  // The printer's own count is the reference, so the expected numbers hold whatever the stored
  // fonts add up to.
  sim->withPrinter([&](labelsim::Printer &p) { used = p.profile().storage.used(); });
  EXPECT_EQ(run({"storage"}), 0);
  EXPECT_EQ(out, QString("used=%1\nremaining=%2\n").arg(used).arg(4 * 1024 * 1024 - used));
  EXPECT_EQ(run({"storage", "--json"}), 0);
  EXPECT_EQ(json().value("used").toInteger(), used);
  EXPECT_EQ(json().value("remaining").toInteger(), 4 * 1024 * 1024 - used);
}

TEST_F(CtlFonts, DownloadArrivesByteForByte) {
  start();
  const QByteArray font = fontBytes(3000);
  const QString path = file("simhei.ttf", font);
  EXPECT_EQ(run({"fonts", "download", path, "--id", "V07", "--json"}), 0) << err.toStdString();
  EXPECT_EQ(json().value("name").toString(), "V07simhei.ttf");
  EXPECT_EQ(json().value("bytes").toInt(), 3000);
  EXPECT_EQ(json().value("packets").toInt(), 3);
  EXPECT_EQ(out.count('\n'), 1);  // one result object, nothing else
  EXPECT_TRUE(err.isEmpty());
  EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), font);
}

// With ack pacing the sender goes by the printer's confirmations. Packet 2's comes 1200 ms late,
// so the rest goes out with fixed pauses and the result names packet 2.
TEST_F(CtlFonts, PaceAckStoresTheSameBytesAndSaysWhenItFellBack) {
  start([](labelsim::Profile &p) {
    p.storage.ackDelayMs = 2;
    p.storage.packetFaults.lateAckAt = 2;
    p.storage.packetFaults.lateAckMs = 1200;  // past the first read of its answer
  });
  const QByteArray font = fontBytes(5000);
  const QString path = file("simhei.ttf", font);
  EXPECT_EQ(run({"--pace", "ack", "fonts", "download", path, "--id", "V07", "--json"}), 0) << err.toStdString();
  EXPECT_EQ(json().value("pace").toString(), "ack");
  EXPECT_EQ(json().value("fell_back_after").toInt(), 2);
  EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), font);

  // The late confirmation happens again in this second download, here reported as text instead of
  // JSON.
  EXPECT_EQ(run({"--pace", "ack", "fonts", "download", path, "--id", "V08"}), 0) << err.toStdString();
  EXPECT_EQ(out, "V08simhei.ttf: 5000 bytes stored\n"
                 "The printer confirmed packet 2 late; the rest of the file was sent with the fixed pauses.\n");
  EXPECT_EQ(run({"--pace", "slow", "fonts", "download", path}), 2);
  EXPECT_TRUE(err.contains("--pace takes ack or fixed")) << err.toStdString();
}

TEST_F(CtlFonts, DownloadsThatAreRefused) {
  struct Case {
    const char *name;
    std::function<void(labelsim::Profile &)> change;
    QStringList args;  // after "fonts download"
    int exit;
    QString message;
  };
  const QString path = file("kai.ttf", fontBytes(3000));
  const QString empty = file("empty.ttf", {});
  // The exit codes separate the causes: 5 for no room in the printer, 4 for a failed exchange, 1
  // for an unusable file, 2 for a bad argument. In the first case 100 bytes are free, shown as 0
  // KB, while 3000 bytes (2.93 KB) show as 3 KB.
  const Case cases[] = {
      {"larger than free", [](labelsim::Profile &p) { p.storage.capacity = p.storage.used() + 100; }, {path}, 5,
       "The file needs 3 KB; the printer has 0 KB free. Delete stored fonts or pictures first. (" + path + ")"},
      {"no OK", [](labelsim::Profile &p) { p.storage.packetFaults.noOk = true; }, {path}, 4,
       "Download failed: the printer did not answer as expected (no reply to the start)"},
      {"damaged acknowledgement", [](labelsim::Profile &p) { p.storage.packetFaults.badSumAt = 1; }, {path}, 4,
       "Checksum error (packet 1)"},
      {"no such file", {}, {dir.filePath("none.ttf")}, 1,
       "The file does not exist (" + dir.filePath("none.ttf") + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)) + ")"},
      {"empty file", {}, {empty}, 1, "The file is empty; nothing was sent."},
      {"bad number", {}, {path, "--id", "V100"}, 2, "--id takes a font number from V01 to V99"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new printer for each case, so no fault or stored file carries over to the next.
    start(c.change);
    EXPECT_EQ(run(QStringList{"fonts", "download"} + c.args), c.exit);
    // A read's result code may come between the text and the detail.
    const QString text = err.trimmed();
    // The message is split at its first " (": "Checksum error (packet 1)" must start with
    // "Checksum error" and end with " (packet 1)". Without a bracket the second part is empty and
    // only the start counts.
    EXPECT_TRUE(text.startsWith("labelctl: " + c.message.section(" (", 0, 0))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(c.message.mid(c.message.section(" (", 0, 0).size()))) << text.toStdString();
    EXPECT_EQ(sim->storedNames("fonts"), QStringList({"V01arial.ttf"}));
  }
}

TEST_F(CtlFonts, DeleteAndTest) {
  start([](labelsim::Profile &p) {
    p.storage.items["fonts"] << labelsim::StoredItem{"V07simhei.ttf", "x"} << labelsim::StoredItem{"V08kai.ttf", "y"};
  });
  // A caret would begin a ZPL command inside the text, so it has to reach the printer as the hex
  // escape _5E.
  EXPECT_EQ(run({"fonts", "test", "V07simhei.ttf", "Hi ^there"}), 0);
  bool printed = false;
  // The command can return before the printer has logged the label, so the log is polled for about
  // a second.
  for (int i = 0; i < 100 && !printed; ++i, QThread::msleep(10))
    printed = sim->log().contains("ZPL label, text: Hi _5Ethere");
  EXPECT_TRUE(printed) << sim->log().join('\n').toStdString();

  EXPECT_EQ(run({"fonts", "delete", "V07simhei.ttf"}), 0);
  EXPECT_EQ(out.trimmed(), "deleted V07simhei.ttf");
  // The request carries the file name without its number, and the printer finds the numbered
  // entry.
  EXPECT_TRUE(sim->log().contains("do \"delete\" \"fonts\" \"simhei.ttf\": deleted \"V07simhei.ttf\""));
  EXPECT_EQ(run({"fonts", "delete", "kai.ttf"}), 0);  // the file name alone names it too
  EXPECT_EQ(sim->storedNames("fonts"), QStringList({"V01arial.ttf"}));
  EXPECT_EQ(run({"fonts", "delete", "none.ttf"}), 2);

  // "--all" after the command word is the command's, not every printer of the list.
  app.writeFile("files/PrinterList.txt", ("KV-A410|NET|" + port + "\r\nKV-A410|NET|NET,127.0.0.1:1\r\n").toUtf8());
  // Leaves out --model and --port, so the printer comes from row 0 of the list.
  auto runListed = [&](const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  };
  // Without --yes nothing may be deleted.
  EXPECT_EQ(runListed({"--printer", "0", "fonts", "delete", "--all"}), 2);
  EXPECT_EQ(sim->storedNames("fonts"), QStringList({"V01arial.ttf"}));
  EXPECT_EQ(runListed({"--printer", "0", "fonts", "delete", "--all", "--yes"}), 0) << err.toStdString();
  EXPECT_EQ(out.trimmed(), "deleted V01arial.ttf");
  EXPECT_EQ(sim->storedNames("fonts"), QStringList());
}

TEST(TransferProgressLine, BarBytesAndTimeLeft) {
  struct Case {
    qint64 sent, total, elapsedMs;
    const char *line;
  };
  // Time left is the remaining bytes at the average rate so far: 1000 bytes in 3 s leaves 3000
  // bytes, or 9 s, and fills 2 of 8 bar cells. With nothing sent there is no rate and no time.
  // Minutes don't roll over into hours: 999990 bytes at 10 per second is 99999 s, or 1666:39.
  const Case cases[] = {
      {0, 4000, 0, "[--------]  0 / 4000 bytes"},
      {1000, 4000, 3000, "[##------]  1000 / 4000 bytes  0:09 left"},
      {4000, 4000, 5000, "[########]  4000 / 4000 bytes  0:00 left"},
      {3000, 1000, 100, "[########]  1000 / 1000 bytes  0:00 left"},  // a last packet counted whole
      {10, 1000000, 1000, "[--------]  10 / 1000000 bytes  1666:39 left"},
  };
  for (const Case &c : cases) EXPECT_EQ(ctl::TransferProgressLine(c.sent, c.total, c.elapsedMs, 8), c.line);
}
