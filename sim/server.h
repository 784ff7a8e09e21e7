#pragma once
// Serves a Printer on a loopback TCP port and, when asked, a pseudo-terminal, on its own
// thread. Usable in-process by tests: start(0) returns the bound port.
#include "printer.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace labelsim {

// Ways to misbehave, for testing the program's patience.
struct Faults {
  int splitBytes = 0;        // send replies in pieces of this many bytes (0: whole)
  int splitGapMs = 20;       // pause between pieces
  int delayMs = 0;           // pause before a reply starts
  bool noReply = false;      // understand commands but never answer
  int closeAfterBytes = -1;  // close a TCP connection once it has sent this many bytes
  int baud = 0;              // pace what the pseudo-terminal sends at this rate, 10 bits a character (0: unpaced)
  // Stray bytes: once the printer has received its `strayAfter`-th request (counting from 1),
  // it sends `stray` at once; that request's own reply follows `strayGapMs` later.
  QByteArray stray;
  int strayAfter = 1;
  int strayGapMs = 200;
  // A reply cut before its end: its last `cutBytes` bytes are never sent, and a TCP connection
  // is closed right after the rest (a printer that fails in the middle of a reply).
  int cutBytes = 0;
};

class Server {
 public:
  explicit Server(Profile profile = {}, Faults faults = {});
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  // Listens on address:port (0 picks a free one); with `pty` also serves a pseudo-terminal.
  // The address must be a loopback address (127.0.0.0/8): the virtual printer never serves a
  // network. Returns the bound port, or -1 (see error()).
  int start(int port = 9100, bool pty = false, const QString &address = QStringLiteral("127.0.0.1"));
  void stop();
  int port() const { return port_; }
  QString ptyPath() const { return ptyPath_; }
  QString error() const { return error_; }

  // Every log line so far (also printed to stdout when echo is on).
  QStringList log() const;
  void clearLog();
  void setEcho(bool echo) { echo_ = echo; }
  // Runs f on the printer while the server thread is kept out (to add handlers or change state).
  void withPrinter(const std::function<void(Printer &)> &f);

 private:
  struct Endpoint;
  void run();
  void addLog(const QStringList &lines);

  Printer printer_;
  Faults faults_;
  int listenFd_ = -1;
  int ptyMaster_ = -1;
  int ptySlaveKeep_ = -1;  // keeps the terminal alive while no client has it open
  int wakePipe_[2] = {-1, -1};
  int port_ = -1;
  QString ptyPath_;
  QString error_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> echo_{false};
  int requests_ = 0;  // requests answered so far (server thread only)
  mutable std::mutex mutex_;  // guards printer_ and log_
  QStringList log_;
};

}  // namespace labelsim
