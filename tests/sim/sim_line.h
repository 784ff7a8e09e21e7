#pragma once
// A raw TCP line to an in-process virtual printer, and the printer-side view the storage tests
// need. The tests write every byte themselves: nothing here comes from the program's code.
#include "support/live_printer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class SimLine {
 public:
  explicit SimLine(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  }
  ~SimLine() { ::close(fd_); }
  SimLine(const SimLine &) = delete;
  SimLine &operator=(const SimLine &) = delete;

  bool connected() const { return connected_; }
  void send(const QByteArray &bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
      if (n <= 0) return;
      at += n;
    }
  }
  // Up to `count` bytes, or what came before the deadline.
  QByteArray read(int count, int timeoutMs = 2000) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count) {
      const int left = timeoutMs - static_cast<int>(timer.elapsed());
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - out.size())), 0);
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }
  // Bytes up to and including `end`.
  QByteArray readUntil(char end, int timeoutMs = 2000) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.endsWith(end) && timer.elapsed() < timeoutMs) {
      const QByteArray b = read(1, timeoutMs - static_cast<int>(timer.elapsed()));
      if (b.isEmpty()) break;
      out += b;
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A variable line: prefix, the text, CR LF.
inline QByteArray variableLine(const QByteArray &text) { return QByteArray("\x1B\x1C& V1 ", 7) + text + "\r\n"; }

class SimStorageTest : public ::testing::Test {
 protected:
  void start(const labelsim::Profile &profile) {
    sim = std::make_unique<LivePrinter>(profile);
    ASSERT_TRUE(sim->start());
    line = std::make_unique<SimLine>(sim->port());
    ASSERT_TRUE(line->connected());
  }
  void start(const char *profileName) { start(LivePrinter::ProfileOf(profileName)); }
  // A new connection, as the program opens the port again.
  void reconnect() {
    line = std::make_unique<SimLine>(sim->port());
    ASSERT_TRUE(line->connected());
  }
  // The value of a variable, without its NUL.
  QByteArray getval(const QByteArray &name) {
    line->send(variableLine("getval \"" + name + "\""));
    QByteArray reply = line->readUntil('\0');
    if (reply.endsWith('\0')) reply.chop(1);
    return reply;
  }

  std::unique_ptr<LivePrinter> sim;
  std::unique_ptr<SimLine> line;
};
