/*
 * Drives the printer entry dialog through its widgets and checks what it leaves behind: lines in
 * PrinterList.txt, shown messages and recorded device calls. The first tests use a dialog of their
 * own, where PrepareAdd or PrepareModify loads the controls and a click on OK writes the entry.
 * Others open it from the main window, with a handler that answers the modal dialog, to see that
 * the list and the selected printer follow. Ports, devices and messages come from the test
 * context, so the expected values are the ones each test sets there or the dialog's defaults.
 */
#include "base/ansi_codepage.h"
#include "base/data_files.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"
#include "windows/main/printer_manage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Member order matters: the context needs the folder's path and the dialog needs the context.
// Destruction runs the other way, so the dialog goes first.
struct PrinterManageFixture : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  PrinterDialog dlg{*t.ctx};

  // Runs after the dialog is constructed, so these port names reach its lists only because the
  // Prepare calls and port kind changes fill them later. Tests that need other ports or names must
  // set them before PrepareAdd or PrepareModify.
  void SetUp() override {
    t.ctx->Start({"labeltool"}, 1033);
    t.ports.com = {"COM1:", "COM3:"};
    t.ports.lpt = {"LPT1:", "LPT2:"};
  }
  // The finders give null for an unknown object name and the tests use the result unchecked, so
  // renaming a widget in the dialog crashes them instead of failing an expectation.
  QComboBox *combo(const char *name) { return dlg.findChild<QComboBox *>(name); }
  QLineEdit *address() { return dlg.findChild<QLineEdit *>("txtIPAddress"); }
  QPushButton *button(const char *name) { return dlg.findChild<QPushButton *>(name); }
  QWidget *panel(const char *name) { return dlg.findChild<QWidget *>(name); }
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent by
  // hand; without it the panels would not follow.
  void pickKind(const QString &kind) {
    QComboBox *c = combo("cmbPortType");
    c->setCurrentIndex(c->findText(kind));
    emit c->activated(c->currentIndex());  // as the user's choice does
  }
  QStringList fileLines() const { return LoadTextLines(app.files() + "PrinterList.txt"); }
};
}  // namespace

// Stored entries match the lists regardless of case and of the list's trailing colon: "com"
// selects COM, "COM3" selects "COM3:" and "lpt2" selects "LPT2:". PortStringFromControls drops the
// colon again and gives "LPT2".
TEST_F(PrinterManageFixture, ModifyPreselectsTheEntrysSettings) {
  dlg.PrepareModify(0, {"KV-E58", "com", "COM3,BAUDRATE_57600"});
  // Child widgets report isVisible() as false until their window is shown, so the panel checks
  // need this.
  dlg.show();
  EXPECT_EQ(combo("cmbPrinterName")->currentText(), QString("KV-E58"));
  EXPECT_EQ(combo("cmbPortType")->currentText(), QString("COM"));
  EXPECT_TRUE(panel("pnlSerial")->isVisible());
  EXPECT_FALSE(panel("pnlUSB")->isVisible());
  EXPECT_EQ(combo("cmbSerialList")->currentText(), QString("COM3:"));
  EXPECT_EQ(combo("cmbBaudrate")->currentText(), QString("57600"));

  dlg.PrepareModify(0, {"Not listed", "LPT", "lpt2"});
  EXPECT_EQ(combo("cmbPrinterName")->currentText(), QString("Not listed"));  // kept, not replaced by the first name
  EXPECT_EQ(combo("cmbParallel")->currentText(), QString("LPT2:"));
  EXPECT_EQ(dlg.PortStringFromControls("LPT"), QString("LPT2"));
}

// The entry sits at index 1 behind another one, so a save to the wrong row would show in the file.
TEST_F(PrinterManageFixture, ModifyOfANetworkEntryRoundTrips) {
  t.ctx->printerList().writeLines({"KV-M730|USB|USB", "KV-B200|NET|NET,10.0.0.7"});
  dlg.PrepareModify(1, {"KV-B200", "NET", "NET,10.0.0.7"});
  dlg.show();
  EXPECT_EQ(address()->text(), QString("10.0.0.7"));
  button("btnOK")->click();
  EXPECT_TRUE(dlg.isOk());
  EXPECT_EQ(fileLines(), QStringList({"KV-M730|USB|USB", "KV-B200|NET|NET,10.0.0.7"}));
}

