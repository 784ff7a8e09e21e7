// The TSPL memories of the virtual printer (profile "tspl-memory") through the template manager,
// its download window and labelctl's `files` commands, over real TCP. What the printer stored is
// compared with the files byte for byte.
#include "link/port_devices.h"
#include "windows/storage/template_manager_window.h"
#include "windows/storage/tspl_download_window.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "support/modal.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A data file of 2500 bytes holding every byte value, and a program: each file holds its own
// DOWNLOAD command after the memory's prefix.
QByteArray logoData() {
  QByteArray b(2500, '\0');
  for (int i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 13 + 5) % 256);
  return b;
}
const QByteArray kProgram = "SIZE 60 mm,40 mm\r\nCLS\r\nTEXT 20,20,\"3\",0,1,1,\"B\"\r\nPRINT 1\r\n";

struct TsplMemoryEndToEnd : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  std::unique_ptr<LivePrinter> sim;
  QTemporaryDir dir;
  QString logoFile, programFile;

  void SetUp() override {
    sim = std::make_unique<LivePrinter>("tspl-memory");
    sim->serveEventsWhileWaiting();
    ASSERT_TRUE(sim->start());
    logoFile = write("logo2.pcx", "\"LOGO2.PCX\"," + QByteArray::number(logoData().size()) + "," + logoData());
    programFile = write("b.bas", "\"B.BAS\"\r\n" + kProgram + "EOP\r\n");
  }
  QString port() const { return sim->net(); }
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The printer handles what arrives on its own thread, and labelctl may have gone before it
  // did: wait for its log line (one that starts so).
  bool logged(const QString &start) { return sim->loggedStartingWith(start, 3000); }
};

}  // namespace

TEST_F(TsplMemoryEndToEnd, TheManagerDownloadsListsRunsAndDeletes) {
  AppContext &ctx = *t.ctx;
  ctx.Start({"prog", "-EN"}, 1033);
  ctx.current = {"KV-M730", "NB10", port(), CommandSet::Tspl};
  ASSERT_EQ(MakePrinterObject(ctx), 0);
  TemplateManagerWindow w(ctx);
  w.show();
  auto click = [&](const char *name) { w.findChild<QPushButton *>(name)->click(); };
  auto select = [&](const QString &name) {
    const auto found = w.findChild<QListWidget *>("lstImagesList")->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    found.first()->setSelected(true);
  };

  // FLASH holds "MY LABEL.BAS": listed whole, with the names after it.
  EXPECT_EQ(w.names(), QStringList({"A.BAS", "MY LABEL.BAS", "LOGO.PCX"}));
  const qint64 flashUsed = sim->stored("flash", "A.BAS")->size() + sim->stored("flash", "MY LABEL.BAS")->size() + 1500;
  EXPECT_EQ(w.findChild<QLabel *>("lblSpaceInfo")->text(),
            QString("Space: %1 KB / 4096 KB").arg((4 * 1024 * 1024 - flashUsed) / 1024));

  w.findChild<QComboBox *>("cmbTempletSavePosition")->setCurrentIndex(1);  // DRAM
  EXPECT_EQ(w.names(), QStringList({"TEMP.BAS"}));

  ModalAnswer answer([&](QDialog *dialog) {
    auto *download = qobject_cast<TsplDownloadWindow *>(dialog);
    ASSERT_NE(download, nullptr);
    t.files.answers = {logoFile, programFile};
    download->btnAddClick();
    download->btnAddClick();
    download->btnDownloadClick();
  });
  click("btnDownload");
  EXPECT_EQ(answer.opened(), QString("TsplDownloadWindow"));
  EXPECT_EQ(t.messages.texts(), QStringList({"Download finished."}));
  EXPECT_EQ(w.names(), QStringList({"TEMP.BAS", "LOGO2.PCX", "B.BAS"}));
  EXPECT_EQ(sim->stored("dram", "LOGO2.PCX"), logoData());
  EXPECT_EQ(sim->stored("dram", "B.BAS"), kProgram);

  select("B.BAS");
  click("btnPrint");
  EXPECT_TRUE(logged(QString("RUN \"B.BAS\": running the file in DRAM (%1 bytes)").arg(kProgram.size())))
      << sim->log().join('\n').toStdString();

  t.messages.confirmAnswers = {true};
  select("LOGO2.PCX");
  click("btnDelCurrent");
  EXPECT_EQ(w.names(), QStringList({"TEMP.BAS", "B.BAS"}));
  EXPECT_EQ(sim->stored("dram", "LOGO2.PCX"), std::nullopt);

  t.messages.confirmAnswers = {true};
  click("btnDelAll");
  EXPECT_TRUE(w.names().isEmpty());
  EXPECT_TRUE(sim->storedNames("flash").isEmpty());
  EXPECT_TRUE(sim->storedNames("dram").isEmpty());
  EXPECT_EQ(t.messages.texts(), QStringList({"Download finished.", "Delete LOGO2.PCX from the printer?",
                                             "Delete every file stored in FLASH and in DRAM?"}));
  w.reject();
}

