/*
 * Runs a virtual printer behind a poll loop on one background thread, serving TCP clients and, if
 * asked, a pseudo-terminal. start opens the descriptors and launches run; stop wakes that thread,
 * joins it and closes them. Inside run, received bytes collect in an Endpoint and go through the
 * printer under mutex_, and the reply is queued as pieces with due times that later passes write
 * out. The configured faults act at both ends of that path: on how many bytes are accepted, and on
 * how the reply is cut, split, delayed or dropped.
 */
#include "server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace labelsim {

namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr int kIdleFlushMs = 300;  // a partial command this old is logged as unknown bytes
constexpr long long kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
}  // namespace

// One line to the printer: a TCP client or the terminal. It does not close fd itself, so it can
// move about in the client list; run closes the clients' descriptors, stop the terminal's.
struct Server::Endpoint {
  int fd = -1;
  bool pty = false;
  QByteArray input;
  qint64 receivedBytes = 0;
  SteadyClock::time_point lastInput;
  struct Piece {
    SteadyClock::time_point due;
    QByteArray bytes;
  };
  // Sent strictly from the front: a piece that is not due yet holds back those behind it, so
  // replies keep their order.
  std::deque<Piece> out;
  SteadyClock::time_point lineFreeAt;  // paced line: when the next character may start
  bool closeWhenSent = false;          // a cut reply: the connection goes once it is out
};

Server::Server(Profile profile, Faults faults) : printer_(std::move(profile)), faults_(faults) {}

Server::~Server() { stop(); }

