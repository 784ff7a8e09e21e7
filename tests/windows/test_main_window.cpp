/*
 * Drives the main window against fake devices and message boxes. A test writes a printer list into
 * a temporary folder, opens the window, clicks or presses keys, and then checks the current
 * printer in the context, the recorded device events, the boxes shown and the list file on disk.
 * Canned results and answers must be set before the click that uses them. The event record starts
 * with the window's creation, so a test compares the whole trace, counts from a saved number or
 * clears it first.
 */
#include "base/data_files.h"
#include "labeltool_version.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QScreen>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Members are destroyed in reverse order: the window goes before the context it was given, and the
// context before its folder.
struct MainWindowFixture : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<MainWindow> w;

  // A null printerList leaves the file as it is, which by default means missing. Before a second
  // call, reset w: assigning t destroys the old context, and the old window would still refer to
  // it.
  void open(const QByteArray &printerList, QStringList args = {"labeltool"}, int systemLanguage = 1033) {
    if (!printerList.isNull()) app.writeFile("files/PrinterList.txt", printerList);
    t = std::make_unique<TestContext>(app.path());
    w = std::make_unique<MainWindow>(*t->ctx, args, systemLanguage);
    w->show();
  }
  QTreeWidget *list() const { return w->findChild<QTreeWidget *>("lvPrinterList"); }
  QPushButton *button(const char *name) const { return w->findChild<QPushButton *>(name); }
  // The click goes to the viewport because visualItemRect gives viewport coordinates.
  void clickRow(int row) {
    QTreeWidgetItem *item = list()->topLevelItem(row);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
  }
  // The point is 3 pixels above the lower edge, which is empty as long as the rows do not fill the
  // viewport.
  void clickEmptySpace() {
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(5, list()->viewport()->height() - 3));
  }
  // Grid cell of a function button, as (row, column).
  std::pair<int, int> cell(const char *name) const {
    // The cast is unchecked, so gpbFunction must keep a QGridLayout.
    auto *grid = static_cast<QGridLayout *>(w->findChild<QGroupBox *>("gpbFunction")->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(button(name)), &row, &col, &rs, &cs);
    return {row, col};
  }
};
}  // namespace

TEST_F(MainWindowFixture, StartsWithTheDefaultListInTheSystemLanguage) {
  open(QByteArray(), {"labeltool"}, 1049);  // Russian is not listed: the default language, English
  EXPECT_EQ(t->ctx->language.id(), QString("1033"));
  EXPECT_EQ(w->windowTitle(), QString("Label Printer Tool  V" LABELTOOL_VERSION));
  EXPECT_EQ(button("btnQuit")->text(), QString("Quit"));
  EXPECT_EQ(button("Button1")->text(), QString("Font Download"));
  ASSERT_EQ(w->entryCount(), 1);
  // The test wrote no list, so the window had to make the default line and save it as well as show
  // it.
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"KV-M730|USB|USB"}));
  EXPECT_EQ(t->ctx->current.PrinterName, QString("KV-M730"));
  EXPECT_EQ(t->ctx->current.SdkModel, QString("KVM73"));
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Tspl);
  // The single entry cannot be deleted, so the button is off from the start.
  EXPECT_FALSE(button("btnDeletePrinter")->isEnabled());
  // Every selection creates the printer object for the SDK model.
  EXPECT_EQ(t->devices.events.back().what, QString("create"));
  EXPECT_EQ(t->devices.events.back().arg, QString("KVM73"));
}

TEST_F(MainWindowFixture, CommandLineChoosesTheLanguage) {
  // The argument wins over the system language: 1033 is passed, yet 2052 is chosen.
  open(QByteArray(), {"labeltool", "-CN"}, 1033);
  EXPECT_EQ(t->ctx->language.id(), QString("2052"));
  EXPECT_EQ(button("btnQuit")->text(), QString("退出"));
}

