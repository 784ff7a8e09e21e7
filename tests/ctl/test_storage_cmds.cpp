// labelctl's file-manager commands against the virtual printer, and the picture conversion on
// its own.
#include "storage/picture_reference.h"
#include "storage_commands.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {
// Drives labelctl's picture, template and automatic-template commands and checks the exit status,
// the printed text and what the simulated printer holds or logged afterwards. Tests call run
// directly, or onPrinter to address one simulator by its port, and then read out and err, which
// the next run replaces. sims numbers the printers in the order a test starts them, and some
// profiles already hold files that the expected lists include. The interrupt test also sends a
// real signal to the test process from a second thread.
struct StorageCommands : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  LivePrinters sims;
  QString out, err;

  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // The model and port go before args, so args may begin with another global option such as
  // --json, ahead of the command.
  int onPrinter(const QString &port, const QStringList &args) {
    return run(QStringList{"--model", "KV-U410", "--port", port} + args);
  }
  // The virtual printer handles what arrived on its own thread, possibly after labelctl ended:
  // whether `name` is gone once it has caught up (2 s at most).
  bool goneSoon(size_t printer, const QString &kind, const QString &name) {
    // Returns at the first look that finds the name gone. A name that was never stored gives true
    // at once, so the result proves a deletion only if the file was there before.
    for (int waited = 0; waited < 2000; waited += 10) {
      if (!sims[printer].stored(kind, name)) return true;
      QThread::msleep(10);
    }
    return false;
  }
  QString writeFile(const QString &name, const QByteArray &bytes) {
    app.writeFile(name, bytes);
    return app.path() + name;
  }
};
}  // namespace

TEST_F(StorageCommands, ImageConvertWritesWhatThePrinterWouldReceive) {
  const QImage source = picture_reference::Pattern(40, 25);
  const QString in = app.path() + "logo.png", outPath = app.path() + "out.bmp";
  ASSERT_TRUE(source.save(in, "PNG"));
  EXPECT_EQ(run({"image", "convert", in, outPath, "--factor", "1.5"}), 0) << err.toStdString();
  QFile f(outPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // An empty string means no difference from the reference. The height 25 × 1.5 = 37.5 is expected
  // to round up.
  EXPECT_EQ(picture_reference::CompareWithReference(f.readAll(), source, 60, 38), QString());  // 37.5 -> 38
  // A row of 60 dots takes 180 bytes, already a multiple of four and so without padding; with the
  // 54 header bytes the file has 54 + 6840 = 6894.
  EXPECT_EQ(out.trimmed(), outPath + ": 60 x 38, " + QString::number(54 + 180 * 38) + " bytes");

  struct Case {
    QStringList args;
    int exit;
    QString message;  // empty: not looked at
  };
  const QString other = app.path() + "other.bmp";
  // The reason is taken from strerror at run time, so the expected text follows the system's own
  // wording.
  const QString missing = "labelctl: The file does not exist (" + app.path() + "none.png: " +
                          QString::fromLocal8Bit(std::strerror(ENOENT)) + ")\n";
  // 40 dots doubled are 80, one more than the limit of 79. A picture that breaks a limit gives 5,
  // a file that cannot be read 1, and a bad or missing argument 2.
  const Case cases[] = {{{"image", "convert", in, other, "--factor", "2", "--max-width", "79"}, 5,
                         "labelctl: The picture is 80 dots wide; this printer takes at most 79.\n"},
                        {{"image", "convert", app.path() + "none.png", other}, 1, missing},
                        {{"image", "convert", in, other, "--factor", "0"}, 2, {}},
                        {{"image", "convert", in}, 2, {}}};
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.args), c.exit) << c.args.join(' ').toStdString();
    if (!c.message.isEmpty()) {
      EXPECT_EQ(err, c.message);
    }
    EXPECT_FALSE(QFile::exists(other)) << "nothing written for a refused picture";
  }
}

