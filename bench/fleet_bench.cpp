// `labelctl --all test` over a fleet of 50 printers: 45 labelsim printers and 5 loopback
// addresses that never answer (listeners whose accept queue is kept full, so every further
// connect is dropped and waits for its timeout, as a switched-off printer does). Dead printers
// are waited for side by side, so the fleet should take at most 1.5 times what one dead printer
// takes alone. Prints both times and the ratio; exits 1 when the ratio is above 1.5.
// The same for `labelctl --all apply FILE` (45 printers with a parameter block, one field off,
// and the same 5 dead ones): each printer is read, compared, written and read back.
#include "bench_support.h"
#include "server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::DeadPort;

QString Line(int port) { return QString("KV-M730|NET|NET,127.0.0.1:%1\r\n").arg(port); }

// Runs labelctl on the list and returns the seconds it took.
double Run(const QString &labelctl, const QString &files, const QString &list, const QStringList &command, int *exitCode) {
  QFile f(files + "PrinterList.txt");
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(list.toUtf8());
  f.close();
  QProcess p;
  QElapsedTimer timer;
  timer.start();
  p.start(labelctl, QStringList{"--files", files, "--all"} + command);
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
  std::vector<std::unique_ptr<DeadPort>> dead;
  for (int i = 0; i < 5; ++i) dead.push_back(std::make_unique<DeadPort>());
  // 45 printers of a profile, with the dead ones spread over the list, not bunched at its end.
  auto fleetOf = [&](const char *profileName) -> QString {
    QStringList lines;
    for (int i = 0; i < 45; ++i) {
      labelsim::Profile profile;
      labelsim::builtinProfile(profileName, &profile);
      sims.push_back(std::make_unique<labelsim::Server>(profile));
      const int port = sims.back()->start(0);
      if (port < 0) {
        std::fprintf(stderr, "fleet_bench: %s\n", qPrintable(sims.back()->error()));
        std::exit(1);
      }
      lines << Line(port).trimmed();
    }
    for (int i = 0; i < 5; ++i) lines.insert(i * 10 + 3, Line(dead[i]->port()).trimmed());
    return lines.join("\r\n") + "\r\n";
  };
  const QString testFleet = fleetOf("tspl");
  const QString applyFleet = fleetOf("m73");
  const QString desired = dir.path() + "/fleet.ini";
  QFile ini(desired);
  ini.open(QIODevice::WriteOnly);
  ini.write("[model KV-M730]\nDensity=2\n");
  ini.close();

  bool ok = true;
  auto measure = [&](const char *what, const QString &fleet, const QStringList &command) {
    int oneExit = 0, fleetExit = 0;
    const double one = Run(bin + "labelctl", files, Line(dead[0]->port()), command, &oneExit);
    const double all = Run(bin + "labelctl", files, fleet, command, &fleetExit);
    const double ratio = all / one;
    std::printf("%s, one unanswered printer: %.2f s (exit %d)\n", what, one, oneExit);
    std::printf("%s, 50 printers, 5 unanswered: %.2f s (exit %d, 7 expected)\n", what, all, fleetExit);
    std::printf("%s ratio: %.2f (goal <= 1.5)\n", what, ratio);
    ok = ok && ratio <= 1.5;
  };
  measure("test", testFleet, {"test"});
  measure("apply", applyFleet, {"apply", desired});
  return ok ? 0 : 1;
}
