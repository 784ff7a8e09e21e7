// guide_shots: the program's main window on the offscreen platform, its buttons pressed one after
// the other, and every window that opens saved as a PNG picture for the user guide. Run by
// scripts/screenshots.sh, which starts the virtual printers and lays out the data folder.
//   guide_shots OUTPUT_FOLDER SUFFIX [PROGRAM ARGUMENTS...]
//   guide_shots --compare GUIDE_FOLDER FRESH_FOLDER   the guide's pictures against fresh ones
// A step names a button of the main window and the picture of the window it opens.
#include "ops/app_context.h"
#include "windows/common/qt_services.h"
#include "link/port_devices.h"
#include "windows/main/main_window.h"

#include "windows/common/exchange_runner.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// Add Printer with an attached USB printer chosen, then Find Printers searching the loopback
// addresses of the virtual printers (127.0.0.0/29 on their port: never any other address).
const QString kFindStep = QStringLiteral("@find");

// Devices for the pictures, as a computer with two label printers and a serial adapter has them.
class GuidePorts : public QtPortEnumerator {
 public:
  QList<portio::UsbPrinter> usbPrinters() override {
    portio::UsbPrinter a, b;
    a.node = "/dev/usb/lp0";
    a.busPlace = "1-1.2";
    a.identity = {"KV Printers", "KV-M730", "KVM7352304"};
    b.node = "/dev/usb/lp1";
    b.busPlace = "1-1.3";
    b.identity = {"KV Printers", "KV-M730", "KVM7352331"};
    return {a, b};
  }
  std::optional<bool> attached(const QString &portString) override {
    for (const portio::UsbPrinter &p : usbPrinters())
      if (p.portString() == portString) return true;
    return QtPortEnumerator::attached(portString);
  }
  QList<portio::SerialAdapter> serialAdapters() override {
    return {{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB0",
             {"FTDI", "FT232R USB UART", "A50285BI"}}};
  }
};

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
    {kFindStep, QString()},                   // printer-management-usb, find-printers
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

  // The steps of kFindStep: true while it goes on.
  bool findTick() {
    if (findStage_ == 0) return false;
    if (clock_.elapsed() < kSettleMs || ExchangeRunning()) return true;
    QWidget *manage = nullptr, *finder = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (w->objectName() == "FormPrinterManage") manage = w;
      if (w->objectName() == "FormFindPrinters") finder = w;
    }
    clock_.restart();
    if (findStage_ == 1 && manage) {
      if (auto *usb = manage->findChild<QComboBox *>("cmbUsbPrinter"); usb && usb->count() > 1) usb->setCurrentIndex(1);
      QApplication::processEvents();
      save(manage, "printer-management-usb");
      findStage_ = 2;
      QMetaObject::invokeMethod(manage->findChild<QAbstractButton *>("btnFindPrinters"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    } else if (findStage_ == 2 && finder) {
      finder->findChild<QLineEdit *>("txtSubnet")->setText("127.0.0.0/29");
      finder->findChild<QLineEdit *>("txtPort")->setText(QString::number(simPort_));
      findStage_ = 3;
      QMetaObject::invokeMethod(finder->findChild<QAbstractButton *>("btnSearch"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    } else if (findStage_ == 3 && finder) {
      save(finder, "find-printers");
      qobject_cast<QDialog *>(finder)->reject();
      findStage_ = 4;
    } else if (findStage_ == 4 || findClock_.elapsed() > kGiveUpMs * 2) {
      if (findStage_ != 4) std::fprintf(stderr, "guide_shots: Find Printers did not come up\n"), ++failures;
      if (finder) qobject_cast<QDialog *>(finder)->reject();
      if (manage) qobject_cast<QDialog *>(manage)->reject();
      findStage_ = 0;
    }
    return findStage_ != 0;
  }

  void tick() {
    if (findTick()) return;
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
    if (step.button == kFindStep) {
      auto *list = main_->findChild<QTreeWidget *>(QStringLiteral("lvPrinterList"));
      const QString first = list && list->topLevelItemCount() > 0 ? list->topLevelItem(0)->text(2) : QString();
      simPort_ = first.section(':', -1).toInt();  // NET,127.0.0.1:PORT
      findStage_ = 1;
      findClock_.restart();
      QMetaObject::invokeMethod(main_->findChild<QAbstractButton *>("btnAddPrinter"), &QAbstractButton::click,
                                Qt::QueuedConnection);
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
  int findStage_ = 0;  // kFindStep: 1 dialog, 2 finder, 3 searched, 4 closing
  int simPort_ = 0;
  QElapsedTimer findClock_;
  QTimer timer_;
  QElapsedTimer clock_;
};

// Pictures of the same window taken on two runs differ in a few pixels (the virtual printers' free
// port numbers in the doctor's findings: up to 0.6% measured, a caret, a list's timing); a changed
// layout or size differs in many more, and a changed size always fails.
constexpr int kChannelSlack = 48;         // a pixel differs when a colour channel moves more
constexpr double kMostDifferent = 0.015;  // the share of differing pixels a picture may have

// Every fresh picture against the guide's of the same name: 0 when all match, else 1, each
// mismatch said on stderr. A guide picture with no fresh one is no longer made: also a mismatch.
int Compare(const QString &guideFolder, const QString &freshFolder) {
  int mismatches = 0;
  const QStringList fresh = QDir(freshFolder).entryList({"*.png"}, QDir::Files, QDir::Name);
  const QStringList guide = QDir(guideFolder).entryList({"*.png"}, QDir::Files, QDir::Name);
  for (const QString &name : guide) {
    if (fresh.contains(name)) continue;
    std::fprintf(stderr, "%s: no such window was pictured\n", qPrintable(QDir(guideFolder).filePath(name)));
    ++mismatches;
  }
  for (const QString &name : fresh) {
    const QString path = QDir(guideFolder).filePath(name);
    const QImage a = QImage(path).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QDir(freshFolder).filePath(name)).convertToFormat(QImage::Format_RGB32);
    if (a.isNull()) {
      std::fprintf(stderr, "%s: missing\n", qPrintable(path));
      ++mismatches;
      continue;
    }
    if (a.size() != b.size()) {
      std::fprintf(stderr, "%s: %dx%d, the window is %dx%d now\n", qPrintable(path), a.width(), a.height(),
                   b.width(), b.height());
      ++mismatches;
      continue;
    }
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
      const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x)
        differing += std::abs(qRed(ra[x]) - qRed(rb[x])) > kChannelSlack ||
                     std::abs(qGreen(ra[x]) - qGreen(rb[x])) > kChannelSlack ||
                     std::abs(qBlue(ra[x]) - qBlue(rb[x])) > kChannelSlack;
    }
    const double share = double(differing) / (qint64(a.width()) * a.height());
    std::printf("%s: %.2f%% of the pixels differ\n", qPrintable(path), share * 100);
    if (share > kMostDifferent) {
      std::fprintf(stderr, "%s: %.2f%% of the pixels differ from the window now (at most %.2f%%)\n",
                   qPrintable(path), share * 100, kMostDifferent * 100);
      ++mismatches;
    }
  }
  return mismatches == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) {
    QGuiApplication app(argc, argv);
    return Compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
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
  GuidePorts ports;
  PortDeviceFactory devices(portio::LinkSettings::fromEnvironment());
  Services services{&messages, &files, &clock, &programs, &ports, &devices};
  AppContext ctx(LocateFolders(QCoreApplication::applicationDirPath(), FolderEnvironment::fromSystem()), services);

  MainWindow window(ctx, QStringList{QStringLiteral("labeltool")} + args.mid(3));
  window.show();
  Shooter shooter(&window, args[1], args[2]);
  app.exec();
  return shooter.failures == 0 ? 0 : 1;
}
