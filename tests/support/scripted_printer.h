#pragma once
// A printer played from a script on a loopback TCP port. It shares no code with the program's
// protocol side: requests are cut out of the received bytes by their own framing, the script
// answers each, and every answer goes back one byte per write, as a slow printer sends it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class ScriptedPrinter {
 public:
  struct Answer {
    QByteArray bytes;    // nothing: the printer stays silent
    bool close = false;  // the printer closes the connection after the bytes
  };
  // One request: a variable-protocol line (ESC FS "& V1 " ... CR LF), "ZZZCW " with its 256-byte
  // block, the 3-byte command-set probe, or any other text up to its line feed.
  using Script = std::function<Answer(const QByteArray &request)>;

  explicit ScriptedPrinter(Script script);
  ~ScriptedPrinter();
  QString portString() const;  // "NET,127.0.0.1:PORT"
  // Every byte received, in order. The program may have closed the port before this printer read
  // the last bytes, so this first waits (up to 2 s) until no connection is open or waiting.
  QByteArray received() const;
  int connections() const { return connections_; }

  // A variable-protocol line's keyword and quoted fields: "getval", {"density"}.
  static bool ParseVariableLine(const QByteArray &request, QByteArray *keyword, QList<QByteArray> *fields);

 private:
  void serve();
  void serveConnection(int fd);

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<bool> serving_{false};  // a connection is accepted and not yet at its end
  mutable std::mutex mutex_;
  QByteArray received_;
  std::thread thread_;
};
