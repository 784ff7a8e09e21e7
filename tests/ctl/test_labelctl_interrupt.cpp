// Ctrl-C and SIGTERM to a labelctl process while it waits on a slow virtual printer: every
// command that talks to a printer stops, says so in its JSON, and ends with 130 rather than
// dying by the signal.
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Case {
  const char *what;
  const char *profile;
  const char *model;
  QStringList args;
  int signal;
  QString key;          // error.key of the envelope
  QString neverLogged;  // what the printer must not have been sent
};

}  // namespace

TEST(CtlInterrupt, ASignalStopsTheCommandCleanlyWithStatus130) {
  const QString labelctl = QCoreApplication::applicationDirPath() + "/labelctl";
  ASSERT_TRUE(QFile::exists(labelctl)) << labelctl.toStdString();
  TempAppFolder app;
  app.writeFile("font.bin", QByteArray(3000, 'f'));
  QTemporaryDir home;
  const QList<Case> cases = {
      {"params set", "zqa", "KV-A410", {"params", "set", "Density=7"}, SIGINT, "interrupted", "setval"},
      {"getvar", "zqa", "KV-A410", {"getvar", "density"}, SIGTERM, "interrupted", {}},
      {"send", "m73", "KV-M730", {"send", "--text", "ZZZGETSN\r\n", "--read", "4"}, SIGINT, "interrupted", {}},
      {"fonts download", "memory", "KV-U410", {"fonts", "download", app.path() + "font.bin", "--id", "V05"}, SIGINT,
       "_Cancel_NothingStored", "download"},
      {"userfont download", "memory", "KV-U410", {"userfont", "download", app.path() + "font.bin", "--charset", "GBK"},
       SIGTERM, "interrupted", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    labelsim::Faults slow;
    slow.delayMs = 3000;  // every answer: far longer than the test waits
    LivePrinter sim(c.profile, slow);
    ASSERT_TRUE(sim.start());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("XDG_CACHE_HOME", home.path());
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(labelctl, QStringList{"--files", app.files(), "--json", "--model", c.model, "--port",
                                  sim.net()} + c.args);
    ASSERT_TRUE(p.waitForStarted());
    // Signalled once the printer has been asked something: the command is waiting on it.
    while (sim.log().isEmpty() && timer.elapsed() < 5000) QThread::msleep(5);
    ASSERT_FALSE(sim.log().isEmpty());
    ::kill(static_cast<pid_t>(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 2900);  // ended by the signal, not by the answer
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString() << out.toStdString();
    const QJsonObject envelope = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_FALSE(envelope.value("ok").toBool(true)) << out.toStdString();
    EXPECT_EQ(envelope.value("error").toObject().value("key").toString(), c.key) << out.toStdString();
    EXPECT_EQ(envelope.value("error").toObject().value("exit").toInt(), 130) << out.toStdString();
    EXPECT_TRUE(err.contains("labelctl: interrupted")) << err.toStdString();
    if (!c.neverLogged.isEmpty()) {
      for (const QString &line : sim.log()) EXPECT_FALSE(line.contains(c.neverLogged)) << line.toStdString();
    }
  }
}
