// Every labelctl command that reads a file, given what never ends or never fits: a device that
// never ends, a FIFO nobody writes to and a sparse file of a gigabyte. Each is refused with its
// reason before the file is read (a read of either of the first two would never end, and the
// test would hang) and before the printer is asked to take anything.
#include "link/port_devices.h"
#include "storage_commands.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
struct CtlInputs : ::testing::Test {
  TempAppFolder app;
  PortDeviceFactory devices;
  RecordingClock clock;  // the waits are recorded, not waited
  LivePrinters sims;
  QString out, err;

  int run(const QStringList &args) {
    return RunCtlCapturing(args + QStringList{"--json"}, {app.path(), &devices, &clock, 1033}, &out, &err);
  }
  QString errorKey() const {
    return QJsonDocument::fromJson(out.toUtf8()).object().value("error").toObject().value("key").toString();
  }
};
}  // namespace

TEST_F(CtlInputs, AFileThatNeverEndsOrNeverFitsIsRefusedByEveryCommand) {
  devices.setReadTimeoutMs(300);
  const QStringList a410{"--model", "KV-A410", "--port", sims.start("memory").net()};
  const QStringList u410{"--model", "KV-U410", "--port", sims.start("memory").net()};
  const QStringList m730{"--model", "KV-M730", "--port", sims.start("tspl").net()};
  const QStringList m73Printer{"--model", "KV-M730", "--port", sims.start("m73").net()};

  QTemporaryDir dir;
  const QString fifo = dir.filePath("input.png");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString sparse = dir.filePath("big.png");
  {
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(1LL << 30));
  }
  struct Command {
    QStringList printer;
    QStringList args;            // FILE is put in for "@"
    const char *sparseKey;       // what a gigabyte is refused as
    int sparseExit = 1;
  };
  const Command commands[] = {
      {a410, {"fonts", "download", "@"}, "_Err_StorageFull", 5},  // more than the printer's free storage
      {a410, {"bitmaps", "download", "@"}, "_Err_FileTooLarge"},
      {a410, {"templates", "download", "@", "--language", "ZPL"}, "_Err_StorageFull", 5},
      {u410, {"userfont", "download", "@", "--charset", "GBK"}, "_Err_FileTooLarge"},
      {u410, {"update", "install", "@", "--yes"}, "_Err_FileTooLarge"},
      {{}, {"update", "inspect", "@"}, "_Err_FileTooLarge"},
      {{}, {"image", "convert", "@", dir.filePath("out.bmp")}, "_Err_FileTooLarge"},
      {m730, {"files", "download", "@", "--memory", "flash"}, "_Err_FileTooLarge"},
      {m73Printer, {"params", "restore", "@", "--yes"}, "_Err_FileTooLarge"},
  };
  for (const Command &c : commands) {
    for (const QString &input : {QStringLiteral("/dev/zero"), fifo, sparse}) {
      QStringList args = c.args;
      args.replace(args.indexOf("@"), input);
      SCOPED_TRACE((args.join(' ')).toStdString());
      EXPECT_EQ(run(c.printer + args), input == sparse ? c.sparseExit : 1) << err.toStdString();
      EXPECT_EQ(errorKey(), input == sparse ? QString(c.sparseKey) : QStringLiteral("_Err_FileNotRegular"));
      EXPECT_TRUE(err.contains(input)) << err.toStdString();  // the detail names the file
    }
  }
  // Nothing was stored anywhere, nothing started.
  for (size_t i = 0; i < sims.size(); ++i)
    for (const QString &line : sims[i].log())
      EXPECT_FALSE(line.contains("download", Qt::CaseInsensitive) || line.startsWith("DOWNLOAD")) << line.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("out.bmp")));
}
