// Printers found rather than typed, in the windows: the printer dialog's lists of attached USB
// printers and serial adapters (following plugging), "Find Printers" against virtual printers on
// loopback addresses only, a printer already in the list pointed out, and the main window's
// attached / not attached and listed-twice states.
#include "link/device_ports.h"
#include "support/fake_devices.h"
#include "support/fakes.h"
#include "support/loopback_printers.h"
#include "support/modal.h"
#include "windows/main/find_printers.h"
#include "windows/main/main_window.h"
#include "windows/main/printer_manage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Every printer gets the same maker and model, so the tests tell them apart only by serial number,
// plug position and the shared flag. An empty `serial` stands for a printer that reports none.
portio::UsbPrinter usbPrinter(const char *node, const char *place, const char *serial, bool shared = false) {
  portio::UsbPrinter p;
  p.node = node;
  p.busPlace = place;
  p.identity = {"KV Printers", "KV-M730", serial};
  p.serialShared = shared;
  return p;
}

// `dlg` is built from `*t.ctx`, so it has to stay declared after `t`, and `t` after `app`. The
// device lists in `t.ports` are filled by each test before PrepareAdd, which is when the dialog is
// expected to offer them.
struct DialogLists : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  PrinterDialog dlg{*t.ctx};
  void SetUp() override { t.ctx->Start({"labeltool"}, 1033); }
  QComboBox *combo(const char *name) { return dlg.findChild<QComboBox *>(name); }
  QLabel *label(const char *name) { return dlg.findChild<QLabel *>(name); }
  QStringList items(const char *name) {
    QStringList texts;
    for (int i = 0; i < combo(name)->count(); ++i) texts << combo(name)->itemText(i);
    return texts;
  }
  // QComboBox emits `activated` only when a user picks an entry, not on setCurrentIndex, so it is
  // emitted by hand to make the dialog react as it would to a real choice.
  void pickKind(const QString &kind) {
    QComboBox *c = combo("cmbPortType");
    c->setCurrentIndex(c->findText(kind));
    emit c->activated(c->currentIndex());
  }
};

TEST_F(DialogLists, UsbPrintersAreOfferedByWhatTheySayAboutThemselves) {
  // One printer for each way of naming: a serial number of its own gives USB:SN-A, no serial
  // number falls back to the plug position as USB@1-2, and a serial number that another printer
  // shares is no use for telling them apart, so it also becomes USB@1-3.
  t.ports.usb = {usbPrinter("/dev/usb/lp0", "1-1", "SN-A"), usbPrinter("/dev/usb/lp1", "1-2", ""),
                 usbPrinter("/dev/usb/lp2", "1-3", "SAME", true)};
  dlg.PrepareAdd();
  dlg.show();
  EXPECT_EQ(items("cmbUsbPrinter"), (QStringList{"USB", "USB:SN-A", "USB@1-2", "USB@1-3"}));
  EXPECT_EQ(combo("cmbUsbPrinter")->currentText(), QString("USB"));  // as before: whichever is first
  EXPECT_EQ(dlg.PortStringFromControls("USB"), QString("USB"));
  const struct {
    int index;
    const char *description;
  } shown[] = {
      {0, "Whichever USB printer is found first (after plugging in again it may be another)."},
      {1, "KV Printers KV-M730 · serial number SN-A · now /dev/usb/lp0"},
      {2, "KV Printers KV-M730 · no serial number · found by where it is plugged in (1-2) · now /dev/usb/lp1"},
      {3, "KV Printers KV-M730 · serial number SAME · another printer reports the same serial number · found by "
          "where it is plugged in (1-3) · now /dev/usb/lp2"},
  };
  // The indexes follow the combo's order, with the plain USB entry at 0 and the three printers
  // after it. Each selection must refresh the label by itself, without `activated`.
  for (const auto &s : shown) {
    combo("cmbUsbPrinter")->setCurrentIndex(s.index);
    EXPECT_EQ(label("lblUsbDevice")->text(), QString::fromUtf8(s.description));
  }
  combo("cmbUsbPrinter")->setCurrentIndex(1);
  EXPECT_EQ(dlg.PortStringFromControls("USB"), QString("USB:SN-A"));
  dlg.findChild<QPushButton *>("btnOK")->click();
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt").last(), QString("KV-M730|USB|USB:SN-A"));
}

