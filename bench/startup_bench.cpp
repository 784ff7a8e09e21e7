// Start-up cost of labeltool: time from process start to the first paint of the main window,
// against a bare Qt window, and the cost of one language text lookup.
// Prints the medians and their ratio (goal: at most 1.3; a lookup under 20 us).
#include "ops/app_context.h"
#include "windows/common/qt_services.h"
#include "link/port_devices.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Ends the process at the first paint of the watched window.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      std::printf("painted\n");
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

int child(int argc, char **argv, const QByteArray &kind, const QString &appFolder) {
  QApplication app(argc, argv);
  FirstPaint watcher;
  if (kind != "main") {
    QWidget w;
    if (kind == "text") {
      // The first text drawn loads the system's font database; a window without text does not.
      auto *b = new QPushButton(QStringLiteral("Connection Test"), &w);
      b->move(10, 10);
    }
    w.installEventFilter(&watcher);
    w.resize(498, 549);
    w.show();
    return app.exec();
  }
  QtMessageService messages;
  QtFileChooser files;
  SteadyClock clock;  // the exchanges wait on the printer worker
  QtProgramStarter programs;
  QtPortEnumerator ports;
  PortDeviceFactory devices;
  AppContext ctx(appFolder, Services{&messages, &files, &clock, &programs, &ports, &devices});
  MainWindow w(ctx, app.arguments(), 1033);
  w.installEventFilter(&watcher);
  w.show();
  return app.exec();
}

double medianMs(const QString &program, const QStringList &args, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForReadyRead(30000);
    times.push_back(t.nsecsElapsed() / 1e6);
    p.waitForFinished(30000);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc >= 3 && QByteArray(argv[1]) == "--child") {
    return child(1, argv, QByteArray(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
  }
  QCoreApplication app(argc, argv);
  // A copy of the application folder, so the benchmark never writes the built tree's printer list.
  QTemporaryDir dir;
  const QString bin = QCoreApplication::applicationDirPath();
  QProcess::execute("cp", {"-r", bin + "/files", bin + "/icons", dir.path()});
  const QString folder = dir.path() + "/";
  const int runs = 7;
  const QString self = QCoreApplication::applicationFilePath();
  medianMs(self, {"--child", "bare"}, 1);  // warm the caches once
  const double bare = medianMs(self, {"--child", "bare"}, runs);
  const double text = medianMs(self, {"--child", "text", folder}, runs);
  const double full = medianMs(self, {"--child", "main", folder}, runs);
  std::printf("first paint, bare Qt window: %.1f ms\n", bare);
  std::printf("first paint, bare Qt window with one text button: %.1f ms\n", text);
  std::printf("first paint, labeltool main window: %.1f ms\n", full);
  std::printf("ratio to the bare window: %.2f (goal <= 1.30)\n", full / bare);
  std::printf("ratio to the window with text: %.2f\n", full / text);

  IniReader reader(folder + "files/");
  Language lang(&reader);
  lang.Resolve(1033, {});
  lang.LoadSharedTexts();
  const int lookups = 200000;
  QElapsedTimer t;
  t.start();
  qsizetype sink = 0;
  for (int i = 0; i < lookups; ++i) sink += lang.text("FormMain_Label_btnQuit").size();
  const double us = t.nsecsElapsed() / 1e3 / lookups;
  std::printf("LangText lookup: %.2f us (goal < 20 us)%s\n", us, sink ? "" : " ");
  return 0;
}
