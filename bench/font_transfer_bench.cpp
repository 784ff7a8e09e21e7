// A 1 MiB font download from the font window to labelsim over loopback TCP.
// Prints the wall time against the transfer's fixed waits (1025 packets x 20 ms + 1000 ms;
// goal: at most 1.05) and the longest gap between two firings of a 1 ms timer on the UI thread
// while it runs (goal: at most 50 ms).
#include "ops/app_context.h"
#include "bench_support.h"
#include "link/port_devices.h"
#include "server.h"
#include "windows/storage/font_download_window.h"
#include "storage_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
using bench::NoPorts;
using bench::NoPrograms;
using bench::OneFile;
using bench::QuietMessages;

// The program's clock, also adding up how much longer than asked the system let its waits last:
// on a busy machine that, not the transfer, is most of what goes beyond the fixed waits.
class TimingClock : public SteadyClock {
 public:
  std::atomic<qint64> askedUs{0}, sleptUs{0};
  void sleep(int ms) override { timed(ms, [&] { SteadyClock::sleep(ms); }); }
  void sleep(int ms, const std::atomic<bool> &cancel) override { timed(ms, [&] { SteadyClock::sleep(ms, cancel); }); }

 private:
  template <typename F>
  void timed(int ms, F wait) {
    const auto t0 = std::chrono::steady_clock::now();
    wait();
    sleptUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    askedUs += qint64(ms) * 1000;
  }
};
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  constexpr int kSize = 1024 * 1024;
  constexpr int kPackets = kSize / 1024 + 1;
  constexpr double kFixedMs = kPackets * 20.0 + 1000.0;

  labelsim::Profile profile;
  labelsim::storageProfile("memory", &profile);
  labelsim::Server sim(profile);
  const int port = sim.start(0);
  if (port < 0) {
    std::fprintf(stderr, "font_transfer_bench: %s\n", sim.error().toLocal8Bit().constData());
    return 1;
  }

  QTemporaryDir dir;
  QByteArray font(kSize, '\0');
  for (int i = 0; i < kSize; ++i) font[i] = static_cast<char>(i * 7 + i / 1021);
  OneFile files;
  files.path = dir.filePath("bench.ttf");
  QFile f(files.path);
  if (!f.open(QIODevice::WriteOnly) || f.write(font) != kSize) return 1;
  f.close();

  QuietMessages messages;
  TimingClock clock;
  NoPrograms programs;
  NoPorts ports;
  PortDeviceFactory devices;
  Services services{&messages, &files, &clock, &programs, &ports, &devices};
  AppContext ctx(QCoreApplication::applicationDirPath() + "/", services);
  ctx.Start({"font_transfer_bench", "-EN"}, 1033);
  ctx.current = {"KV-A410", "NB10", QString("NET,127.0.0.1:%1").arg(port), CommandSet::Zpl};
  ctx.RunNow<Status>(ctx.current, [](PrinterLink &link) {
    link.session().PrinterCreate(link.printer().SdkModel);
    return Status(Done{});
  });

  TfrmDLF w(ctx);
  w.show();
  w.findChild<QComboBox *>("cmbFontID")->setCurrentText("V09");
  w.Button2Click();

  // The longest time the UI thread went without running its event loop.
  QElapsedTimer sinceLast;
  qint64 longestGapMs = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  // The same probe on the idle event loop first: how long this machine alone keeps the UI
  // thread from running.
  qint64 idleLongestMs = 0;
  {
    QElapsedTimer idleLast;
    QTimer idleProbe;
    idleProbe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&idleProbe, &QTimer::timeout, [&] { idleLongestMs = std::max(idleLongestMs, idleLast.restart()); });
    QEventLoop idle;
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idleLast.start();
    idleProbe.start(1);
    idle.exec();
  }

  QElapsedTimer wall;
  qint64 longestGapAtMs = 0;
  // The UI thread's CPU time within the longest gap: near 0 when the thread was kept from running
  // (other processes on the machine), near the gap when it was busy with work of its own.
  double lastCpuMs = threadCpuMs(), longestGapCpuMs = 0;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 gap = sinceLast.restart();
    const double cpu = threadCpuMs();
    if (gap > longestGapMs) {
      longestGapMs = gap;
      longestGapAtMs = wall.elapsed();
      longestGapCpuMs = cpu - lastCpuMs;
    }
    lastCpuMs = cpu;
  });

  sinceLast.start();
  probe.start(1);
  const double cpu0 = threadCpuMs();
  wall.start();
  w.findChild<QPushButton *>("btnDLFont")->click();
  const qint64 wallMs = wall.elapsed();
  const double uiCpuMs = threadCpuMs() - cpu0;
  probe.stop();

  std::optional<QByteArray> stored;
  sim.withPrinter([&](labelsim::Printer &p) { stored = p.stored("fonts", "V09bench.ttf"); });
  const bool exact = stored == font;
  std::printf("1 MiB font download to labelsim over loopback (%d packets)\n", kPackets);
  std::printf("  wall time            : %8lld ms\n", static_cast<long long>(wallMs));
  std::printf("  fixed waits          : %8.0f ms\n", kFixedMs);
  std::printf("  ratio                : %8.3f (goal <= 1.05: %s)\n", wallMs / kFixedMs,
              wallMs / kFixedMs <= 1.05 ? "met" : "MISSED");
  const double oversleptMs = (clock.sleptUs - clock.askedUs) / 1000.0;
  std::printf("  of which waits longer than asked (the system's scheduling): %.0f ms; ratio without it %.3f\n",
              oversleptMs, (wallMs - oversleptMs) / kFixedMs);
  std::printf("  longest UI-thread gap: %8lld ms (goal <= 50 ms: %s), ending %lld ms after the press, "
              "the UI thread running %.1f ms of it\n",
              static_cast<long long>(longestGapMs), longestGapMs <= 50 ? "met" : "MISSED",
              static_cast<long long>(longestGapAtMs), longestGapCpuMs);
  std::printf("  UI thread's own CPU time during it: %.0f ms (the probe included)\n", uiCpuMs);
  std::printf("  longest gap of the idle event loop over 5 s before it: %lld ms\n", static_cast<long long>(idleLongestMs));
  std::printf("  stored byte for byte : %s\n", exact ? "yes" : "NO");
  for (const QString &e : messages.errors) std::printf("  error shown: %s\n", e.toLocal8Bit().constData());
  return exact && messages.errors.isEmpty() ? 0 : 1;
}
