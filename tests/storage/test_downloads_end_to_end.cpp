// The user-font and update-file windows, opened from the main window, against the virtual
// printer over TCP: what the printer stored must be the file, byte for byte.
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"

#include "download_fixture.h"
#include "link/port_devices.h"
#include "support/live_printer.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace downloadtest;

namespace {
// The waits of the exchanges are recorded, not waited: the printer does not need them.
struct DownloadsEndToEnd : ::testing::Test {
  TempAppFolder app;
  ScriptedMessages messages;
  ScriptedFiles files;
  RecordingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  PortDeviceFactory devices;
  // The order matters at the end of a test: members are destroyed in reverse, so the window goes
  // before its context, and the context before the printer and the services it points to.
  std::unique_ptr<LivePrinter> sim;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<MainWindow> main;

  // These reads wait in real time, unlike the recorded pauses, so the limit keeps an unanswered
  // one short.
  void SetUp() override { devices.setReadTimeoutMs(300); }

  // The printer must be running before its address is written to the list, and the list must be
  // there before the context and main window are made. A failed ASSERT leaves only this function,
  // not the test that called it.
  void open(const QString &printer, labelsim::Profile profile) {
    sim = std::make_unique<LivePrinter>(profile);
    ASSERT_TRUE(sim->start());
    app.writeFile("files/PrinterList.txt", (printer + "|NET|" + sim->net() + "\r\n").toUtf8());
    Services s{&messages, &files, &clock, &programs, &ports, &devices};
    ctx = std::make_unique<AppContext>(app.path(), s);
    main = std::make_unique<MainWindow>(*ctx, QStringList{"labeltool"}, 1033);
    main->show();
  }
  static labelsim::Profile memory() {
    labelsim::Profile p;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(labelsim::builtinProfile("memory", &p));
    p.storage.updateEndQuietMs = 50;  // the update file has ended once the line is quiet this long
    return p;
  }
  QString file(const QString &name, const QByteArray &bytes) const {
    app.writeFile(name, bytes);
    return app.path() + name;
  }
};
}  // namespace

TEST_F(DownloadsEndToEnd, FontButtonOfAUserFontPrinterDownloadsTheFont) {
  open("KV-J580", memory());  // in "x1"
  // 2500 = 1024 + 1024 + 452, so the last packet is padded; the stored font must come out without
  // that padding.
  const QByteArray font = FileOf(2500);
  const QString path = file("font.bin", font);
  // Set up before the click, because the dialog is opened and handled while click() is still
  // running.
  ModalAnswer answer([&](QDialog *d) {
    auto *w = qobject_cast<UserFontWindow *>(d);
    ASSERT_NE(w, nullptr);
    w->findChild<QComboBox *>("cmbFontID")->setCurrentText("BIG5");
    w->findChild<QLineEdit *>("txtFileName")->setText(path);
    w->btnDownloadClick();
  });
  main->findChild<QPushButton *>("Button1")->click();
  EXPECT_EQ(answer.opened(), "UserFontWindow");
  EXPECT_EQ(messages.texts(), QStringList{"Download finished."});
  // Stored under the lower-case name sent in the start line.
  EXPECT_EQ(sim->stored("userfont", "big5"), font) << sim->log().join('\n').toStdString();
}

TEST_F(DownloadsEndToEnd, UpdateButtonOfAnUpdatePrinterInstallsTheUpdateFile) {
  open("KV-U410", memory());  // in "IsbtnGDL"
  const QString path = file("fw.bin", TwoSections());
  // Answers the file question that Button2Click() asks.
  files.answers = {path};
  messages.confirmAnswers = {true};
  ModalAnswer answer([&](QDialog *d) {
    auto *w = qobject_cast<UpdateFileWindow *>(d);
    ASSERT_NE(w, nullptr);
    w->Button2Click();
    // The button is enabled only after the sections have been read, which needs the event loop.
    QTRY_VERIFY(w->findChild<QPushButton *>("btnDownload")->isEnabled());
    w->btnDownloadClick();
  });
  main->findChild<QPushButton *>("btnDFU")->click();
  EXPECT_EQ(answer.opened(), "UpdateFileWindow");
  ASSERT_EQ(messages.shown.size(), 2);
  EXPECT_EQ(messages.shown[0].kind, ShownMessage::Confirm);
  EXPECT_EQ(messages.texts()[1], QString("Download finished.")) << sim->log().join('\n').toStdString();
  // The printer keeps each section's data under the name from its header, without the header
  // itself.
  EXPECT_EQ(sim->stored("update", "boot.bin"), FileOf(100));
  EXPECT_EQ(sim->stored("update", "app.bin"), FileOf(3000));
  EXPECT_TRUE(sim->log().contains("update file of 2 sections ended -> final status 0"));
}