TEST_F(PrinterManageFixture, PortKindChangesFillTheirPanels) {
  dlg.PrepareAdd();
  dlg.show();
  EXPECT_TRUE(panel("pnlUSB")->isVisible());
  pickKind("COM");
  EXPECT_EQ(combo("cmbSerialList")->currentText(), QString("COM1:"));
  EXPECT_EQ(combo("cmbBaudrate")->currentText(), QString("115200"));
  EXPECT_EQ(dlg.PortStringFromControls("COM"), QString("COM1,BAUDRATE_115200"));
  pickKind("NET");
  EXPECT_EQ(address()->text(), QString("192.168.0.33"));
  EXPECT_EQ(dlg.PortStringFromControls("NET"), QString("NET,192.168.0.33"));
  EXPECT_EQ(dlg.PortStringFromControls("XYZ"), QString("Invalid"));
}

TEST_F(PrinterManageFixture, AddAppendsTheDefaultLine) {
  t.ctx->printerList().writeLines({"KV-E58|USB|USB"});
  dlg.PrepareAdd();
  dlg.show();
  button("btnOK")->click();
  EXPECT_EQ(fileLines(), QStringList({"KV-E58|USB|USB", "KV-M730|USB|USB"}));
}

TEST_F(PrinterManageFixture, WithoutSerialPortsOkSavesAnEmptyPortName) {
  // With no port to select, both parts of the port string stay empty: nothing before the comma and
  // nothing after BAUDRATE_.
  t.ports.com.clear();
  dlg.PrepareAdd();
  dlg.show();
  pickKind("COM");
  EXPECT_EQ(combo("cmbSerialList")->currentIndex(), -1);
  button("btnOK")->click();
  EXPECT_EQ(fileLines().last(), QString("KV-M730|COM|,BAUDRATE_"));
}

TEST_F(PrinterManageFixture, AFailedWriteKeepsTheDialogOpen) {
  t.ctx->printerList().writeLines({"A|USB|USB"});
  // Index 5 lies beyond the single line written above, which makes the save fail.
  dlg.PrepareModify(5, {"A", "USB", "USB"});  // the entry is no longer in the file
  dlg.show();
  button("btnOK")->click();
  EXPECT_FALSE(dlg.isOk());
  EXPECT_TRUE(dlg.isVisible());
  // ASSERT rather than EXPECT, as the next line reads element 0 and must not run on an empty list.
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(fileLines(), QStringList({"A|USB|USB"}));
}

TEST_F(PrinterManageFixture, ConnectionTestUsesItsOwnObjectAndTheTrimmedName) {
  t.ctx->CompanyPrinterNames = {" KV-B200"};  // a leading blank
  dlg.PrepareAdd();
  dlg.show();
  pickKind("NET");
  button("btnConnectTest")->click();
  EXPECT_EQ(t.devices.events[0].what, QString("create"));
  EXPECT_EQ(t.devices.events[0].arg, QString("KVB20"));
  EXPECT_EQ(t.devices.events[1].arg, QString("NET,192.168.0.33"));
  // The exact trace also shows that preparing the dialog and choosing NET touch no device.
  EXPECT_EQ(t.devices.trace(), QString("create,open,close"));
  EXPECT_EQ(t.messages.texts(), QStringList({"Connected successfully."}));

  t.devices.createResult = -2;
  button("btnConnectTest")->click();
  EXPECT_EQ(t.messages.texts().last(), QString("Could not create the printer object:-2"));
  EXPECT_EQ(t.devices.count("open"), 1);  // nothing opened after a failed creation

  // The test leaves the focus on its button; Enter then confirms the dialog, it does not test again.
  button("btnConnectTest")->setFocus();
  QTest::keyClick(button("btnConnectTest"), Qt::Key_Return);
  // The two creations are the successful test and the failed one; a third would mean that Enter
  // had pressed the test button.
  EXPECT_EQ(t.devices.count("create"), 2);
  EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
}

