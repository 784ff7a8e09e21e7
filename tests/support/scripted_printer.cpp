/*
 * Plays a printer on a loopback socket. One background thread accepts a connection, gathers bytes
 * until a whole request is there, hands it to the script and sends the answer, then goes back for
 * the next connection. The received bytes are shared with the test's thread under a mutex, the
 * flags and the counter as atomics. The script runs on the background thread, so whatever it
 * shares with the test needs its own protection.
 */
#include "support/scripted_printer.h"

#include "support/live_printer.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray kVariablePrefix("\x1B\x1C& V1 ");
const QByteArray kProbe("\x1B\x1B\x08", 3);
const QByteArray kBlockWrite("ZZZCW ");

// The length of the first whole request in `buffer`, or 0 while it is incomplete.
int RequestLength(const QByteArray &buffer) {
  // A prefix that has only partly arrived matches neither test, finds no line feed and gives 0, so
  // more bytes are awaited.
  if (buffer.startsWith(kProbe)) return kProbe.size();
  // The block is counted, not searched for a line feed, since a data byte may be 0x0A: 6 + 256 =
  // 262 bytes.
  if (buffer.startsWith(kBlockWrite)) return buffer.size() >= kBlockWrite.size() + 256 ? kBlockWrite.size() + 256 : 0;
  const int end = int(buffer.indexOf('\n'));
  return end < 0 ? 0 : end + 1;
}
}  // namespace

ScriptedPrinter::ScriptedPrinter(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
  ::listen(listener_, 4);
  // The bind asked for port 0, so the system chose a free port, which is read back here.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ScriptedPrinter::~ScriptedPrinter() {
  stop_ = true;
  // Both loops look at the flag again after at most 20 ms without input; the listener is closed
  // once the thread has stopped using it.
  thread_.join();
  ::close(listener_);
}

QString ScriptedPrinter::portString() const { return LoopbackNet(port_); }

QByteArray ScriptedPrinter::received() const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    pollfd waiting{listener_, POLLIN, 0};
    if (!serving_ && ::poll(&waiting, 1, 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(mutex_);
  return received_;
}

bool ScriptedPrinter::ParseVariableLine(const QByteArray &request, QByteArray *keyword, QList<QByteArray> *fields) {
  if (!request.startsWith(kVariablePrefix)) return false;
  QByteArray rest = request.mid(kVariablePrefix.size());
  if (rest.endsWith("\r\n")) rest.chop(2);
  const int space = int(rest.indexOf(' '));
  *keyword = rest.left(space);
  fields->clear();
  // For getval "density" the quotes are at 7 and 15, so the field is the 7 characters from 8. An
  // unclosed quote ends the loop and its text is dropped.
  for (int at = int(rest.indexOf('"', space)); at >= 0;) {
    const int end = int(rest.indexOf('"', at + 1));
    if (end < 0) break;
    fields->append(rest.mid(at + 1, end - at - 1));
    at = int(rest.indexOf('"', end + 1));
  }
  return true;
}

void ScriptedPrinter::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    serving_ = true;
    ++connections_;
    serveConnection(fd);
    ::close(fd);
    serving_ = false;
  }
}

void ScriptedPrinter::serveConnection(int fd) {
  QByteArray pending;
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;  // the program closed the port
    {
      std::lock_guard lock(mutex_);
      received_.append(chunk, n);
    }
    pending.append(chunk, n);
    // One read can bring several requests or a part of one; an unfinished rest stays in the buffer
    // for the next read.
    for (int length = RequestLength(pending); length > 0; length = RequestLength(pending)) {
      const Answer answer = script_(pending.left(length));
      pending.remove(0, length);
      // MSG_NOSIGNAL makes a write to a closed connection fail instead of raising SIGPIPE, which
      // would end the test process.
      for (char byte : answer.bytes)
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
      if (answer.close) return;
    }
  }
}
