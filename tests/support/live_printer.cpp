/*
 * Wraps a virtual printer server so that tests can start it, address it and look into it. A
 * profile goes into the server at construction, start() opens the port, and net() then builds the
 * port string from the server's port and the remembered host. State is copied out through
 * withPrinter, while the logged... checks all poll the server's log through waitForLog.
 */
#include "support/live_printer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

labelsim::Profile LivePrinter::ProfileOf(const QString &name, const QByteArray &serial) {
  labelsim::Profile profile;
  if (!labelsim::builtinProfile(name, &profile)) {
    ADD_FAILURE() << "no built-in printer profile " << name.toStdString();
    // ADD_FAILURE marks the test failed but does not return, so the profile is reset to give the
    // caller a defined value.
    profile = {};
  }
  if (!serial.isEmpty()) labelsim::setSerial(&profile, serial);
  return profile;
}

LivePrinter::LivePrinter(const labelsim::Profile &profile, const labelsim::Faults &faults) : server_(profile, faults) {}

LivePrinter::LivePrinter(const char *profileName, const labelsim::Faults &faults)
    : server_(ProfileOf(profileName), faults) {}

bool LivePrinter::tryStart(int port, const QString &host, bool pty) {
  // Kept even when the start fails, because net() and host() read it.
  host_ = host;
  return server_.start(port, pty, host) > 0;
}

bool LivePrinter::start(int port, const QString &host, bool pty) {
  const bool started = tryStart(port, host, pty);
  EXPECT_TRUE(started) << "the virtual printer did not start on " << host.toStdString() << ": "
                       << server_.error().toStdString();
  return started;
}

QString LoopbackNet(int port, const QString &host) { return QString("NET,%1:%2").arg(host).arg(port); }

QString LivePrinter::net() const { return LoopbackNet(server_.port(), host_); }

std::optional<QByteArray> LivePrinter::stored(const QString &kind, const QString &name) {
  std::optional<QByteArray> bytes;
  // The value is copied inside the callback, so the caller holds no reference into the printer's
  // state.
  server_.withPrinter([&](labelsim::Printer &p) { bytes = p.stored(kind, name); });
  return bytes;
}

QStringList LivePrinter::storedNames(const QString &kind) {
  QStringList names;
  server_.withPrinter([&](labelsim::Printer &p) { names = p.profile().storage.names(kind); });
  return names;
}

QByteArray LivePrinter::paramBlock() {
  QByteArray block;
  server_.withPrinter([&](labelsim::Printer &p) { block = p.profile().paramBlock; });
  return block;
}

QMap<QString, QString> LivePrinter::variables() {
  QMap<QString, QString> values;
  server_.withPrinter([&](labelsim::Printer &p) { values = p.profile().variables; });
  return values;
}

bool LivePrinter::waitForLog(const std::function<bool(const QString &)> &match, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  // The log is read at least once, even with a timeout of 0. Each pass starts from the first line,
  // so a line logged before the call matches too; call clearLog() first to wait for a new one.
  do {
    for (const QString &line : server_.log())
      if (match(line)) return true;
    if (serveEvents_)
      QTest::qWait(10);
    else
      QThread::msleep(10);
  } while (timer.elapsed() < timeoutMs);
  return false;
}

bool LivePrinter::loggedLine(const QString &line, int timeoutMs) const {
  return waitForLog([&](const QString &l) { return l == line; }, timeoutMs);
}

bool LivePrinter::loggedStartingWith(const QString &prefix, int timeoutMs) const {
  return waitForLog([&](const QString &l) { return l.startsWith(prefix); }, timeoutMs);
}

bool LivePrinter::loggedContaining(const QString &text, int timeoutMs) const {
  return waitForLog([&](const QString &l) { return l.contains(text); }, timeoutMs);
}

LivePrinter &LivePrinters::start(const char *profileName, const labelsim::Faults &faults) {
  return start(LivePrinter::ProfileOf(profileName), faults);
}

LivePrinter &LivePrinters::start(const labelsim::Profile &profile, const labelsim::Faults &faults) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  printers_.push_back(std::make_unique<LivePrinter>(profile, faults));
  // A printer that fails to start stays in the list, so later indexes still follow the order of
  // the calls.
  printers_.back()->start();
  return *printers_.back();
}