TEST_F(DialogLists, SerialAdaptersAreOfferedUnderTheirStableNamesBesideTheirPassingNames) {
  // The first adapter resolves to ttyUSB0, which the plain list also holds, and both entries are
  // expected to stay. The second resolves to ttyACM3, which is not in the plain list, and is
  // offered under its stable name alone.
  t.ports.com = {"ttyS0:", "ttyUSB0:"};
  t.ports.adapters = {{"/dev/serial/by-id/usb-FTDI_A50-if00-port0", "/dev/ttyUSB0", {"FTDI", "FT232R", "A50"}},
                      {"/dev/serial/by-id/usb-other-if00-port0", "/dev/ttyACM3", {"Other", "", ""}}};
  dlg.PrepareAdd();
  dlg.show();
  pickKind("COM");
  EXPECT_EQ(items("cmbSerialList"), (QStringList{"ttyS0:", "ttyUSB0:", "/dev/serial/by-id/usb-FTDI_A50-if00-port0:",
                                                 "/dev/serial/by-id/usb-other-if00-port0:"}));
  combo("cmbSerialList")->setCurrentIndex(2);
  // The colon that ends the entry in the combo is not part of the stored port string; the baud
  // rate follows the bare path after a comma.
  EXPECT_EQ(dlg.PortStringFromControls("COM"), QString("/dev/serial/by-id/usb-FTDI_A50-if00-port0,BAUDRATE_115200"));
  // Marked as gone before the line is loaded for editing: the stored port must still be the
  // selected entry, with the label telling that it is absent, so that opening a line does not
  // change its port.
  t.ports.attachedPorts.insert("/dev/serial/by-id/usb-FTDI_A50-if00-port0", false);
  dlg.PrepareModify(0, {"KV-E58", "COM", "/dev/serial/by-id/usb-FTDI_A50-if00-port0,BAUDRATE_115200"});
  EXPECT_EQ(combo("cmbSerialList")->currentText(), QString("/dev/serial/by-id/usb-FTDI_A50-if00-port0:"));
  EXPECT_EQ(label("lblSerialDevice")->text(), QString("Not attached now."));
}

// The real enumerator on a device tree of the test's own: the lists follow plugging while the
// dialog is open, and a chosen printer that goes stays chosen, said to be not attached.
TEST(DialogFollowsDevices, ListsChangeAsPrintersAndAdaptersComeAndGo) {
  TempAppFolder app;
  TestContext t(app.path());
  FakeDeviceTree tree;
  DevicePorts ports(tree.settings());
  ports.watch();
  // The same fakes as in `t`, except that the enumerator is the real one. The dialog therefore has
  // to be built on this second context, since `t.ctx` knows only the fake ports.
  Services services{&t.messages, &t.files, &t.clock, &t.programs, &ports, &t.devices};
  AppContext ctx(app.path(), services);
  ctx.Start({"labeltool"}, 1033);
  PrinterDialog dlg(ctx);
  dlg.PrepareAdd();
  dlg.show();
  auto *usb = dlg.findChild<QComboBox *>("cmbUsbPrinter");
  auto *serial = dlg.findChild<QComboBox *>("cmbSerialList");
  // Created before anything is plugged in, so no signal is missed. Each `wait` runs the event loop
  // until the next devicesChanged and returns false after 3 seconds without one, which ends the
  // test instead of checking stale lists.
  QSignalSpy changed(&ports, &PortEnumerator::devicesChanged);
  // With an empty device tree only the general USB entry is offered, so the first printer plugged
  // in must appear at index 1.
  ASSERT_EQ(usb->count(), 1);

  tree.plugPrinter("lp0", "1-1", "MFG:KV Printers;MDL:KV-M730;", "SN-A", tree.file("a"));
  ASSERT_TRUE(changed.wait(3000));
  ASSERT_EQ(usb->count(), 2);
  EXPECT_EQ(usb->itemText(1), QString("USB:SN-A"));
  // Chosen now so that unplugging it later tests the kept selection; an entry that is merely
  // listed would not show that rule.
  usb->setCurrentIndex(1);

  tree.plugAdapter("usb-FTDI_A50-if00-port0", "2-1", "A50", tree.file("ttyUSB0"));
  ASSERT_TRUE(changed.wait(3000));
  const QString byId = tree.path("serial/by-id/usb-FTDI_A50-if00-port0") + ":";
  EXPECT_NE(serial->findText(byId), -1);

  tree.unplugPrinter("lp0");
  ASSERT_TRUE(changed.wait(3000));
  EXPECT_EQ(usb->currentText(), QString("USB:SN-A"));
  EXPECT_EQ(dlg.findChild<QLabel *>("lblUsbDevice")->text(), QString("Not attached now."));
  tree.unplugAdapter("usb-FTDI_A50-if00-port0");
  ASSERT_TRUE(changed.wait(3000));
  EXPECT_EQ(serial->findText(byId), -1);
}

