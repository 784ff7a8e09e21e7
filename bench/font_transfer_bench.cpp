// A 1 MiB font download from the font window to labelsim over loopback TCP, against a printer
// that takes 2 ms to check and acknowledge each packet.
// Fixed pacing: the wall time against the transfer's fixed waits (1025 packets x 20 ms + 1000 ms;
// goal: at most 1.05) and the longest gap between two firings of a 1 ms timer on the UI thread
// while it runs (goal: at most 50 ms).
// Ack pacing: the wall time against the fixed-pacing run's (goal: at most 0.25), byte for byte.
// Ack pacing against a printer that stops acknowledging promptly halfway (packet 512 answered
// 800 ms late): the transfer completes on the fixed schedule and says so.
#include "ops/app_context.h"
#include "bench_support.h"
#include "link/port_devices.h"
#include "server.h"
#include "windows/storage/font_download_window.h"
#include "storage_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>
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

// One download of `font` under `number` from a font window, in the pacing asked for.
struct Download {
  qint64 wallMs = 0;
  bool exact = false;
  QStringList infos, errors;
};

Download runDownload(AppContext &ctx, labelsim::Server &sim, QuietMessages &messages, const QString &number,
                     const QByteArray &font, bool ackPacing, const std::function<void()> &whileRunning = {}) {
  FontDownloadWindow w(ctx);
  w.show();
  {
    // Chosen for this window only: the bench leaves the program's settings as they are.
    auto *choice = w.findChild<QCheckBox *>("chkAckPacing");
    const QSignalBlocker quiet(choice);
    choice->setChecked(ackPacing);
  }
  w.findChild<QComboBox *>("cmbFontID")->setCurrentText(number);
  w.Button2Click();
  messages.infos.clear();
  messages.errors.clear();
  QElapsedTimer wall;
  if (whileRunning) QTimer::singleShot(0, &w, whileRunning);
  wall.start();
  w.findChild<QPushButton *>("btnDLFont")->click();
  Download d;
  d.wallMs = wall.elapsed();
  std::optional<QByteArray> stored;
  sim.withPrinter([&](labelsim::Printer &p) { stored = p.stored("fonts", number + "bench.ttf"); });
  d.exact = stored == font;
  d.infos = messages.infos;
  d.errors = messages.errors;
  return d;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  constexpr int kSize = 1024 * 1024;
  constexpr int kPackets = kSize / 1024 + 1;
  constexpr double kFixedMs = kPackets * 20.0 + 1000.0;
  constexpr int kAckDelayMs = 2;
  constexpr int kLateAt = kPackets / 2;
  constexpr int kLateMs = 800;

  labelsim::Profile profile;
  labelsim::storageProfile("memory", &profile);
  profile.storage.ackDelayMs = kAckDelayMs;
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

  double cpu0 = 0;
  const Download fixed = runDownload(ctx, sim, messages, "V09", font, false, [&] {
    sinceLast.start();
    probe.start(1);
    cpu0 = lastCpuMs = threadCpuMs();
    wall.start();
  });
  const double uiCpuMs = threadCpuMs() - cpu0;
  probe.stop();

  std::printf("1 MiB font download to labelsim over loopback (%d packets), acknowledged after %d ms\n", kPackets,
              kAckDelayMs);
  std::printf("fixed pacing\n");
  std::printf("  wall time            : %8lld ms\n", static_cast<long long>(fixed.wallMs));
  std::printf("  fixed waits          : %8.0f ms\n", kFixedMs);
  std::printf("  ratio                : %8.3f (goal <= 1.05: %s)\n", fixed.wallMs / kFixedMs,
              fixed.wallMs / kFixedMs <= 1.05 ? "met" : "MISSED");
  const double oversleptMs = (clock.sleptUs - clock.askedUs) / 1000.0;
  std::printf("  of which waits longer than asked (the system's scheduling): %.0f ms; ratio without it %.3f\n",
              oversleptMs, (fixed.wallMs - oversleptMs) / kFixedMs);
  std::printf("  longest UI-thread gap: %8lld ms (goal <= 50 ms: %s), ending %lld ms after the press, "
              "the UI thread running %.1f ms of it\n",
              static_cast<long long>(longestGapMs), longestGapMs <= 50 ? "met" : "MISSED",
              static_cast<long long>(longestGapAtMs), longestGapCpuMs);
  std::printf("  UI thread's own CPU time during it: %.0f ms (the probe included)\n", uiCpuMs);
  std::printf("  longest gap of the idle event loop over 5 s before it: %lld ms\n", static_cast<long long>(idleLongestMs));
  std::printf("  stored byte for byte : %s\n", fixed.exact ? "yes" : "NO");

  const Download ack = runDownload(ctx, sim, messages, "V10", font, true);
  const double ackRatio = static_cast<double>(ack.wallMs) / static_cast<double>(std::max<qint64>(fixed.wallMs, 1));
  const bool ackPrompt = ack.infos == QStringList{ctx.LangText("_DownloadSuccess")};
  std::printf("ack pacing\n");
  std::printf("  wall time            : %8lld ms\n", static_cast<long long>(ack.wallMs));
  std::printf("  ratio to fixed pacing: %8.3f (goal <= 0.25: %s)\n", ackRatio, ackRatio <= 0.25 ? "met" : "MISSED");
  std::printf("  stored byte for byte : %s\n", ack.exact ? "yes" : "NO");
  std::printf("  stayed on ack pacing : %s\n", ackPrompt ? "yes" : "NO");

  sim.withPrinter([&](labelsim::Printer &p) {
    p.profile().storage.packetFaults.lateAckAt = kLateAt;
    p.profile().storage.packetFaults.lateAckMs = kLateMs;
  });
  const Download late = runDownload(ctx, sim, messages, "V11", font, true);
  const QString note = QString("The printer confirmed packet %1 late").arg(kLateAt);
  const bool saidSo = late.infos.size() == 1 && late.infos[0].contains(note);
  // The packets after the late one on the fixed schedule: about 20 ms each on top of the rest.
  const double expectedMs = kLateAt * kAckDelayMs + kLateMs + (kPackets - kLateAt - 1) * 20.0 + 1000.0;
  std::printf("ack pacing, packet %d acknowledged %d ms late\n", kLateAt, kLateMs);
  std::printf("  wall time            : %8lld ms (the rest on the fixed schedule: about %.0f ms)\n",
              static_cast<long long>(late.wallMs), expectedMs);
  std::printf("  completed            : %s\n", late.exact && late.errors.isEmpty() ? "yes" : "NO");
  std::printf("  said so              : %s\n", saidSo ? "yes" : "NO");
  for (const QString &line : late.infos.join('\n').split('\n'))
    std::printf("  message              : %s\n", line.toLocal8Bit().constData());

  for (const Download *d : {&fixed, &ack, &late})
    for (const QString &e : d->errors) std::printf("  error shown: %s\n", e.toLocal8Bit().constData());
  const bool ok = fixed.exact && ack.exact && late.exact && ackPrompt && saidSo && fixed.errors.isEmpty() &&
                  ack.errors.isEmpty() && late.errors.isEmpty();
  return ok ? 0 : 1;
}
