/*
 * Turns subnet text or a network interface into a range of host addresses, then finds which of
 * them accept a TCP connection. Both ways to a range go through the same mask arithmetic, in host
 * byte order; conversion to and from network order happens only at the socket structures. The
 * sweep runs on the calling thread: it fills a window of non-blocking connects, polls them
 * together, settles the finished ones and refills. Callbacks run inside that loop, so a slow one
 * delays the deadlines and the stop check.
 */
#include "link/network_sweep.h"

#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace portio {

namespace {
using SteadyClock = std::chrono::steady_clock;
// The longest a sweep goes without looking at its stop flag.
constexpr int kStopCheckMs = 50;

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined; 20 gives
// 0xFFFFF000.
uint32_t maskOf(int prefix) { return prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix); }

int prefixOf(uint32_t mask) {
  int prefix = 0;
  while (prefix < 32 && (mask & (uint32_t(1) << (31 - prefix)))) ++prefix;
  return prefix;
}

AddressRange hostsOf(uint32_t address, int prefix) {
  const uint32_t mask = maskOf(prefix);
  AddressRange range;
  range.first = address & mask;
  range.last = range.first | ~mask;
  range.cidr = AddressText(range.first) + "/" + QString::number(prefix);
  if (prefix <= 30) {  // the subnet's own address and its broadcast address are no hosts
    ++range.first;
    --range.last;
  }
  return range;
}

// Never negative, since poll() takes a negative timeout as a wait without end.
int remainingMs(SteadyClock::time_point until) {
  return static_cast<int>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count()));
}
}  // namespace

QString AddressText(uint32_t address) {
  return QStringLiteral("%1.%2.%3.%4").arg(address >> 24).arg((address >> 16) & 0xFF).arg((address >> 8) & 0xFF).arg(address & 0xFF);
}

std::optional<AddressRange> ParseSubnet(const QString &cidr) {
  static const QRegularExpression form("^\\s*([0-9.]+)/([0-9]{1,2})\\s*$");
  const auto m = form.match(cidr);
  if (!m.hasMatch()) return std::nullopt;
  in_addr parsed{};
  if (inet_pton(AF_INET, m.captured(1).toLatin1().constData(), &parsed) != 1) return std::nullopt;
  const int prefix = m.captured(2).toInt();
  if (prefix > 32) return std::nullopt;
  const AddressRange range = hostsOf(ntohl(parsed.s_addr), prefix);
  // A /20 has 4094 hosts and passes; a /19 has 8190 and does not. The count of a /0 does not fit
  // an int and turns negative, which the second test catches.
  if (range.count() > kMostSweepAddresses || range.count() <= 0) return std::nullopt;
  return range;
}

QList<InterfaceAddress> SystemInterfaceAddresses() {
  QList<InterfaceAddress> found;
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs *i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
    InterfaceAddress a;
    a.name = QString::fromLocal8Bit(i->ifa_name);
    a.address = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
    a.netmask = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr);
    a.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
    a.loopback = i->ifa_flags & IFF_LOOPBACK;
    found << a;
  }
  ::freeifaddrs(list);
  return found;
}

std::optional<AddressRange> OwnSubnet(const QList<InterfaceAddress> &interfaces) {
  for (const InterfaceAddress &i : interfaces) {
    if (!i.up || i.loopback || i.address == 0) continue;
    // The larger prefix is the narrower subnet: a /16 becomes the /24 around the address, while a
    // /26 stays.
    return hostsOf(i.address, std::max(prefixOf(i.netmask), 24));
  }
  return std::nullopt;
}

SweepOutcome SweepAddresses(const AddressRange &range, int port, const SweepLimits &limits,
                            const std::function<void(uint32_t address)> &answered,
                            const std::function<void(int tried, int total)> &progress,
                            const std::atomic<bool> *stop) {
  struct Attempt {
    int fd;
    uint32_t address;
    SteadyClock::time_point deadline;
  };
  SweepOutcome outcome;
  outcome.total = range.count();
  const auto end = SteadyClock::now() + std::chrono::milliseconds(limits.totalMs);
  const int atOnce = std::max(1, limits.concurrency);
  std::vector<Attempt> underWay;
  uint64_t next = range.first;
  const uint64_t last = range.last;
  // Settles one attempt: the descriptor is closed and counted before the callbacks run, so
  // progress already includes this address.
  auto finish = [&](const Attempt &a, bool accepted) {
    ::close(a.fd);
    ++outcome.tried;
    if (accepted && answered) answered(a.address);
    if (progress) progress(outcome.tried, outcome.total);
  };
  auto stopped = [&] { return stop && stop->load(); };

  while (next <= last || !underWay.empty()) {
    if (stopped()) {
      outcome.cancelled = true;
      break;
    }
    const bool timeLeft = SteadyClock::now() < end;
    if (!timeLeft) {
      outcome.timeLimitReached = next <= last || !underWay.empty();
      break;
    }
    while (next <= last && static_cast<int>(underWay.size()) < atOnce) {
      const uint32_t address = static_cast<uint32_t>(next++);
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        if (underWay.empty()) {  // nothing to wait for: this address cannot be tried
          ++outcome.tried;
          if (progress) progress(outcome.tried, outcome.total);
          continue;
        }
        // The attempts under way hold descriptors; polling them below frees some before the next
        // pass.
        --next;  // out of descriptors: try this address again once one is free
        break;
      }
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(port));
      to.sin_addr.s_addr = htonl(address);
      const Attempt attempt{fd, address, SteadyClock::now() + std::chrono::milliseconds(limits.timeoutMs)};
      if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) finish(attempt, true);
      else if (errno == EINPROGRESS) underWay.push_back(attempt);
      else finish(attempt, false);  // refused or unreachable at once
    }
    if (underWay.empty()) {
      if (next <= last) continue;
      break;
    }
    std::vector<pollfd> fds;
    // Starting from the overall end keeps the wait from running past the total time limit.
    SteadyClock::time_point soonest = end;
    for (const Attempt &a : underWay) {
      fds.push_back({a.fd, POLLOUT, 0});
      soonest = std::min(soonest, a.deadline);
    }
    const int wait = std::min(remainingMs(soonest), kStopCheckMs);
    if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
    const auto now = SteadyClock::now();
    std::vector<Attempt> still;
    // fds was filled in the order of underWay, so the same index names the same attempt in both.
    for (size_t i = 0; i < underWay.size(); ++i) {
      const Attempt &a = underWay[i];
      if (fds[i].revents) {
        int error = 0;
        socklen_t length = sizeof error;
        // A failed connect also wakes poll, so only SO_ERROR tells an accepted connection from a
        // refused one.
        const bool accepted = ::getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        finish(a, accepted);
      } else if (now >= a.deadline) {
        finish(a, false);  // silent
      } else {
        still.push_back(a);
      }
    }
    underWay.swap(still);
  }
  // Attempts still open after an early end are closed without being counted as tried or reported.
  for (const Attempt &a : underWay) ::close(a.fd);
  return outcome;
}

}  // namespace portio