// Called while running, it changes nothing and returns the port in use. A failed start leaves no
// descriptor open.
int Server::start(int port, bool pty, const QString &address) {
  if (running_) return port_;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1 ||
      (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
    error_ = QString("%1 is not a loopback address (127.0.0.0/8)").arg(address);
    return -1;
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t len = sizeof addr;
  // getsockname overwrites addr with the bound address, which is how port 0 becomes the real
  // number read below.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 8) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    error_ = QString("cannot listen on %1:%2: %3").arg(address).arg(port).arg(std::strerror(errno));
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return -1;
  }
  setNonBlocking(listenFd_);
  port_ = ntohs(addr.sin_port);
  if (pty) {
    ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptyMaster_ < 0 || ::grantpt(ptyMaster_) != 0 || ::unlockpt(ptyMaster_) != 0) {
      error_ = QString("cannot create a pseudo-terminal: %1").arg(std::strerror(errno));
      // running_ is still false and there is no thread, so this only closes what has been opened
      // so far.
      stop();
      return -1;
    }
    ptyPath_ = QString::fromLocal8Bit(::ptsname(ptyMaster_));
    ptySlaveKeep_ = ::open(::ptsname(ptyMaster_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A printer line carries bytes, not text: no echo, no CR/LF translation.
    termios tio{};
    if (ptySlaveKeep_ >= 0 && ::tcgetattr(ptySlaveKeep_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(ptySlaveKeep_, TCSANOW, &tio);
    }
    // flushOut uses plain write here, which has no per-call flag like MSG_DONTWAIT; a blocking
    // terminal that nobody reads would stall every line.
    setNonBlocking(ptyMaster_);
  }
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = "cannot create the wake-up pipe";
    stop();
    return -1;
  }
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return port_;
}

// May be called repeatedly. Not for a printer action: that runs on the server thread, which would
// be joining itself.
void Server::stop() {
  if (running_) {
    running_ = false;
    const char b = 'x';
    [[maybe_unused]] auto n = ::write(wakePipe_[1], &b, 1);
  }
  // Join before closing: the thread uses these descriptors until it ends.
  if (thread_.joinable()) thread_.join();
  for (int *fd : {&listenFd_, &ptyMaster_, &ptySlaveKeep_, &wakePipe_[0], &wakePipe_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

QStringList Server::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void Server::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// mutex_ is not recursive, so f must not call log, clearLog or withPrinter.
void Server::withPrinter(const std::function<void(Printer &)> &f) {
  std::lock_guard<std::mutex> lock(mutex_);
  f(printer_);
}

void Server::addLog(const QStringList &lines) {
  // Called with mutex_ held.
  log_ += lines;
  if (echo_) {
    for (const QString &l : lines) std::printf("%s\n", l.toLocal8Bit().constData());
    std::fflush(stdout);
  }
}

void Server::run() {
  std::vector<Endpoint> clients;
  Endpoint ptyEnd;
  ptyEnd.fd = ptyMaster_;
  ptyEnd.pty = true;

  // Gives an endpoint's input to the printer and queues what comes back. Sending is left to
  // flushOut, so a delayed reply holds up no other endpoint.
  auto feed = [&](Endpoint &e, bool flush) {
    Output out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      out = printer_.feed(e.input, flush);
      addLog(out.log);
    }
    // A request here is a feed that logged something: two commands arriving in one read count
    // once. The counter moves only while stray bytes are configured.
    if (!out.log.isEmpty() && !faults_.stray.isEmpty() && ++requests_ == faults_.strayAfter) {
      e.out.push_back({SteadyClock::now(), faults_.stray});
      out.delayMs += faults_.strayGapMs;
      std::lock_guard<std::mutex> lock(mutex_);
      addLog({QString("sent %1 stray bytes (fault)").arg(faults_.stray.size())});
    }
    if (out.reply.isEmpty() || faults_.noReply) return;
    if (faults_.cutBytes > 0) {
      // With cutBytes 3 a 10-byte reply keeps 7. With cutBytes 12 nothing is left, and a TCP
      // connection closes without this answer.
      out.reply.chop(std::min<qsizetype>(faults_.cutBytes, out.reply.size()));
      e.closeWhenSent = !e.pty;
      if (out.reply.isEmpty()) return;
    }
    auto due = SteadyClock::now() + std::chrono::milliseconds(faults_.delayMs + out.delayMs);
    if (faults_.splitBytes <= 0) {
      e.out.push_back({due, out.reply});
      return;
    }
    // A 10-byte reply with splitBytes 4 and splitGapMs 20 becomes 4, 4 and 2 bytes, due 0, 20 and
    // 40 ms after the start.
    for (qsizetype at = 0; at < out.reply.size(); at += faults_.splitBytes) {
      e.out.push_back({due, out.reply.mid(at, faults_.splitBytes)});
      due += std::chrono::milliseconds(faults_.splitGapMs);
    }
  };
  // A paced terminal sends like a serial line at faults_.baud: one character per character time.
  const std::chrono::nanoseconds charTime(faults_.baud > 0 ? kBitsPerCharacter * 1'000'000'000LL / faults_.baud : 0);
  // At 9600 baud charTime is 10,000,000,000 / 9600 = 1,041,666 ns. Unpaced it is 0, so test this
  // before dividing by it.
  auto paced = [&](const Endpoint &e) { return e.pty && faults_.baud > 0; };
  // When the next bytes of an endpoint may go out (on a paced line: once a character is through).
  auto nextSend = [&](const Endpoint &e) {
    const SteadyClock::time_point due = e.out.front().due;
    return paced(e) ? std::max(due, e.lineFreeAt) + charTime : due;
  };
  // Writes what is due; false means the connection failed. A full buffer is no failure: the rest
  // stays queued for a later pass.
  auto flushOut = [&](Endpoint &e) {
    while (!e.out.empty()) {
      const auto now = SteadyClock::now();
      Endpoint::Piece &piece = e.out.front();
      if (piece.due > now) return true;
      qsizetype n = piece.bytes.size();
      if (paced(e)) {
        if (e.lineFreeAt < piece.due) e.lineFreeAt = piece.due;  // the line was idle: this piece starts it
        // A character arrives once all its bits have gone; every one that has (more than one
        // after a late wake-up).
        n = std::min<qsizetype>(n, now < e.lineFreeAt ? 0 : (now - e.lineFreeAt) / charTime);
        if (n == 0) return true;
      }
      const char *b = piece.bytes.constData();
      const ssize_t m = e.pty ? ::write(e.fd, b, static_cast<size_t>(n))
                              : ::send(e.fd, b, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (m < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      if (m == 0) return true;
      // Advance by what was sent, not to the present, so fractions carry over: 2.5 character times
      // after lineFreeAt, 2 characters go out and the half counts towards the next.
      if (paced(e)) e.lineFreeAt += m * charTime;
      piece.bytes.remove(0, m);
      if (piece.bytes.isEmpty()) e.out.pop_front();
      else if (!paced(e)) return true;  // the peer takes no more for now
    }
    return true;
  };

  while (running_) {
    // Results are read back by position: wake pipe, listener, the terminal if there is one, then
    // the clients in list order.
    std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    if (ptyMaster_ >= 0) fds.push_back({ptyMaster_, POLLIN, 0});
    for (const Endpoint &c : clients) fds.push_back({c.fd, POLLIN, 0});
    // Wake for the next due reply piece or an idle partial command.
    int timeout = 100;
    const auto now = SteadyClock::now();
    auto consider = [&](const Endpoint &e) {
      if (!e.out.empty()) {
        // Rounded up, since rounding down would give 0 in the last fraction of a millisecond and
        // make poll spin until the piece is due.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(nextSend(e) - now).count();
        timeout = std::min<int>(timeout, static_cast<int>(std::max<long long>(ms, 0)));
      }
    };
    consider(ptyEnd);
    for (const Endpoint &c : clients) consider(c);
    ::poll(fds.data(), fds.size(), timeout);
    if (!running_) break;

    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        // Pieces go out when they are due, not when the previous one is acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Endpoint e;
        e.fd = fd;
        clients.push_back(std::move(e));
      }
    }
    size_t next = 2;
    char buf[4096];
    if (ptyMaster_ >= 0) {
      if (fds[next].revents & POLLIN) {
        const ssize_t n = ::read(ptyMaster_, buf, sizeof buf);
        if (n > 0) {
          ptyEnd.input.append(buf, n);
          ptyEnd.lastInput = SteadyClock::now();
          feed(ptyEnd, false);
        }
      }
      ++next;
    }
    std::vector<int> closed;
    const size_t known = fds.size() - next;  // clients accepted above are not in fds yet
    for (size_t i = 0; i < known; ++i) {
      Endpoint &c = clients[i];
      if (!(fds[next + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) {
        // Only noted here: erasing now would shift the remaining clients away from their places in
        // fds.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed.push_back(c.fd);
        continue;
      }
      qsizetype take = n;
      // With a limit of 10 and 8 bytes already received, a read of 5 passes on 2 and drops 3.
      if (faults_.closeAfterBytes >= 0) take = std::min<qint64>(n, faults_.closeAfterBytes - c.receivedBytes);
      c.input.append(buf, take);
      c.receivedBytes += take;
      c.lastInput = SteadyClock::now();
      feed(c, false);
      if (faults_.closeAfterBytes >= 0 && c.receivedBytes >= faults_.closeAfterBytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        addLog({QString("connection closed after %1 bytes (fault)").arg(c.receivedBytes)});
        closed.push_back(c.fd);
      }
    }
    // Partial commands that nobody completes are shown as unknown bytes.
    const auto idleNow = SteadyClock::now();
    auto idleFlush = [&](Endpoint &e) {
      // lastInput stays as it is, so input the printer keeps is offered again with flush on each
      // later pass.
      if (!e.input.isEmpty() && idleNow - e.lastInput > std::chrono::milliseconds(kIdleFlushMs)) feed(e, true);
    };
    idleFlush(ptyEnd);
    for (Endpoint &c : clients) idleFlush(c);
    // Answers that wait for the line to go quiet (an update file's final status) go to the line
    // that spoke last.
    Endpoint *latest = ptyMaster_ >= 0 ? &ptyEnd : nullptr;
    for (Endpoint &c : clients)
      if (!latest || c.lastInput > latest->lastInput) latest = &c;
    if (latest && latest->input.isEmpty()) feed(*latest, false);
    if (ptyMaster_ >= 0) flushOut(ptyEnd);
    for (Endpoint &c : clients)
      if (!flushOut(c) || (c.closeWhenSent && c.out.empty())) closed.push_back(c.fd);
    // A descriptor can be listed twice; the second search finds nothing, because no connection is
    // accepted in between.
    for (int fd : closed) {
      for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (it->fd == fd) {
          ::close(fd);
          clients.erase(it);
          break;
        }
      }
    }
  }
  for (Endpoint &c : clients) ::close(c.fd);
}

}  // namespace labelsim