TEST(PrinterManageFromMainWindow, ModifyThroughTheMainWindowReloadsTheList) {
  TempAppFolder app;
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\nKV-E58|USB|USB\r\n");
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  // Answer the modal dialog: switch to NET, type an address, OK.
  ModalAnswer answer([&](QDialog *dlg) {
    QComboBox *kind = dlg->findChild<QComboBox *>("cmbPortType");
    kind->setCurrentIndex(kind->findText("NET"));
    emit kind->activated(kind->currentIndex());
    dlg->findChild<QLineEdit *>("txtIPAddress")->setText("127.0.0.1");
    dlg->findChild<QPushButton *>("btnOK")->click();
  });
  // The click returns only once the modal dialog has closed, so the answer has to be set up before
  // it.
  w.findChild<QPushButton *>("btnModifyPrinter")->click();
  EXPECT_EQ(answer.opened(), QString("PrinterDialog"));
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"KV-M730|NET|NET,127.0.0.1", "KV-E58|USB|USB"}));
  EXPECT_EQ(t.ctx->current.PortString, QString("NET,127.0.0.1"));
  EXPECT_EQ(w.selectedIndex(), 0);
}

TEST(PrinterManageFromMainWindow, ClosingAfterATestGivesTheSelectedPrinterItsObjectBack) {
  TempAppFolder app;
  app.writeFile("files/PrinterList.txt", "KV-E58|USB|USB\r\n");
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  ModalAnswer answer([&](QDialog *dlg) {
    dlg->findChild<QPushButton *>("btnConnectTest")->click();  // object for KV-M730, the first name
    dlg->findChild<QPushButton *>("btnClose")->click();
  });
  w.findChild<QPushButton *>("btnAddPrinter")->click();
  EXPECT_EQ(answer.opened(), QString("PrinterDialog"));
  QStringList created;
  for (const auto &e : t.devices.events)
    if (e.what == "create") created << e.arg;
  // The main window creates KVE58 for its selected printer, the connection test replaces it with
  // KVM73, and closing the dialog brings KVE58 back although nothing was added.
  EXPECT_EQ(created, QStringList({"KVE58", "KVM73", "KVE58"}));
}

// Confirming an entry unchanged writes it back as it was, whatever this system calls its port.
TEST_F(PrinterManageFixture, ModifyUnchangedKeepsTheEntry) {
  struct Case {
    PrinterEntry entry;
    QStringList com, lpt, companyNames;
    // Text expected in the port list; null where the entry is USB or NET and neither port list
    // applies.
    const char *shownPort;
  };
  // Kept because one case empties the company names, and the context is shared by the whole loop.
  const QStringList names = t.ctx->CompanyPrinterNames;
  const Case cases[] = {
      {{"KV-E58", "COM", "COM3,BAUDRATE_57600"}, {"ttyS0:", "ttyS2:", "ttyUSB0:"}, {}, names, "COM3:"},
      {{"KV-E58", "LPT", "LPT2"}, {}, {"lp0:", "lp1:", "usb/lp0:"}, names, "LPT2:"},
      {{"KV-E58", "COM", "COM7,BAUDRATE_230400"}, {"ttyS0:"}, {}, names, "COM7:"},  // not here now, rate not listed
      {{"KV-E58", "COM", "ttyUSB0,BAUDRATE_9600"}, {"ttyS0:", "ttyUSB0:"}, {}, names, "ttyUSB0:"},
      {{"KV-E58", "LPT", "usb/lp0"}, {}, {"lp0:", "usb/lp0:"}, names, "usb/lp0:"},
      {{"Custom-9", "USB", "USB"}, {}, {}, {}, nullptr},  // without the company name list
      {{"KV-M730", "USB", "USB:SN-NOT-HERE"}, {}, {}, names, nullptr},  // a USB printer not attached now
      {{"KV-M730", "USB", "USB@1-2"}, {}, {}, names, nullptr},
      {{"Custom-9", "NET", "NET,10.0.0.7"}, {}, {}, names, nullptr},
  };
  // One dialog serves all cases in turn, so each PrepareModify must also clear what the previous
  // entry left in the controls.
  for (const Case &c : cases) {
    t.ports.com = c.com;
    t.ports.lpt = c.lpt;
    t.ctx->CompanyPrinterNames = c.companyNames;
    t.ctx->printerList().writeLines({"A|USB|USB", c.entry.line()});
    dlg.PrepareModify(1, c.entry);
    dlg.show();
    if (c.shownPort) {
      QComboBox *ports = combo(c.entry.portKind == "COM" ? "cmbSerialList" : "cmbParallel");
      EXPECT_EQ(ports->currentText(), QString(c.shownPort)) << c.entry.line().toStdString();
    }
    button("btnOK")->click();
    EXPECT_TRUE(dlg.isOk());
    EXPECT_EQ(fileLines(), QStringList({"A|USB|USB", c.entry.line()})) << c.entry.line().toStdString();
  }
  // The rate the entry added is not offered to the next entry.
  t.ctx->CompanyPrinterNames = names;
  t.ports.com = {"ttyS0:"};
  dlg.PrepareAdd();
  pickKind("COM");
  // A leftover 230400 from the COM7 case would make this seven.
  EXPECT_EQ(combo("cmbBaudrate")->count(), 6);
  EXPECT_EQ(combo("cmbBaudrate")->currentText(), QString("115200"));
}