namespace {
struct TsplMemoryCtl : TsplMemoryEndToEnd {
  QString out, err;
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  QStringList printer() const { return {"--model", "KV-M730", "--port", port()}; }
  int files(const QStringList &args) { return run(printer() + QStringList{"files"} + args); }
};
}  // namespace

TEST_F(TsplMemoryCtl, FilesCommandsDownloadListRunAndDelete) {
  ASSERT_EQ(files({"list", "--memory", "flash"}), 0) << err.toStdString();
  EXPECT_EQ(out, QString("A.BAS\nMY LABEL.BAS\nLOGO.PCX\n"));

  ASSERT_EQ(files({"space", "--json"}), 0) << err.toStdString();
  const QJsonObject space = JsonResult(out);
  EXPECT_EQ(space.value("flash").toObject().value("size").toInt(), 4 * 1024 * 1024);
  EXPECT_EQ(space.value("dram").toObject().value("size").toInt(), 1024 * 1024);
  EXPECT_EQ(space.value("dram").toObject().value("free").toInt(), 1024 * 1024 - 14);  // TEMP.BAS

  ASSERT_EQ(files({"download", logoFile, programFile, "--memory", "flash"}), 0) << err.toStdString();
  ASSERT_TRUE(logged("DOWNLOAD F,\"B.BAS\": program"));
  EXPECT_EQ(sim->stored("flash", "LOGO2.PCX"), logoData());
  EXPECT_EQ(sim->stored("flash", "B.BAS"), kProgram);
  ASSERT_EQ(files({"list", "--memory", "flash", "--json"}), 0);
  QStringList listed;
  for (const QJsonValue &item : JsonResult(out).value("items").toArray()) listed << item.toObject().value("name").toString();
  EXPECT_EQ(listed, QStringList({"A.BAS", "MY LABEL.BAS", "LOGO.PCX", "LOGO2.PCX", "B.BAS"}));
  EXPECT_EQ(sim->storedNames("flash"), QStringList({"A.BAS", "MY LABEL.BAS", "LOGO.PCX", "LOGO2.PCX", "B.BAS"}));

  ASSERT_EQ(files({"run", "MY LABEL.BAS"}), 0) << err.toStdString();
  EXPECT_TRUE(logged(QString("RUN \"MY LABEL.BAS\": running the file in FLASH")));
  ASSERT_EQ(files({"run", "B.BAS"}), 0) << err.toStdString();
  EXPECT_TRUE(logged(QString("RUN \"B.BAS\": running the file in FLASH (%1 bytes)").arg(kProgram.size())));

  ASSERT_EQ(files({"delete", "MY LABEL.BAS", "--memory", "flash"}), 0) << err.toStdString();
  ASSERT_TRUE(logged("KILL F,\"MY LABEL.BAS\": deleted from FLASH"));
  ASSERT_EQ(files({"list", "--memory", "flash"}), 0);
  EXPECT_EQ(out, QString("A.BAS\nLOGO.PCX\nLOGO2.PCX\nB.BAS\n"));

  EXPECT_EQ(files({"delete", "--all", "--memory", "dram"}), 2);  // needs --yes
  EXPECT_EQ(sim->storedNames("dram"), QStringList({"TEMP.BAS"}));
  ASSERT_EQ(files({"delete", "--all", "--memory", "dram", "--yes"}), 0) << err.toStdString();
  ASSERT_TRUE(logged("KILL \"*\": 1 files deleted from DRAM"));
  EXPECT_TRUE(sim->storedNames("dram").isEmpty());
  EXPECT_EQ(sim->storedNames("flash").size(), 4);
  ASSERT_EQ(files({"delete", "--all", "--yes"}), 0) << err.toStdString();
  EXPECT_TRUE(logged("KILL \"*\": 0 files deleted from DRAM"));
  ASSERT_TRUE(logged("KILL F,\"*\": 4 files deleted from FLASH"));
  EXPECT_TRUE(sim->storedNames("flash").isEmpty());
  ASSERT_EQ(files({"list", "--memory", "dram"}), 0);
  EXPECT_EQ(out, QString());  // an empty memory answers its end byte alone: no names
}