TEST_F(StorageCommands, BitmapsDownloadListPrintAndDeleteAll) {
  const QString port = sims.start("memory-300").net();
  const QImage source = picture_reference::Pattern(40, 25);
  const QString in = app.path() + "logo.png";
  ASSERT_TRUE(source.save(in, "PNG"));

  EXPECT_EQ(onPrinter(port, {"bitmaps", "download", in, "--factor", "2.0"}), 0) << err.toStdString();
  const auto bmp = sims[0].stored("bitmaps", "logo.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(picture_reference::CompareWithReference(*bmp, source, 80, 50), QString());
  // The doubled picture has 54 + 240 × 50 = 12054 bytes, which is 11 full packets of 1024 and a
  // rest, so 12. The + 1 rounds up correctly only while the size is not a multiple of 1024.
  EXPECT_EQ(out.trimmed(), QString("logo.bmp: %1 bytes stored in %2 packets").arg(bmp->size()).arg(bmp->size() / 1024 + 1));

  ASSERT_TRUE(source.save(app.path() + "second.png", "PNG"));
  ASSERT_EQ(onPrinter(port, {"bitmaps", "download", app.path() + "second.png"}), 0) << err.toStdString();
  EXPECT_EQ(onPrinter(port, {"bitmaps", "list"}), 0);
  EXPECT_EQ(out, QString("logo.bmp\nsecond.bmp\n"));
  EXPECT_EQ(onPrinter(port, {"bitmaps", "print", "second.bmp"}), 0);
  EXPECT_TRUE(sims[0].loggedLine("do \"print\" \"bitmaps\" \"second.bmp\": printing 3054 bytes"));  // 54 + 40 × 3 × 25

  EXPECT_EQ(onPrinter(port, {"bitmaps", "delete", "--all"}), 2);  // asks for --yes
  // The refused command must have left the pictures in place.
  EXPECT_TRUE(sims[0].stored("bitmaps", "logo.bmp"));
  EXPECT_EQ(onPrinter(port, {"--json", "bitmaps", "delete", "--all", "--yes"}), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("\"deleted\":[\"logo.bmp\",\"second.bmp\"]")) << out.toStdString();
  EXPECT_EQ(onPrinter(port, {"bitmaps", "list"}), 0);
  // An empty list is a success that prints nothing, not an error.
  EXPECT_EQ(out, QString());
}

TEST_F(StorageCommands, APictureTooWideOrTooLargeIsRefusedBeforeTheTransfer) {
  const QString port = sims.start("memory").net();  // 203 dpi: 864 dots
  const QString wide = app.path() + "wide.png";
  // 433 is the smallest width that fails when doubled: 866 dots against 864, where 432 would just
  // fit.
  ASSERT_TRUE(picture_reference::Pattern(433, 2).save(wide, "PNG"));
  EXPECT_EQ(onPrinter(port, {"bitmaps", "download", wide, "--factor", "2"}), 5);
  // 864 / 433 is about 1.995, and the hint is cut to 1.9 because rounding to 2.0 would suggest the
  // factor just refused.
  EXPECT_EQ(err, QString("labelctl: The picture is 866 dots wide; this printer takes at most 864. Choose a smaller factor "
                         "(up to 1.9 fits).\n"));

  labelsim::Profile small;
  ASSERT_TRUE(labelsim::storageProfile("memory", &small));
  small.storage.capacity = 4000;
  const QString tight = sims.start(small).net();
  // Without a factor the 433 dots pass the width check, so it is the space that refuses. Each row
  // of 1299 bytes is padded to 1300, which makes 54 + 2 × 1300 = 2654 bytes, shown as 3 KB.
  EXPECT_EQ(onPrinter(tight, {"bitmaps", "download", wide}), 5);
  EXPECT_EQ(err, "labelctl: The file needs 3 KB; the printer has 0 KB free. Delete stored fonts or pictures first. (" + wide +
                     ")\n");
  // Neither printer may have logged a download, which shows that both refusals came before the
  // transfer.
  for (size_t i = 0; i < sims.size(); ++i)
    for (const QString &line : sims[i].log()) EXPECT_FALSE(line.contains("download")) << line.toStdString();
}

TEST_F(StorageCommands, TemplatesAndTheAutomaticTemplateByTheirStoredNames) {
  const QString port = sims.start("memory").net();
  const QString label = writeFile("label.prn", "^XA^FO10,10^FDHi^FS^XZ\r\n");
  EXPECT_EQ(onPrinter(port, {"templates", "download", label}), 2);  // which command language
  EXPECT_EQ(onPrinter(port, {"templates", "download", label, "--language", "zpl"}), 0) << err.toStdString();
  // The language becomes part of the stored name, so label.prn is kept as label.zpl.prn. An absent
  // file compares unequal here.
  EXPECT_EQ(sims[0].stored("labels", "label.zpl.prn"), QByteArray("^XA^FO10,10^FDHi^FS^XZ\r\n"));
  EXPECT_EQ(onPrinter(port, {"templates", "list"}), 0);
  EXPECT_EQ(out, QString("price.zpl.prn\tprice.prn\nlabel.zpl.prn\tlabel.prn\n"));
  EXPECT_EQ(onPrinter(port, {"templates", "delete", "price.zpl.prn"}), 0);
  EXPECT_TRUE(goneSoon(0, "labels", "price.zpl.prn"));

  EXPECT_EQ(onPrinter(port, {"autoform", "get"}), 0);
  EXPECT_EQ(out, QString("name=auto.zpl.prn\nshown=auto.prn\nswitch=off\n"));
  EXPECT_EQ(onPrinter(port, {"autoform", "switch", "on"}), 0);
  EXPECT_EQ(onPrinter(port, {"--json", "autoform", "get"}), 0);
  EXPECT_TRUE(out.contains("\"switch\":\"on\"")) << out.toStdString();
  // Read while the template still exists, as it is deleted further down. If it were absent the
  // size would be 0 and the log check would fail.
  const qsizetype autoSize = sims[0].stored("autoform", "auto.zpl.prn").value_or(QByteArray()).size();
  EXPECT_EQ(onPrinter(port, {"autoform", "print"}), 0);
  EXPECT_TRUE(sims[0].loggedLine(QString("do \"print\" \"autoform\" \"auto.zpl.prn\": printing %1 bytes").arg(autoSize)));
  EXPECT_EQ(onPrinter(port, {"autoform", "delete"}), 0);
  EXPECT_EQ(onPrinter(port, {"autoform", "print"}), 5);
  EXPECT_EQ(err, QString("labelctl: the printer holds no automatic template\n"));
}

// Ctrl-C during a download: labelctl stops between packets, ends the file on the printer and
// deletes what it stored, says so, and exits with 130; the printer answers the next command.
TEST_F(StorageCommands, AnInterruptLeavesNoPartialTemplateAndThePrinterReady) {
  labelsim::Profile profile;
  ASSERT_TRUE(labelsim::storageProfile("memory", &profile));
  // The delay keeps the transfer going long enough for the interrupter, which looks every 5 ms, to
  // catch it midway.
  profile.storage.ackDelayMs = 20;  // 200 packets: some seconds
  const QString port = sims.start(profile).net();
  const QString label = writeFile("big.prn", QByteArray(200 * 1024, 'x'));

  // An interrupt that came after the download must not end the tests.
  std::signal(SIGINT, SIG_IGN);
  // Lets the interrupter stop early when the command ends first; otherwise join could wait for its
  // full 2000 × 5 ms = 10 s.
  std::atomic<bool> finished{false};
  std::thread interrupter([&] {
    for (int i = 0; i < 2000 && !finished; ++i, QThread::msleep(5)) {
      // Packet 5 of about 200 means that part of the file has arrived and most is still to come.
      // The colon keeps "packet 50:" from matching.
      if (!sims[0].log().filter("packet 5:").isEmpty()) {
        ::kill(::getpid(), SIGINT);
        return;
      }
    }
  });
  const int exit = onPrinter(port, {"--json", "templates", "download", label, "--language", "ZPL"});
  finished = true;
  // Comes before the checks, since leaving the test with a thread not joined would end the whole
  // program.
  interrupter.join();
  // Restored only after the join, because a late SIGINT under the default action would kill the
  // tests.
  std::signal(SIGINT, SIG_DFL);

  EXPECT_EQ(exit, 130) << err.toStdString();
  EXPECT_EQ(err, QString("labelctl: Cancelled — nothing was stored\n"));
  const QJsonObject error = QJsonDocument::fromJson(out.toUtf8()).object().value("error").toObject();
  EXPECT_EQ(error.value("key").toString(), "_Cancel_NothingStored");
  EXPECT_EQ(error.value("exit").toInt(), 130);
  EXPECT_FALSE(sims[0].stored("labels", "big.zpl.prn"));
  // The missing file alone would not show a cleanup; this log line proves that the delete was sent
  // and found the file.
  EXPECT_TRUE(sims[0].loggedLine("do \"delete\" \"labels\" \"big.zpl.prn\": deleted \"big.zpl.prn\""));
  EXPECT_EQ(onPrinter(port, {"templates", "list"}), 0) << err.toStdString();
  EXPECT_EQ(out, QString("price.zpl.prn\tprice.prn\n"));
}

TEST_F(StorageCommands, DeleteAllOfOnePrinterLeavesTheOthers) {
  const QString first = sims.start("memory").net(), second = sims.start("memory").net();
  // The file lists the printers in the order they were started, so --printer 0 is sims[0].
  app.writeFile("files/PrinterList.txt", ("KV-U410|NET|" + first + "\r\nKV-U410|NET|" + second + "\r\n").toUtf8());
  // --all after "bitmaps delete" means every picture, not every printer.
  EXPECT_EQ(run({"--printer", "0", "bitmaps", "delete", "--all", "--yes"}), 0) << err.toStdString();
  EXPECT_TRUE(goneSoon(0, "bitmaps", "logo.bmp"));
  EXPECT_TRUE(sims[1].stored("bitmaps", "logo.bmp"));
  // The first --all selects the printers, the second the pictures. Printer 0 has none left by now,
  // and the run still ends with 0.
  EXPECT_EQ(run({"--all", "bitmaps", "delete", "--all", "--yes"}), 0) << err.toStdString();
  EXPECT_TRUE(goneSoon(1, "bitmaps", "logo.bmp"));
}