TEST_F(DialogLists, APrinterAlreadyInTheListIsPointedOutBeforeItIsSaved) {
  t.ctx->printerList().writeLines({"KV-M730|USB|USB", "KV-B200|NET|NET,10.0.0.7", "KV-M730|USB|USB:SN-A"});
  dlg.PrepareAdd();
  dlg.show();
  pickKind("NET");
  dlg.findChild<QLineEdit *>("txtIPAddress")->setText("10.0.0.7:9100");  // the same printer, written otherwise
  dlg.findChild<QPushButton *>("btnOK")->click();
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Confirm);
  EXPECT_EQ(t.messages.shown[0].text, QString("This printer is already in the list (line 2: KV-B200). Save it anyway?"));
  EXPECT_FALSE(dlg.isOk());  // answered Cancel: nothing written
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt").size(), 3);
  t.messages.confirmAnswers = {true};
  dlg.findChild<QPushButton *>("btnOK")->click();
  EXPECT_TRUE(dlg.isOk());
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt").last(), QString("KV-M730|NET|NET,10.0.0.7:9100"));

  // Modifying a line into itself asks nothing; into another line's printer it does.
  t.messages.shown.clear();
  // The index counts from 0, so 2 is the third line, USB:SN-A, whereas the message above counts
  // lines from 1. The edited line must be left out of the comparison, or every unchanged save
  // would ask.
  dlg.PrepareModify(2, {"KV-M730", "USB", "USB:SN-A"});
  dlg.findChild<QPushButton *>("btnOK")->click();
  EXPECT_TRUE(t.messages.shown.isEmpty());
  EXPECT_TRUE(dlg.isOk());
}

// Virtual printers on 127.0.0.2 and 127.0.0.3 and a full accept queue on 127.0.0.4; the
// search is of 127.0.0.0/29 only.
struct FindPrinters : ::testing::Test {
  // `network` has to be started before `port` is read, and the tests pass that port to the search
  // because the virtual printers do not listen on a fixed one known in advance.
  TempAppFolder app;
  TestContext t{app.path(), true};
  LoopbackPrinters network;
  int port = 0;

  void SetUp() override {
    t.ctx->Start({"labeltool"}, 1033);
    ASSERT_TRUE(network.start({{"127.0.0.2", "tspl", "SIM-2"}, {"127.0.0.3", "esc", "SIM-3"}}, {"127.0.0.4"}));
    port = network.port;
  }
  static QStringList row(QTreeWidgetItem *item) {
    QStringList texts;
    for (int c = 0; c < 4; ++c) texts << item->text(c);
    return texts;
  }
  // Compares the first column, the port string, and returns null when no row has it, so the tests
  // also use it to check that a printer is absent.
  QTreeWidgetItem *rowOf(QTreeWidget *list, const QString &port) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == port) return list->topLevelItem(i);
    return nullptr;
  }
  QString net(const char *host) const { return network.net(host); }
};

TEST_F(FindPrinters, FindsIdentifiesAndHandsTheChosenPrinterToTheDialog) {
  t.ports.usb = {usbPrinter("/dev/usb/lp0", "1-1", "SN-A")};
  t.ctx->printerList().writeLines({"KV-E58|NET|" + net("127.0.0.3")});
  PrinterDialog dlg(*t.ctx);
  dlg.PrepareAdd();
  dlg.show();
  // Set up before the click below, because the finder is modal and that click returns only after
  // it closes. The lambda works the finder while it is open; a failed ASSERT inside leaves only
  // the lambda.
  ModalAnswer answer([&](QDialog *finder) {
    auto *list = finder->findChild<QTreeWidget *>("lvFound");
    ASSERT_TRUE(rowOf(list, "USB:SN-A"));  // attached devices at once, before any search
    finder->findChild<QLineEdit *>("txtSubnet")->setText("127.0.0.0/29");
    finder->findChild<QLineEdit *>("txtPort")->setText(QString::number(port));
    finder->findChild<QPushButton *>("btnSearch")->click();  // returns once the search has ended
    EXPECT_EQ(finder->findChild<QLabel *>("lblState")->text(), QString("Searched the 6 addresses of 127.0.0.0/29: %1 found.")
                                                                  .arg(list->topLevelItemCount() - 1));
    QTreeWidgetItem *tspl = rowOf(list, net("127.0.0.2"));
    QTreeWidgetItem *esc = rowOf(list, net("127.0.0.3"));
    ASSERT_TRUE(tspl && esc);
    EXPECT_EQ(row(tspl), (QStringList{net("127.0.0.2"), "TSPL", "SIM-2", ""}));
    EXPECT_EQ(row(esc), (QStringList{net("127.0.0.3"), "ESC", "SIM-3", "already in the list (line 1: KV-E58)"}));
    EXPECT_FALSE(rowOf(list, net("127.0.0.4")));  // never accepted
    list->setCurrentItem(tspl);
    tspl->setSelected(true);
    finder->findChild<QPushButton *>("btnUse")->click();
  });
  dlg.findChild<QPushButton *>("btnFindPrinters")->click();
  EXPECT_EQ(answer.opened(), QString("FindPrintersDialog"));
  // Using a found row must set both the kind of port and the address fields, so that the dialog
  // builds the same port string the finder showed.
  EXPECT_EQ(dlg.SelectedPortKind(), QString("NET"));
  EXPECT_EQ(dlg.PortStringFromControls("NET"), net("127.0.0.2"));
}

