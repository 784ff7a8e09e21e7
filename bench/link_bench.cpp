// How much time PortReadRepeated adds to a 256-byte reply from labelsim over TCP, beyond the
// printer's own reply time (a raw socket doing the same exchange). Goal: under 5 ms per read.
// Then whole exchanges against healthy printers, against the fixed waits they ask for: the
// parameter block read (goal: ratio <= 1.02: no check of unframed replies is added to it) and
// the variable form read (goal: <= 1.02 of its waits plus one short quiet check).
#include "ops/app_context.h"
#include "base/services.h"
#include "bench_support.h"
#include "link/transport.h"
#include "ops/param_forms.h"
#include "printer/param_block.h"
#include "variable_commands.h"
#include "link/port_devices.h"
#include "link/session.h"
#include "server.h"

#include <QCoreApplication>
#include <atomic>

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

// Really waits, and adds up the waits the exchanges asked for.
class SummingClock : public SteadyClock {
 public:
  std::atomic<qint64> askedMs{0};
  void sleep(int ms) override {
    askedMs += ms;
    SteadyClock::sleep(ms);
  }
  void sleep(int ms, const std::atomic<bool> &cancel) override {
    askedMs += ms;
    SteadyClock::sleep(ms, cancel);
  }
};

// Runs `exchange` `rounds` times on a printer of `profile`; the median of wall time over the
// waits asked for, and the median time beyond the waits in ms.
template <class Exchange>
std::pair<double, double> ExchangeRatio(AppContext &ctx, SummingClock &clock, const labelsim::Profile &profile,
                                        const QString &model, int rounds, Exchange exchange) {
  labelsim::Server sim(profile);
  const int port = sim.start(0);
  ctx.current = {model, "NB10", QString("NET,127.0.0.1:%1").arg(port), CommandSet::Tspl};
  std::vector<double> ratios, extra;
  for (int i = 0; i < rounds; ++i) {
    clock.askedMs = 0;
    const auto t0 = Steady::now();
    const bool ok = ctx.RunNow<Status>(ctx.current, [&](PrinterLink &link) {
                          return exchange(link) ? Status(Done{}) : Status(ReadFailure());
                        }).ok();
    const double wallMs = micros(Steady::now() - t0) / 1000.0;
    if (!ok) std::printf("  round %d failed\n", i);
    ratios.push_back(wallMs / static_cast<double>(clock.askedMs));
    extra.push_back(wallMs - static_cast<double>(clock.askedMs));
  }
  return {median(ratios), median(extra)};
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

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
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

  bench::QuietMessages messages;
  bench::OneFile files;
  bench::NoPrograms programs;
  bench::NoPorts ports;
  PortDeviceFactory devices;
  SummingClock waits;
  AppContext ctx(QCoreApplication::applicationDirPath() + "/", Services{&messages, &files, &waits, &programs, &ports, &devices});
  ctx.Start({"link_bench", "-EN"}, 1033);
  labelsim::Profile m73, zqa;
  labelsim::builtinProfile("m73", &m73);
  labelsim::variableProfile("zqa", &zqa);
  const auto [blockRatio, blockExtra] = ExchangeRatio(ctx, waits, m73, "KV-M730", 20, [](PrinterLink &link) {
    link.session().PrinterCreate("NB10");
    return ReadParamBlock(link).ok();
  });
  std::printf("parameter block read (healthy printer), median of 20\n");
  std::printf("  beyond its fixed waits   : %8.1f ms, ratio %.3f (goal <= 1.02: %s)\n", blockExtra, blockRatio,
              blockRatio <= 1.02 ? "met" : "MISSED");
  const double quietCheckMs = portio::quietGapMs(devices.settings(), 0);
  const auto [formRatio, formExtra] = ExchangeRatio(ctx, waits, zqa, "KV-A410", 10, [](PrinterLink &link) {
    link.session().PrinterCreate("NB10");
    const auto read = ops::ReadVariableForm(link, VariableFamily::ZQA);
    return read.ok() && read->notRead().isEmpty();
  });
  // The waits asked for are the fixed 50 ms before each reply; the form may add one quiet check.
  const double formWaitsMs = formExtra / (formRatio - 1.0 + 1e-12) ;
  const double withOneCheck = (formWaitsMs + formExtra) / (formWaitsMs + quietCheckMs);
  std::printf("variable form read (healthy printer), median of 10\n");
  std::printf("  beyond its fixed waits   : %8.1f ms (one quiet check: %.0f ms)\n", formExtra, quietCheckMs);
  std::printf("  ratio to waits + one check: %.3f (goal <= 1.02: %s)\n", withOneCheck, withOneCheck <= 1.02 ? "met" : "MISSED");
  return 0;
}