TEST_F(MainWindowFixture, SelectionFillsCurrentPrinterAndArrangesButtons) {
  open("KV-M730|USB|USB\r\nKV-E58|COM|COM3,BAUDRATE_115200\r\nUnmapped|NET|NET,10.0.0.7\r\nKV-J580|USB|USB\r\n");
  EXPECT_TRUE(button("Button1")->isVisibleTo(w.get()));  // KV-M730 is in "IsbtnDLF"
  EXPECT_EQ(cell("Button1"), std::make_pair(3, 1));
  EXPECT_EQ(w->functionGridRows(), 4);

  clickRow(1);  // in "NIsbtnStartLearn", in neither font list
  EXPECT_EQ(w->selectedIndex(), 1);
  EXPECT_EQ(t->ctx->current.PrinterName, QString("KV-E58"));
  EXPECT_EQ(t->ctx->current.PortString, QString("COM3,BAUDRATE_115200"));
  // Two different treatments are checked here: btnStartLearn stays in place but is disabled, while
  // Button1 is hidden altogether.
  EXPECT_FALSE(button("btnStartLearn")->isEnabled());
  EXPECT_TRUE(button("btnStartLearn")->isVisibleTo(w.get()));
  EXPECT_FALSE(button("Button1")->isVisibleTo(w.get()));
  // Rows count from 0, so btnFactorySetting in row 3 still makes 4 rows although Button1 is gone.
  EXPECT_EQ(w->functionGridRows(), 4);
  EXPECT_EQ(cell("btnFactorySetting"), std::make_pair(3, 0));

  clickRow(2);  // no key in the printer map
  // A name without a mapping falls back to this model instead of keeping the one of the row
  // selected before.
  EXPECT_EQ(t->ctx->current.SdkModel, QString("NB10"));
  EXPECT_TRUE(button("btnStartLearn")->isEnabled());

  clickRow(3);  // in "x1"
  EXPECT_TRUE(button("Button1")->isVisibleTo(w.get()));

  // Saved before the click, so that the checks below show neither the printer nor the number of
  // device events changed.
  const CurrentPrinter before = t->ctx->current;
  const size_t events = t->devices.events.size();
  clickEmptySpace();
  EXPECT_EQ(w->selectedIndex(), 3);
  EXPECT_EQ(t->ctx->current.PrinterName, before.PrinterName);
  EXPECT_EQ(list()->selectedItems().size(), 1);
  EXPECT_EQ(list()->indexOfTopLevelItem(list()->selectedItems().first()), 3);
  EXPECT_EQ(t->devices.events.size(), events);  // nothing created again
}

TEST_F(MainWindowFixture, ACommandSetDoesNotCarryOverToAnotherPrinter) {
  open("KV-M730|USB|USB\r\nKV-E58|USB|USB\r\n");
  // Stands in for a detection that found ESC on the first printer.
  t->ctx->current.ProtocolKind = CommandSet::Esc;
  clickRow(1);
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Tspl);  // never asked: TSPL, as every printer starts
}

// A list that is there but cannot be read (here a folder of that name: every user fails to
// read it) is reported, and never replaced by the default line.
TEST_F(MainWindowFixture, AListThatCannotBeReadIsReportedAndKept) {
  app.writeFile("files/PrinterList.txt/keep", "A|USB|USB\r\n");
  // The null list matters here: open must not try to write a file where the folder stands.
  open(QByteArray());
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_TRUE(t->messages.texts()[0].startsWith(t->ctx->LangText("_Err_ReadPrinterList") + ":\n"))
      << t->messages.texts()[0].toStdString();
  // A missing file would have given one default entry, so 0 shows that unreadable and missing are
  // told apart.
  EXPECT_EQ(w->entryCount(), 0);
  EXPECT_TRUE(QFileInfo(app.files() + "PrinterList.txt/keep").exists());
}