TEST_F(FindPrinters, StopEndsASearchAndSaysHowFarItCame) {
  FindPrintersDialog finder(*t.ctx);
  finder.show();
  // The full queue answers nothing until each connection's timeout: one at a time it takes long.
  finder.findChild<QLineEdit *>("txtSubnet")->setText("127.0.0.4/32");
  finder.findChild<QLineEdit *>("txtPort")->setText(QString::number(port));
  auto *search = finder.findChild<QPushButton *>("btnSearch");
  // Queued before the search begins, since `search->click()` blocks until the search ends. The
  // timer fires while the search keeps the event loop running, and the click inside it reaches the
  // same button, which now reads Stop.
  QTimer::singleShot(200, search, [search] {
    EXPECT_EQ(search->text(), QString("Stop"));
    EXPECT_TRUE(search->isEnabled());
    search->click();
  });
  search->click();
  EXPECT_EQ(search->text(), QString("Search"));
  // A /32 is searched as its single address. The connection still pending when the search stops
  // does not count as done, hence 0 of 1.
  EXPECT_EQ(finder.findChild<QLabel *>("lblState")->text(), QString("Stopped after 0 of 1 addresses: 0 found."));
}

TEST_F(FindPrinters, ARangeItWillNotSearchIsSaidAndNothingIsSent) {
  FindPrintersDialog finder(*t.ctx);
  finder.show();
  // A /8 spans 16,777,216 addresses, far above the limit of 4096, so it is refused although it is
  // written correctly.
  finder.findChild<QLineEdit *>("txtSubnet")->setText("10.0.0.0/8");
  finder.findChild<QPushButton *>("btnSearch")->click();
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].text,
            QString("\"10.0.0.0/8\" is not a subnet such as 192.168.1.0/24, or it holds more than 4096 addresses."));
  // The subnet is made valid first so that the port, above 65535, is the only thing left to
  // refuse.
  finder.findChild<QLineEdit *>("txtSubnet")->setText("127.0.0.4/32");
  finder.findChild<QLineEdit *>("txtPort")->setText("70000");
  finder.findChild<QPushButton *>("btnSearch")->click();
  EXPECT_EQ(t.messages.shown.last().text, QString("The port must be a number from 1 to 65535."));
}

TEST(MainWindowStates, AttachedNotAttachedAndListedTwiceFollowTheDevices) {
  TempAppFolder app;
  app.writeFile("files/PrinterList.txt",
                "KV-M730|USB|USB:SN-A\r\nKV-M730|USB|USB:SN-B\r\nKV-B200|NET|NET,10.0.0.7\r\nKV-E58|COM|ttyUSB0,BAUDRATE_9600\r\n"
                "KV-B200|NET|NET,10.0.0.7:9100\r\n");
  TestContext t(app.path());
  // The keys are the port strings as they stand in the list, for COM including the baud rate.
  t.ports.attachedPorts = {{"USB:SN-A", true}, {"USB:SN-B", false}, {"ttyUSB0,BAUDRATE_9600", true}};
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  auto *list = w.findChild<QTreeWidget *>("lvPrinterList");
  // Reads the fourth column afresh on each call, so the same lambda serves before and after the
  // change.
  auto states = [&] {
    QStringList s;
    for (int i = 0; i < list->topLevelItemCount(); ++i) s << list->topLevelItem(i)->text(3);
    return s;
  };
  EXPECT_EQ(states(), (QStringList{"attached", "not attached", "listed twice", "attached", "listed twice"}));
  EXPECT_EQ(list->topLevelItem(2)->toolTip(3), QString("The same printer as line 5."));
  t.ports.attachedPorts["USB:SN-A"] = false;
  t.ports.attachedPorts["USB:SN-B"] = true;
  // Changing the map alone tells the window nothing; it is this signal that makes it ask for the
  // states again.
  emit t.ports.devicesChanged();
  EXPECT_EQ(states().mid(0, 2), (QStringList{"not attached", "attached"}));
}

}  // namespace
