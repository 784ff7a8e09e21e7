// `labelctl --all test` over a fleet of 50 printers: 45 labelsim printers and 5 loopback
// addresses that never answer (listeners whose accept queue is kept full, so every further
// connect is dropped and waits for its timeout, as a switched-off printer does). Dead printers
// are waited for side by side, so the fleet should take at most 1.5 times what one dead printer
// takes alone. Prints both times and the ratio; exits 1 when the ratio is above 1.5.
#include "bench_support.h"
#include "server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::DeadPort;

QString Line(int port) { return QString("KV-M730|NET|NET,127.0.0.1:%1\r\n").arg(port); }

// Runs labelctl on the list and returns the seconds it took.
double Run(const QString &labelctl, const QString &files, const QString &list, int *exitCode) {
  QFile f(files + "PrinterList.txt");
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(list.toUtf8());
  f.close();
  QProcess p;
  QElapsedTimer timer;
  timer.start();
  p.start(labelctl, {"--files", files, "--all", "test"});
  p.waitForFinished(-1);
  *exitCode = p.exitCode();
  return timer.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString bin = QCoreApplication::applicationDirPath() + "/";
  QTemporaryDir dir;
  const QString files = dir.path() + "/files/";
  QDir().mkpath(files);
  for (const QString &name : QDir(bin + "files").entryList(QDir::Files))
    QFile::copy(bin + "files/" + name, files + name);

  std::vector<std::unique_ptr<labelsim::Server>> sims;
  QString fleet;
  for (int i = 0; i < 45; ++i) {
    labelsim::Profile profile;
    labelsim::builtinProfile("tspl", &profile);
    sims.push_back(std::make_unique<labelsim::Server>(profile));
    const int port = sims.back()->start(0);
    if (port < 0) {
      std::fprintf(stderr, "fleet_bench: %s\n", qPrintable(sims.back()->error()));
      return 1;
    }
    fleet += Line(port);
  }
  std::vector<std::unique_ptr<DeadPort>> dead;
  for (int i = 0; i < 5; ++i) dead.push_back(std::make_unique<DeadPort>());
  // The dead ones spread over the list, not bunched at its end.
  QStringList lines = fleet.split("\r\n", Qt::SkipEmptyParts);
  for (int i = 0; i < 5; ++i) lines.insert(i * 10 + 3, Line(dead[i]->port()).trimmed());
  const QString fleetList = lines.join("\r\n") + "\r\n";

  int oneExit = 0, fleetExit = 0;
  const double one = Run(bin + "labelctl", files, Line(dead[0]->port()), &oneExit);
  const double all = Run(bin + "labelctl", files, fleetList, &fleetExit);
  const double ratio = all / one;
  std::printf("one unanswered printer: %.2f s (exit %d)\n", one, oneExit);
  std::printf("50 printers, 5 unanswered: %.2f s (exit %d, 7 expected)\n", all, fleetExit);
  std::printf("ratio: %.2f (goal <= 1.5)\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