TEST_F(MainWindowFixture, DeleteAsksAndRewritesTheListButNeverBelowOneEntry) {
  open("A|USB|USB\r\nB|USB|USB\r\nC|USB|USB\r\n");
  clickRow(2);
  t->messages.confirmAnswers = {false};
  button("btnDeletePrinter")->click();
  EXPECT_EQ(w->entryCount(), 3);  // Cancel keeps everything
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Confirm);
  EXPECT_EQ(t->messages.shown[0].title, QString("Warning"));
  EXPECT_EQ(t->messages.shown[0].text, QString("Delete the printer \"C\" (USB) from the list?"));  // names it

  t->messages.confirmAnswers = {true};
  button("btnDeletePrinter")->click();
  // Row 2 was the last, so the selection moves up to row 1. Deleting row 0 further down keeps
  // index 0, which is then B.
  EXPECT_EQ(w->selectedIndex(), 1);
  EXPECT_EQ(t->ctx->current.PrinterName, QString("B"));
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"A|USB|USB", "B|USB|USB"}));

  clickRow(0);
  t->messages.confirmAnswers = {true};
  button("btnDeletePrinter")->click();
  EXPECT_EQ(w->selectedIndex(), 0);
  EXPECT_EQ(t->ctx->current.PrinterName, QString("B"));
  EXPECT_FALSE(button("btnDeletePrinter")->isEnabled());
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"B|USB|USB"}));
}

TEST_F(MainWindowFixture, NoPrintersAndNoCompanyNamesDisablesThePrinterActions) {
  // With this file empty there is no name to make a default line from, so the missing list gives
  // no entry.
  app.writeFile("files/CompanyPrinterList_Label.txt", "");
  open(QByteArray());
  EXPECT_EQ(w->entryCount(), 0);
  for (const char *name : {"btnAddPrinter", "btnModifyPrinter", "btnDeletePrinter", "btnConnectTest"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  EXPECT_FALSE(w->findChild<QGroupBox *>("gpbFunction")->isEnabled());
}

TEST_F(MainWindowFixture, ConnectionTestReportsAndAlwaysCloses) {
  open("KV-M730|NET|NET,127.0.0.1\r\n");
  button("btnConnectTest")->click();
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Information);
  EXPECT_EQ(t->messages.shown[0].text, QString("Connected successfully."));
  // The create comes from opening the window and the click adds open,close.
  EXPECT_EQ(t->devices.trace(), QString("create,open,close"));

  // Still 5 after the retry inside PortOpen: reported with code 5.
  t->devices.openResults = {5, 5};
  // Each 5 is used by one open, and each open is followed by a close, so this click adds
  // open,close,open,close to the trace.
  button("btnConnectTest")->click();
  ASSERT_EQ(t->messages.shown.size(), 2);
  EXPECT_EQ(t->messages.shown[1].kind, ShownMessage::Error);
  EXPECT_EQ(t->messages.shown[1].title, QString("Error"));
  EXPECT_EQ(t->messages.shown[1].text, QString("Could not open the port:5"));
  EXPECT_EQ(t->devices.trace(), QString("create,open,close,open,close,open,close"));
}

// The steps of open are written out here because createResult must be set after the context exists
// and before the window's constructor creates the printer object.
TEST_F(MainWindowFixture, AFailedObjectCreationIsReportedAndLaterOpensGetMinusSix) {
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\n");
  t = std::make_unique<TestContext>(app.path());
  t->devices.createResult = -3;
  w = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool"}, 1033);
  w->show();
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].text, QString("Could not create the printer object:-3"));
  button("btnConnectTest")->click();
  // No open result was queued: -6 comes from the missing printer object, not from the port.
  EXPECT_EQ(t->messages.shown.last().text, QString("Could not open the port:-6"));
}

