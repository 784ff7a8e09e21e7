// How long the UI thread goes without handling events while a window talks to a printer:
// a parameter form opened against a normal and a silent virtual printer, the information window,
// and a connection test to a port that never answers. Goal: at most 50 ms in every case.
// Also: a parameter block read takes at most 1.02 x its 250 ms of fixed waits.
#include "ops/app_context.h"
#include "bench_support.h"
#include "windows/diag/printer_info_window.h"
#include "link/port_devices.h"
#include "windows/forms/block_form.h"
#include "printer/param_block.h"
#include "server.h"
#include "block_commands.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Records the longest gap between two turns of the UI thread's event loop.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = std::max(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start(1);
  }
  double stopMs() {
    timer_.stop();
    worst_ = std::max(worst_, clock_.nsecsElapsed() - last_);
    return worst_ / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, worst_ = 0;
};

using bench::DeadPort;
using bench::NoPorts;
using bench::NoPrograms;
using bench::QuietMessages;
using bench::OneFile;

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);

  // A copy of the shipped data files, so the program finds its models and texts.
  QTemporaryDir folder;
  const QString appFolder = folder.path() + "/";
  QDir().mkpath(appFolder + "files");
  const QString shipped = QCoreApplication::applicationDirPath() + "/files/";
  for (const QString &f : QDir(shipped).entryList(QDir::Files)) QFile::copy(shipped + f, appFolder + "files/" + f);

  QuietMessages messages;
  OneFile files;  // no file is chosen
  NoPrograms programs;
  NoPorts ports;
  SteadyClock clock;
  PortDeviceFactory devices;
  AppContext ctx(appFolder, Services{&messages, &files, &clock, &programs, &ports, &devices});
  ctx.Start({"labeltool", "-EN"}, 1033);

  labelsim::Profile m73;
  labelsim::builtinProfile("m73", &m73);
  labelsim::Server normal(m73);
  labelsim::Faults silentFaults;
  silentFaults.noReply = true;
  labelsim::Server silent(m73, silentFaults);
  if (normal.start(0) < 0 || silent.start(0) < 0) {
    std::fprintf(stderr, "ui_stall_bench: cannot start the virtual printers\n");
    return 1;
  }
  auto use = [&](int port) {
    ctx.current = {"KV-M730", "NB10", QString("NET,127.0.0.1:%1").arg(port), CommandSet::Tspl};
    ctx.RunNow<Status>(ctx.current, [](PrinterLink &l) {
      return Status(l.session().PrinterCreate(l.printer().SdkModel) == 0 ? Status(Done{}) : Status(OpenFailure(-1)));
    });
  };

  StallMeter meter;
  struct Row {
    const char *what;
    double worstMs;
    double wallMs;
  };
  std::vector<Row> rows;
  auto measure = [&](const char *what, const std::function<void()> &action) {
    QElapsedTimer wall;
    wall.start();
    meter.start();
    action();
    const double worst = meter.stopMs();
    rows.push_back({what, worst, wall.nsecsElapsed() / 1e6});
  };

  use(normal.port());
  {
    // The first window to draw text loads the font database; the program has done that long
    // before any form opens, so it is not counted here.
    BlockForm warmUp(ctx, *blockform::BlockFormSpec(ParameterForm::M73));
    warmUp.show();
    warmUp.close();
  }
  measure("parameter form, normal printer", [&] {
    BlockForm form(ctx, *blockform::BlockFormSpec(ParameterForm::M73));
    form.show();
    form.close();
  });
  use(silent.port());
  measure("parameter form, silent printer", [&] {
    BlockForm form(ctx, *blockform::BlockFormSpec(ParameterForm::M73));
    form.show();
    form.close();
  });
  use(normal.port());
  measure("information window", [&] {
    PrinterInfoWindow info(ctx);
    info.show();
    info.close();
  });
  {
    DeadPort dead;
    QFile list(appFolder + "files/PrinterList.txt");
    list.open(QIODevice::WriteOnly);
    list.write(QString("KV-M730|NET|NET,127.0.0.1:%1\r\n").arg(dead.port()).toLatin1());
    list.close();
    MainWindow window(ctx, {"labeltool", "-EN"}, 1033);
    window.show();
    measure("connection test, port never answers", [&] {
      window.findChild<QPushButton *>("btnConnectTest")->click();
    });
  }

  // The block read itself: its fixed waits are 200 + 50 ms.
  use(normal.port());
  std::vector<double> reads;
  for (int i = 0; i < 7; ++i) {
    QElapsedTimer t;
    t.start();
    const Result<ParamBlock> r = ctx.RunNow<Result<ParamBlock>>(ctx.current, ReadParamBlock);
    reads.push_back(t.nsecsElapsed() / 1e6);
    if (!r.ok()) std::fprintf(stderr, "ui_stall_bench: block read failed\n");
  }
  std::sort(reads.begin(), reads.end());
  const double readMs = reads[reads.size() / 2];

  std::printf("Longest time the UI thread went without handling events (goal: at most 50 ms)\n");
  bool met = true;
  for (const Row &r : rows) {
    std::printf("  %-40s %7.1f ms   (the exchange took %7.1f ms)\n", r.what, r.worstMs, r.wallMs);
    met = met && r.worstMs <= 50.0;
  }
  std::printf("  goal %s\n", met ? "met" : "MISSED");
  const double ratio = readMs / 250.0;
  std::printf("Parameter block read: median %.1f ms for 250 ms of fixed waits, ratio %.3f (goal at most 1.02: %s)\n",
              readMs, ratio, ratio <= 1.02 ? "met" : "MISSED");
  return 0;
}
