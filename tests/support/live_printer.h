#pragma once
// A virtual printer served in-process on a loopback address, the way the tests talk to it: started
// from a built-in profile (or a profile the test changed), optionally with faults, a serial and
// another address of 127.0.0.0/8; its port string; and what it stored, holds and logged.
#include "server.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// "NET,HOST:PORT": how the program is given a printer on that loopback address and port.
QString LoopbackNet(int port, const QString &host = QStringLiteral("127.0.0.1"));

class LivePrinter {
 public:
  // The built-in profile of that name, with `serial` as its serial number when one is given. An
  // unknown name fails the test and gives the default profile.
  static labelsim::Profile ProfileOf(const QString &name, const QByteArray &serial = {});

  explicit LivePrinter(const labelsim::Profile &profile, const labelsim::Faults &faults = {});
  explicit LivePrinter(const char *profileName, const labelsim::Faults &faults = {});
  LivePrinter(const LivePrinter &) = delete;
  LivePrinter &operator=(const LivePrinter &) = delete;

  // Listens on host:port (0: a free port), with `pty` also on a pseudo-terminal. A printer that
  // cannot start fails the test; tryStart leaves that to the caller (error() says why).
  bool start(int port = 0, const QString &host = QStringLiteral("127.0.0.1"), bool pty = false);
  bool tryStart(int port = 0, const QString &host = QStringLiteral("127.0.0.1"), bool pty = false);
  void stop() { server_.stop(); }

  int port() const { return server_.port(); }
  QString host() const { return host_; }
  QString error() const { return server_.error(); }
  QString ptyPath() const { return server_.ptyPath(); }
  // "NET,HOST:PORT", as the program is given the printer.
  QString net() const;

  void withPrinter(const std::function<void(labelsim::Printer &)> &f) { server_.withPrinter(f); }

  // What the printer holds now.
  std::optional<QByteArray> stored(const QString &kind, const QString &name);
  QStringList storedNames(const QString &kind);
  QByteArray paramBlock();
  QMap<QString, QString> variables();

  // What it logged: every line so far, and waits (2 s unless told) for a line that matches. The
  // waits sleep, or with serveEventsWhileWaiting() let the test's windows and timers run.
  QStringList log() const { return server_.log(); }
  void clearLog() { server_.clearLog(); }
  bool waitForLog(const std::function<bool(const QString &)> &match, int timeoutMs = 2000) const;
  bool loggedLine(const QString &line, int timeoutMs = 2000) const;  // a line exactly so
  bool loggedStartingWith(const QString &prefix, int timeoutMs = 2000) const;
  bool loggedContaining(const QString &text, int timeoutMs = 2000) const;
  void serveEventsWhileWaiting() { serveEvents_ = true; }

 private:
  labelsim::Server server_;
  QString host_ = QStringLiteral("127.0.0.1");
  bool serveEvents_ = false;
};

// Several printers a test starts one after another on 127.0.0.1, in the order started.
class LivePrinters {
 public:
  // Starts a printer; one that cannot start fails the test. Its net() is its port string.
  LivePrinter &start(const char *profileName, const labelsim::Faults &faults = {});
  LivePrinter &start(const labelsim::Profile &profile, const labelsim::Faults &faults = {});

  LivePrinter &operator[](size_t index) { return *printers_.at(index); }
  LivePrinter &back() { return *printers_.back(); }
  size_t size() const { return printers_.size(); }

 private:
  std::vector<std::unique_ptr<LivePrinter>> printers_;
};
