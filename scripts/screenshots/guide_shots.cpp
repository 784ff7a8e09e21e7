// guide_shots: the program's main window on the offscreen platform, its buttons pressed one after
// the other, and every window that opens saved as a PNG picture for the user guide. Run by
// scripts/screenshots.sh, which starts the virtual printers and lays out the data folder.
//   guide_shots OUTPUT_FOLDER SUFFIX [PROGRAM ARGUMENTS...]
// A step names a button of the main window and the picture of the window it opens.
#include "ops/app_context.h"
#include "windows/common/qt_services.h"
#include "link/port_devices.h"
#include "windows/main/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {
struct Step {
  // objectName of the main window's button; empty: the main window itself; kServiceStep: the
  // main window after switching to the service layout.
  QString button;
  QString picture;
};
const QString kServiceStep = QStringLiteral("@service");
// Selects the second printer of the list (one that cannot be reached), as a click does.
const QString kSecondPrinterStep = QStringLiteral("@second");

// The windows of the main window's buttons, in the order the guide shows them.
const QList<Step> kSteps{
    {QString(), "main-window"},
    {"btnAddPrinter", "printer-management"},
    {"btnConnectTest", "connection-test"},
    {"btnPrinterInformation", "printer-information"},
    {"btnPrintText", "test-text"},
    {"btnParameterSetting", "parameter-setting"},
    {"btnTemplateManager", "template-manager"},
    {kServiceStep, "main-window-service"},
    {"btnCommandTest", "command-console"},
    {kSecondPrinterStep, QString()},
    {"btnConnectTest", "connection-failed"},  // then "Why?": connection-why
};

constexpr int kSettleMs = 1500;  // a window's exchanges end within this after it opens
constexpr int kGiveUpMs = 8000;  // a button that opens nothing (not offered for the model)

class Shooter : public QObject {
 public:
  Shooter(QWidget *main, QString folder, QString suffix)
      : main_(main), folder_(std::move(folder)), suffix_(std::move(suffix)) {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(200);
    clock_.start();
  }
  int failures = 0;

 private:
  QWidget *openWindow() const {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != main_ && w->isVisible() && w->isWindow() && !w->inherits("QMenu")) return w;
    return nullptr;
  }

  void save(QWidget *w, const QString &name) {
    const QString file = QDir(folder_).filePath(name + "-" + suffix_ + ".png");
    if (!w->grab().save(file, "PNG", 9)) {
      std::fprintf(stderr, "guide_shots: cannot write %s\n", qPrintable(file));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(file));
    }
  }

  void tick() {
    if (clock_.elapsed() < kSettleMs) return;
    QWidget *open = openWindow();
    if (open) {
      // A window the last button opened (or a message it raised): its picture, then it closes.
      save(open, pictureName_.isEmpty() ? QStringLiteral("window") : pictureName_);
      pictureName_.clear();
      if (auto *why = open->findChild<QAbstractButton *>(QStringLiteral("btnWhy"))) {
        pictureName_ = QStringLiteral("connection-why");  // the doctor's findings come next
        QMetaObject::invokeMethod(why, &QAbstractButton::click, Qt::QueuedConnection);
      } else if (auto *dialog = qobject_cast<QDialog *>(open)) dialog->reject();
      else open->close();
      clock_.restart();
      return;
    }
    if (!pictureName_.isEmpty() && clock_.elapsed() < kGiveUpMs) return;  // still waiting for it
    if (!pictureName_.isEmpty()) std::fprintf(stderr, "guide_shots: nothing opened for %s\n", qPrintable(pictureName_));
    pictureName_.clear();
    if (next_ >= kSteps.size()) {
      timer_.stop();
      QApplication::quit();
      return;
    }
    const Step step = kSteps[next_++];
    clock_.restart();
    if (step.button == kServiceStep) {
      if (auto *action = main_->findChild<QAction *>(QStringLiteral("actServiceMode"))) action->trigger();
      QApplication::processEvents();
    }
    if (step.button == kSecondPrinterStep) {
      auto *list = main_->findChild<QTreeWidget *>(QStringLiteral("lvPrinterList"));
      if (QTreeWidgetItem *item = list ? list->topLevelItem(1) : nullptr) {
        list->setCurrentItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
      }
      return;
    }
    if (step.button.isEmpty() || step.button == kServiceStep) {
      save(main_, step.picture);
      return;
    }
    auto *button = main_->findChild<QAbstractButton *>(step.button);
    if (!button || !button->isVisible() || !button->isEnabled()) return;  // not offered here
    pictureName_ = step.picture;
    // Queued: a modal window runs its own loop, in which this timer goes on ticking.
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
  }

  QWidget *main_;
  QString folder_, suffix_, pictureName_;
  int next_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
};
}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("labeltool"));
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: guide_shots OUTPUT_FOLDER SUFFIX [PROGRAM ARGUMENTS...]\n");
    return 2;
  }
  QtMessageService messages;
  QtFileChooser files;
  SteadyClock clock;
  QtProgramStarter programs;
  QtPortEnumerator ports;
  PortDeviceFactory devices(portio::LinkSettings::fromEnvironment());
  Services services{&messages, &files, &clock, &programs, &ports, &devices};
  AppContext ctx(LocateFolders(QCoreApplication::applicationDirPath(), FolderEnvironment::fromSystem()), services);

  T_frmMain_Label window(ctx, QStringList{QStringLiteral("labeltool")} + args.mid(3));
  window.show();
  Shooter shooter(&window, args[1], args[2]);
  app.exec();
  return shooter.failures == 0 ? 0 : 1;
}