TEST_F(MainWindowFixture, KeyboardSelectionIsWhatTheButtonsActOn) {
  open("A|NET|NET,10.0.0.1\r\nB|NET|NET,10.0.0.2\r\nC|NET|NET,10.0.0.3\r\n");
  clickRow(0);
  // Counted after the click, so only the creation caused by the Down key is measured.
  const int created = t->devices.count("create");
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(w->selectedIndex(), 1);
  EXPECT_EQ(t->ctx->current.PrinterName, QString("B"));
  EXPECT_EQ(t->ctx->current.PortString, QString("NET,10.0.0.2"));
  EXPECT_EQ(t->devices.count("create"), created + 1);  // the selection step ran once for the change

  // Cleared so that front() is the first event of the button press, which must open B's port and
  // not that of the row clicked earlier.
  t->devices.events.clear();
  t->messages.confirmAnswers = {true};
  button("btnFactorySetting")->click();
  ASSERT_FALSE(t->devices.events.empty());
  EXPECT_EQ(t->devices.events.front().what, QString("open"));
  EXPECT_EQ(t->devices.events.front().arg, QString("NET,10.0.0.2"));
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({QByteArray("\x1B\x21\x52", 3)}));

  QTest::keyClick(list(), Qt::Key_Down);
  t->messages.confirmAnswers = {true};
  button("btnDeletePrinter")->click();
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"A|NET|NET,10.0.0.1", "B|NET|NET,10.0.0.2"}));
  EXPECT_EQ(w->selectedIndex(), 1);
  EXPECT_EQ(t->ctx->current.PrinterName, QString("B"));
  // Arrow keys start from the current item, so it has to follow the selection after a deletion;
  // the Up key below relies on it to reach A.
  EXPECT_EQ(list()->currentItem()->text(0), QString("B"));

  QTest::keyClick(list(), Qt::Key_Up);
  t->messages.confirmAnswers = {true};
  button("btnDeletePrinter")->click();
  EXPECT_EQ(LoadTextLines(app.files() + "PrinterList.txt"), QStringList({"B|NET|NET,10.0.0.2"}));
  EXPECT_EQ(t->ctx->current.PrinterName, QString("B"));
}

TEST_F(MainWindowFixture, AfterAnEscDetectedPrinterTheNextPrinterStillSpeaksTspl) {
  open("KV-B200|USB|USB\r\nKV-M730|USB|USB\r\n");  // KV-B200 has two command sets
  t->devices.reply(QByteArray(1, '\0'));           // and answers the probe with ESC
  button("btnPrinterInformation")->click();
  // An ESC printer is refused this function with a message. value(0) gives an empty string if no
  // box came up, so the check fails without an index error.
  EXPECT_EQ(t->messages.texts().value(0), t->ctx->LangText("_Err_ProtocolFunction"));

  clickRow(1);
  {
    // With no callback the dialog is rejected as soon as it is idle. It is created before the
    // click, which returns only once the dialog has closed, and each window needs its own because
    // one object answers once.
    ModalAnswer answer(nullptr);
    button("btnPrinterInformation")->click();
    EXPECT_EQ(answer.opened(), QString("PrinterInfoWindow"));
  }
  // Drops the writes made for the information window, so the first write below belongs to the
  // parameter form.
  t->devices.events.clear();
  {
    ModalAnswer answer(nullptr);
    button("btnParameterSetting")->click();
    EXPECT_EQ(answer.openedName(), QString("T_frmParaSet_M73"));
  }
  EXPECT_EQ(t->devices.writes().value(0), QByteArray("ZZZCR\n"));  // the TSPL block request

  // Together with the TSPL checks above, this shows that the command set is remembered per printer
  // and restored on selection.
  clickRow(0);  // the first printer keeps what it was found to speak
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
}

TEST_F(MainWindowFixture, OpensCentredOnTheScreen) {
  open("A|USB|USB\r\n");
  const QPoint screenCentre = w->screen()->availableGeometry().center();
  // The window frame is the window system's and unknown before the window appears.
  EXPECT_LE((w->frameGeometry().center() - screenCentre).manhattanLength(), 10);
}

TEST_F(MainWindowFixture, QtsOwnTextsFollowTheLanguageOfTheRun) {
  open("A|USB|USB\r\n", {"labeltool", "-JP"});
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("キャンセル"));
  // Translators belong to the application, so the window must take its own away when destroyed, or
  // the Japanese text would remain. The reset also has to come before open replaces the context.
  w.reset();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
  open("A|USB|USB\r\n", {"labeltool", "-TW"});
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
  w.reset();
  open("A|USB|USB\r\n", {"labeltool", "-EN"});
  // English is checked after a Chinese run, so a text left over from that run would show.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}
