// The main window's buttons that open the diagnostics windows.
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "windows/diag/test_text_window.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {
struct DiagButtons : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  // Declared after the context, so the window is destroyed first; it holds a reference to that
  // context.
  std::unique_ptr<MainWindow> w;

  void open(const QString &name, const QStringList &lists = {}) {
    // A test may call open twice. The old window has to go before t is replaced, because it still
    // uses the old context. The model lists and the printer list are written before the new
    // context and window are made.
    w.reset();
    for (const QString &l : lists) app.setModelList(l, name + ",");
    app.writeFile("files/PrinterList.txt", (name + "|NET|NET,127.0.0.1\r\n").toUtf8());
    t = std::make_unique<TestContext>(app.path());
    w = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool"}, 1033);
    w->show();
    // Drops what opening the main window did, so created() and trace() report just the effects of
    // the button.
    t->devices.events.clear();
  }

  // Clicks a button whose action opens a modal window; `inside` runs in that window, then it
  // is closed. The watchdog closes whatever is left, so a failure cannot hang the run.
  QString clickModal(const char *button, const std::function<void(QWidget *)> &inside) {
    // Has to exist before the click, because click() does not return until the modal window has
    // closed.
    ModalAnswer answer([&](QDialog *m) { inside(m); });
    w->findChild<QPushButton *>(button)->click();
    return answer.opened();
  }
  QStringList created(SdkKind kind) const {
    QStringList c;
    for (const auto &e : t->devices.events)
      if (e.kind == kind && e.what == "create") c << e.arg;
    return c;
  }
};
}  // namespace

TEST_F(DiagButtons, PrinterInformationOpensAfterTheOpeningStepsAndFills) {
  open("KV-M730");
  // Replies are queued in the order in which they are read: first four bytes, 00 00 30 39 or
  // 12345, then the three version bytes 1, 2, 3 that show as V 1.2.3.
  t->devices.reply(QByteArray("\x00\x00\x30\x39", 4));
  t->devices.reply(QByteArray("\x01\x02\x03", 3));
  QString version;
  const QString opened = clickModal("btnPrinterInformation", [&](QWidget *m) {
    version = m->findChild<QLabel *>("lblFirmwareVerV")->text();
  });
  EXPECT_EQ(opened, QString("PrinterInfoWindow"));
  EXPECT_EQ(version, QString("V 1.2.3"));
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(DiagButtons, TestTextOpensTheWindowOfTheKindAndRecreatesThePrinterObject) {
  open("KV-M730", {"PaperWidth56"});
  QString range;
  EXPECT_EQ(clickModal("btnPrintText",
                       [&](QWidget *m) { range = m->findChild<QLabel *>("lblMultiple1")->text(); }),
            QString("LabelTestTextWindow"));
  // The upper end comes from the PaperWidth56 list that open put this model in.
  EXPECT_EQ(range, QString("(10-56)mm"));
  EXPECT_EQ(created(SdkKind::Tspl), QStringList({"KVM73"}));

  open("KV-B200");  // detected as kind 0
  t->devices.reply(QByteArray(1, '\0'));
  EXPECT_EQ(clickModal("btnPrintText", [](QWidget *) {}), QString("PlainTestTextWindow"));
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
}

TEST_F(DiagButtons, CommandConsoleOpensAndThePrinterObjectIsMadeAgain) {
  open("KV-M730");
  EXPECT_EQ(clickModal("btnCommandTest", [](QWidget *) {}), QString("CommandConsoleWindow"));
  // The console works with an Esc object of its own; the Tspl object is the main window's, made
  // again afterwards.
  EXPECT_EQ(created(SdkKind::Esc), QStringList({"KVM73"}));
  EXPECT_EQ(created(SdkKind::Tspl), QStringList({"KVM73"}));
  EXPECT_EQ(t->devices.trace(SdkKind::Esc), QString("create,close"));  // closing closes the port
  EXPECT_TRUE(t->messages.shown.isEmpty());

  // Both creations fail now, the one for the console and the one after it, so the message appears
  // twice.
  t->devices.createResult = -9;
  clickModal("btnCommandTest", [](QWidget *) {});
  EXPECT_EQ(t->messages.texts(), QStringList({"Could not create the printer object:-9",
                                              "Could not create the printer object:-9"}));
}
