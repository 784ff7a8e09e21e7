// How much time PortReadRepeated adds to a 256-byte reply from labelsim over TCP, beyond the
// printer's own reply time (a raw socket doing the same exchange). Goal: under 5 ms per read.
#include "app/services.h"
#include "link/port_devices.h"
#include "link/session.h"
#include "server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;
const QByteArray kCommand = "BENCH256\r\n";

class SleepingClock : public Clock {
 public:
  void sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

double micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The printer's own reply time: write the command and read until 256 bytes are in.
std::vector<double> rawTimes(int port, int rounds) {
  std::vector<double> times;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return times;
  char buf[256];
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Steady::now();
    if (::send(fd, kCommand.constData(), kCommand.size(), 0) < 0) break;
    int got = 0;
    while (got < 256) {
      const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
      if (n <= 0) break;
      got += static_cast<int>(n);
    }
    times.push_back(micros(Steady::now() - t0));
  }
  ::close(fd);
  return times;
}
}  // namespace

int main() {
  labelsim::Server sim;
  sim.withPrinter([](labelsim::Printer &p) {
    p.addExact("bench", kCommand, [](labelsim::Printer &, const QByteArray &, labelsim::Output &out) {
      for (int i = 0; i < 256; ++i) out.reply.append(static_cast<char>(i));
    });
  });
  const int port = sim.start(0);
  if (port < 0) {
    std::fprintf(stderr, "link_bench: %s\n", sim.error().toLocal8Bit().constData());
    return 1;
  }
  const int rounds = 300;
  const double raw = median(rawTimes(port, rounds));

  PortDeviceFactory factory;
  SleepingClock clock;
  CurrentPrinter current;
  current.PortString = QString("NET,127.0.0.1:%1").arg(port);
  Session session(factory, clock);
  session.setPrinter(current);
  session.PrinterCreate("BENCH");
  if (session.PortOpen(current.PortString) != 0) {
    std::fprintf(stderr, "link_bench: cannot open %s\n", current.PortString.toLocal8Bit().constData());
    return 1;
  }
  std::vector<double> times;
  int shortReads = 0;
  uint8_t buffer[256];
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Steady::now();
    session.PortWrite(kCommand);
    int received = 0;
    session.PortReadRepeated(buffer, 256, &received, 100, 2);
    times.push_back(micros(Steady::now() - t0));
    shortReads += received != 256;
  }
  session.PortClose();
  const double ours = median(times);
  const double added = ours - raw;
  std::printf("256-byte reply over TCP, median of %d rounds\n", rounds);
  std::printf("  printer's own reply time : %8.1f us\n", raw);
  std::printf("  PortWrite+PortReadRepeated: %8.1f us\n", ours);
  std::printf("  added latency            : %8.1f us (goal < 5000 us: %s), ratio %.2f\n", added,
              added < 5000 ? "met" : "MISSED", raw > 0 ? ours / raw : 0.0);
  if (shortReads) std::printf("  short reads: %d\n", shortReads);
  return 0;
}
