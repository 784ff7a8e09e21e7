#pragma once
// What several benchmarks need around the program: a loopback port that never answers, and
// services that stand in for the user (no files chosen unless given, no programs, no ports).
#include "base/services.h"
#include "link/port_enumerator.h"

#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace bench {

// A loopback listener that accepts nothing, its queue filled by connections of its own: every
// further connect waits for its timeout, as a switched-off printer does. On 127.0.0.1 and a free
// port unless given another loopback address and port (port() is 0 when that cannot be bound).
// Without `settle` the caller waits for the fillers' handshakes (once for many ports).
class DeadPort {
 public:
  static constexpr int kSettleMs = 100;
  explicit DeadPort(const char *host = "127.0.0.1", int port = 0, bool settle = true) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &address.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return;
    ::listen(listener_, 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    if (settle) ::usleep(kSettleMs * 1000);  // the fillers' handshakes complete and fill the queue
  }
  ~DeadPort() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  DeadPort(const DeadPort &) = delete;
  DeadPort &operator=(const DeadPort &) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Boxes the program would show, kept rather than shown; a confirmation is always declined.
class QuietMessages : public MessageService {
 public:
  void error(const QString &, const QString &text) override { errors << text; }
  void information(const QString &, const QString &text) override { infos << text; }
  bool confirm(const QString &, const QString &) override { return false; }
  void plain(const QString &text) override { errors << text; }
  QStringList errors, infos;
};
// Every file dialog answers `path` (none when empty).
class OneFile : public FileChooser {
 public:
  QString path;
  QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return path; }
};
class NoPrograms : public ProgramStarter {
 public:
  bool start(const QString &, QString *) override { return false; }
};
class NoPorts : public PortEnumerator {
 public:
  QStringList ports(const QString &) override { return {}; }
};

}  // namespace bench