TEST_F(PrinterManageFixture, LineBreaksAndBarsInTheAddressAreRefused) {
  t.ctx->printerList().writeLines({"A|USB|USB"});
  dlg.PrepareAdd();
  dlg.show();
  pickKind("NET");
  // Accepted as typed, a line break would split the entry into two lines of the file, and a bar
  // would add a field to it.
  for (const char *typed : {"10.0.0.1\r\nKV-M730|USB|USB", "10.0.0.1\nX", "10.0.0.1|USB"}) {
    address()->setText(typed);
    button("btnOK")->click();
    EXPECT_FALSE(dlg.isOk()) << typed;
    EXPECT_TRUE(dlg.isVisible());
  }
  const QString refused = "A printer entry cannot contain line breaks, other control characters or the character \"|\": ";
  // Only the first refused character is named: the first text also holds LF and bars, yet the
  // message says CR.
  EXPECT_EQ(t.messages.texts(), QStringList({refused + "CR (0x0D)", refused + "LF (0x0A)", refused + "| (0x7C)"}));
  EXPECT_EQ(fileLines(), QStringList({"A|USB|USB"}));
}

TEST_F(PrinterManageFixture, TheDialogCannotBeResized) {
  dlg.PrepareAdd();
  dlg.show();
  // Equal minimum and maximum sizes are what fixes a Qt window's size.
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  EXPECT_GE(dlg.width(), 385);
  EXPECT_GE(dlg.height(), 277);
}

namespace {
// The code page is shared state outside the test, so the old one is saved before the new one is
// set and restored on scope exit, also when an assertion leaves the test early.
struct CodePageScope {
  explicit CodePageScope(int cp) : saved(ansi::codePage()) { ansi::setCodePage(cp); }
  ~CodePageScope() { ansi::setCodePage(saved); }
  int saved;
};

// Reads raw bytes, since decoded text could hide a changed byte. A file that cannot be opened
// gives the same empty result as an empty one.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(PrinterListSaving, AddKeepsTheBytesOfTheOtherLines) {
  CodePageScope westernCodePage(1252);  // where the first name's bytes stand for no character
  TempAppFolder app;
  const QByteArray foreign("\x81\x40\xB4\xF2KV|USB|USB\r\n", 12);
  app.writeFile("files/PrinterList.txt", foreign + "KV-E58|NET|NET,10.0.0.7\r\n");
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  ModalAnswer answer([](QDialog *dlg) { dlg->findChild<QPushButton *>("btnOK")->click(); });
  w.findChild<QPushButton *>("btnAddPrinter")->click();
  // The old content must come back byte for byte with only the default entry added at the end;
  // decoding and encoding it again could lose bytes such as 0x81, which 1252 leaves undefined.
  EXPECT_EQ(fileBytes(app.files() + "PrinterList.txt"),
            foreign + "KV-E58|NET|NET,10.0.0.7\r\nKV-M730|USB|USB\r\n");
}
