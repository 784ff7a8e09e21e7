/*
 * Carries out the program's message, file-choice, program-start and port-list requests with Qt's
 * own dialogs and system classes. Message boxes attach to whichever window is active, while file
 * choosers take their parent from the caller. Both block until the user answers, running a nested
 * event loop, so timers and other events may be handled before the call returns.
 */
#include "windows/common/qt_services.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QHash>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>

namespace {
// The modal dialog comes first, because a box attached to a window behind it could be hidden; with
// no active window either, the box has no parent.
QWidget *activeParent() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }
}  // namespace

void QtMessageService::error(const QString &title, const QString &text) {
  QMessageBox::critical(activeParent(), title, text);
}

void QtMessageService::information(const QString &title, const QString &text) {
  QMessageBox::information(activeParent(), title, text);
}

bool QtMessageService::confirm(const QString &title, const QString &text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, activeParent());
  // Enter, Escape and closing the box all count as Cancel, so true needs a deliberate OK.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return box.exec() == QMessageBox::Ok;
}

void QtMessageService::plain(const QString &text) {
  QMessageBox::information(activeParent(), QApplication::applicationName(), text);
}

bool QtMessageService::errorOffering(const QString &title, const QString &text, const QString &offer) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, activeParent());
  QPushButton *why = box.addButton(offer, QMessageBox::HelpRole);
  why->setObjectName(QStringLiteral("btnWhy"));
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  // An added button has no standard-button code, so the clicked pointer is compared instead of the
  // result of exec().
  return box.clickedButton() == why;
}

QString QtFileChooser::openFile(QWidget *parent, const QString &title, const QString &filter, const QString &folder) {
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QStringList QtFileChooser::openFiles(QWidget *parent, const QString &title, const QString &filter, const QString &folder) {
  return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

bool QtProgramStarter::start(const QString &path, QString *error) {
  if (!QFileInfo(path).isFile()) {
    // A missing file is reported by its path, a failed launch by the system's reason.
    if (error) *error = path;
    return false;
  }
  QProcess p;
  p.setProgram(path);
  p.setWorkingDirectory(QFileInfo(path).absolutePath());
  qint64 pid = 0;
  // Detached, so true means only that the program started; it may outlive this one.
  if (!p.startDetached(&pid)) {
    if (error) *error = p.errorString();
    return false;
  }
  return true;
}

QtPortEnumerator::QtPortEnumerator(const portio::LinkSettings &settings) : DevicePorts(settings) { watch(); }

QStringList QtPortEnumerator::ports(const QString &kind) {
  QStringList names;
  if (kind == "COM") {
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) names << info.portName() + ":";
  } else if (kind == "LPT") {
    for (const QString &dir : {QStringLiteral("/dev"), QStringLiteral("/dev/usb")}) {
      // Device nodes are listed only with QDir::System. /dev/lp0 becomes "lp0:" and /dev/usb/lp0
      // becomes "usb/lp0:"; a folder that does not exist adds nothing.
      for (const QString &n : QDir(dir).entryList({"lp*"}, QDir::System | QDir::Files, QDir::Name))
        names << (dir == "/dev" ? n : "usb/" + n) + ":";
    }
  }
  return names;
}

std::unique_ptr<QTranslator> InstallQtTranslation(const QString &languageId) {
  static const QHash<QString, QString> locales = {{"2052", "zh_CN"}, {"1028", "zh_TW"}, {"1041", "ja"}};
  const QString locale = locales.value(languageId);
  if (locale.isEmpty()) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
  // The application does not take ownership, so the caller must hold the returned pointer. "1041",
  // for example, loads qtbase_ja.
  QCoreApplication::installTranslator(translator.get());
  return translator;
}