TEST_F(TsplMemoryCtl, DeleteAllNamesOnePrintersFilesNotEveryPrinter) {
  LivePrinter other("tspl-memory");
  ASSERT_TRUE(other.start());
  app.writeFile("files/PrinterList.txt", QString("KV-M730|NET|%1\r\nKV-M730|NET|%2\r\n").arg(port(), other.net()).toUtf8());
  ASSERT_EQ(run({"--printer", "0", "files", "delete", "--all", "--yes"}), 0) << err.toStdString();
  ASSERT_TRUE(logged("KILL F,\"*\": 3 files deleted from FLASH"));
  EXPECT_TRUE(sim->storedNames("flash").isEmpty());
  EXPECT_EQ(other.storedNames("flash"), QStringList({"A.BAS", "MY LABEL.BAS", "LOGO.PCX"}));
}

TEST_F(TsplMemoryCtl, RefusalsComeBeforeAnythingIsSent) {
  struct Case {
    QStringList args;
    int exit;
  };
  const Case cases[] = {
      {{"list"}, 2},                                   // no memory
      {{"list", "--memory", "rom"}, 2},                // no such memory
      {{"delete", "A.BAS"}, 2},                        // no memory
      {{"delete", "A.BAS", "--all", "--yes"}, 2},      // a name or all, not both
      {{"run", "A\"B.BAS"}, 2},                        // would break the quoted line
      {{"download", "--memory", "flash"}, 2},          // no files
      {{"format"}, 2},                                 // no such subcommand
  };
  sim->clearLog();
  for (const Case &c : cases) EXPECT_EQ(files(c.args), c.exit) << c.args.join(' ').toStdString();
  EXPECT_TRUE(sim->log().isEmpty()) << sim->log().join('\n').toStdString();

  // A file that cannot be read is a local failure, found before any file goes out.
  EXPECT_EQ(files({"download", programFile, dir.filePath("missing.bas"), "--memory", "dram"}), 1);
  EXPECT_TRUE(err.contains("The file does not exist (2/2 " + dir.filePath("missing.bas"))) << err.toStdString();
  EXPECT_FALSE(sim->stored("dram", "B.BAS"));

  // Each file downloaded is confirmed by the memory's listing, a name with a space included.
  const QString spaced = write("my form.bas", "\"MY FORM.BAS\"\r\n" + kProgram + "EOP\r\n");
  EXPECT_EQ(files({"download", programFile, spaced, "--memory", "dram"}), 0) << err.toStdString();
  EXPECT_EQ(sim->stored("dram", "MY FORM.BAS"), kProgram);

  // The memories belong to TSPL printers: one found speaking ESC is refused.
  LivePrinter escPrinter("esc");
  ASSERT_TRUE(escPrinter.start());
  EXPECT_EQ(run({"--model", "KV-B200", "--port", escPrinter.net(), "files", "space"}), 5);
}
