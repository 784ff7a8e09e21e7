// `labelctl discover` over a /24 of loopback addresses (127.0.1.0/24) where 20 addresses answer
// (labelsim printers) and the other 234 are silent (listeners whose accept queue is kept full,
// so every connect waits for its timeout, as an address without a printer does). A bounded
// parallel sweep should take at most 1.5 times one silent address's timeout for each round of
// ceil(254 / concurrency) addresses. Prints both times and the ratio; exits 1 when the ratio is
// above 1.5 or a printer was not found and identified.
#include "bench_support.h"
#include "server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kConcurrency = 64;  // labelctl's default
constexpr int kAnswering = 20;

// Runs labelctl discover and returns the seconds it took; `answer` gets its JSON.
double Discover(const QString &labelctl, const QString &files, const QString &subnet, int port, QJsonObject *answer) {
  QProcess p;
  QElapsedTimer timer;
  timer.start();
  p.start(labelctl, {"--files", files, "--json", "discover", "--subnet", subnet, "--port", QString::number(port)});
  p.waitForFinished(-1);
  const double seconds = timer.elapsed() / 1000.0;
  *answer = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  return seconds;
}

QString Host(int last) { return QString("127.0.1.%1").arg(last); }

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // 234 full queues take a listener and their fillers each.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  const QString bin = QCoreApplication::applicationDirPath() + "/";
  QTemporaryDir dir;
  const QString data = dir.path() + "/files/";
  QDir().mkpath(data);
  for (const QString &name : QDir(bin + "files").entryList(QDir::Files))
    if (name != "PrinterList.txt") QFile::copy(bin + "files/" + name, data + name);

  // The answering printers spread over the range; one port for every address.
  std::vector<std::unique_ptr<labelsim::Server>> sims;
  std::vector<std::unique_ptr<bench::DeadPort>> silent;
  int port = 0;
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    sims.clear();
    silent.clear();
    int candidate = 0;
    bool bound = true;
    for (int last = 1; last <= 254 && bound; ++last) {
      if (last % 12 == 5 && static_cast<int>(sims.size()) < kAnswering) {
        labelsim::Profile profile;
        labelsim::builtinProfile("tspl", &profile);
        labelsim::setSerial(&profile, QString("BENCH%1").arg(last).toLatin1());
        sims.push_back(std::make_unique<labelsim::Server>(profile));
        candidate = sims.back()->start(candidate, false, Host(last));
        bound = candidate > 0;
      } else {
        silent.push_back(std::make_unique<bench::DeadPort>(qPrintable(Host(last)), candidate, false));
        if (candidate == 0) candidate = silent.back()->port();
        bound = silent.back()->port() == candidate && candidate > 0;
      }
    }
    if (bound) port = candidate;
  }
  if (port == 0 || static_cast<int>(sims.size()) != kAnswering) {
    std::fprintf(stderr, "discovery_bench: no port free on all of 127.0.1.1 to 127.0.1.254\n");
    return 1;
  }
  ::usleep(bench::DeadPort::kSettleMs * 1000);  // every filler's handshake has completed

  QJsonObject one, all;
  const double silentOne = Discover(bin + "labelctl", data, Host(2) + "/32", port, &one);
  const double sweep = Discover(bin + "labelctl", data, "127.0.1.0/24", port, &all);
  int identified = 0;
  for (const QJsonValue &v : all["printers"].toArray())
    if (v.toObject()["identified"].toBool()) ++identified;
  const int rounds = static_cast<int>(std::ceil(254.0 / kConcurrency));
  const double ratio = sweep / (silentOne * rounds);
  std::printf("one silent address: %.2f s (%d answered)\n", silentOne, static_cast<int>(one["printers"].toArray().size()));
  std::printf("127.0.1.0/24, %d answering, %d silent: %.2f s, %d of %d tried, %d identified\n", kAnswering,
              static_cast<int>(silent.size()), sweep, all["tried"].toInt(), all["addresses"].toInt(), identified);
  std::printf("ratio to one silent address x ceil(254/%d) = %d: %.2f (goal <= 1.5)\n", kConcurrency, rounds, ratio);
  return ratio <= 1.5 && identified == kAnswering ? 0 : 1;
}
