// The font window against the fake device: what it sends for each control, what it shows, and
// how its buttons follow the list and the transfer.
#include "windows/storage/font_download_window.h"

#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"
#include "windows/common/window_texts.h"
#include "support/source_tree.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray line(const QByteArray &text) { return QByteArray("\x1B\x1C& V1 ", 7) + text + "\r\n"; }

struct FontWindow : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  AppContext &ctx = *t.ctx;
  QTemporaryDir dir;
  // What the fake printer answers to getval; set before an exchange, read on the worker.
  QMap<QByteArray, QByteArray> variables{
      {"fonts", "V01arial.ttf,V07simhei.ttf"}, {"use_capacity", "3000"}, {"remain_capacity", "1234567"}};

  void SetUp() override {
    ctx.Start({"prog", "-EN"}, 1033);
    ctx.current = {"KV-A410", "NB10", "NET,10.0.0.7", CommandSet::Zpl};
    MakePrinterObject(ctx);
    t.devices.onWrite = [this](FakeDeviceFactory &d, const QByteArray &bytes) {
      for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        if (bytes == line("getval \"" + it.key() + "\"")) d.reply(it.value() + '\0');
    };
    t.devices.events.clear();
  }

  std::unique_ptr<FontDownloadWindow> open() {
    auto w = std::make_unique<FontDownloadWindow>(ctx);
    w->show();
    return w;
  }
  QString path(const char *name, int size) {
    const QString p = dir.filePath(name);
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return p;
  }
  static QTableWidget *list(FontDownloadWindow &w) { return w.findChild<QTableWidget *>("lvFonts"); }
  static QPushButton *button(FontDownloadWindow &w, const char *name) { return w.findChild<QPushButton *>(name); }
  static QStringList rows(FontDownloadWindow &w) {
    QStringList r;
    for (int i = 0; i < list(w)->rowCount(); ++i) r << list(w)->item(i, 0)->text() + "|" + list(w)->item(i, 1)->text();
    return r;
  }
  // Writes of the fake device after the window was shown.
  QList<QByteArray> writes() const { return t.devices.writes(); }
};

}  // namespace

TEST_F(FontWindow, ShowsNumbersFontsAndStorageAndReleasesThePort) {
  // The figures are grouped in the system's number format.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto w = open();
  QLocale::setDefault(before);
  auto *numbers = w->findChild<QComboBox *>("cmbFontID");
  ASSERT_EQ(numbers->count(), 99);
  EXPECT_EQ(numbers->itemText(0), "V01");
  EXPECT_EQ(numbers->itemText(98), "V99");
  EXPECT_EQ(numbers->currentIndex(), -1);
  EXPECT_EQ(rows(*w), QStringList({"V01|arial.ttf", "V07|simhei.ttf"}));
  EXPECT_EQ(list(*w)->horizontalHeaderItem(1)->text(), "Font file name");
  auto *storageLine = w->findChild<QLabel *>("lblSpace_Font");
  EXPECT_TRUE(storageLine->isVisible());
  EXPECT_EQ(storageLine->text(), "Free: 1,234,567    Used: 3,000");  // "{0}" the free figure, "{1}" the used one
  EXPECT_EQ(w->remainingCapacity(), 1234567);
  EXPECT_EQ(writes(), (QList<QByteArray>{line("getval \"fonts\""), line("getval \"use_capacity\""),
                                        line("getval \"remain_capacity\"")}));
  EXPECT_FALSE(t.devices.isOpen());
  EXPECT_GE(w->width(), 614);
  EXPECT_GE(w->height(), 472);
  EXPECT_EQ(w->windowTitle(), "Font Download");
  EXPECT_EQ(button(*w, "btnDLFont")->text(), "Download");
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(FontWindow, WhatTheShowingDoesWhenThePrinterFailsToAnswer) {
  {
    t.devices.openResults = {-4};
    auto w = open();
    EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("_Err_OpenPort") + ":-4"}));
    EXPECT_EQ(list(*w)->rowCount(), 0);
    EXPECT_FALSE(w->findChild<QLabel *>("lblSpace_Font")->isVisible());
    EXPECT_TRUE(writes().isEmpty());
  }
  {
    // No list and no figures: nothing said, nothing shown, no capacity known.
    t.messages.shown.clear();
    variables.clear();
    auto w = open();
    EXPECT_TRUE(t.messages.shown.isEmpty());
    EXPECT_EQ(list(*w)->rowCount(), 0);
    EXPECT_FALSE(w->findChild<QLabel *>("lblSpace_Font")->isVisible());
    EXPECT_EQ(w->remainingCapacity(), std::nullopt);
    // A printer that never told its free storage takes no file, however small: it is not
    // answering, which is what the box says.
    t.files.answers = {path("one.ttf", 1)};
    w->Button2Click();
    t.devices.events.clear();
    button(*w, "btnDLFont")->click();
    EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("_Err_StorageNoAnswer")}));
    EXPECT_TRUE(writes().isEmpty());
  }
  {
    t.messages.shown.clear();
    variables = {{"use_capacity", "10"}, {"remain_capacity", "lots"}};
    auto w = open();
    EXPECT_EQ(t.messages.texts(), QStringList({"'lots' is not a valid integer value"}));
    EXPECT_FALSE(w->findChild<QLabel *>("lblSpace_Font")->isVisible());
  }
  {
    // A negative free figure is no figure: never shown, never held against a file.
    t.messages.shown.clear();
    variables = {{"use_capacity", "10"}, {"remain_capacity", "-5"}};
    auto w = open();
    EXPECT_EQ(t.messages.texts(), QStringList({"Could not read from the printer\nremain_capacity -5"}));
    EXPECT_FALSE(w->findChild<QLabel *>("lblSpace_Font")->isVisible());
    EXPECT_EQ(w->remainingCapacity(), std::nullopt);
  }
}

// What the printer lists is shown, never obeyed: its control characters as visible escapes,
// while the requests name the font as the printer does.
TEST_F(FontWindow, ListedNamesShowTheirControlCharactersAsEscapes) {
  variables["fonts"] = "V01arial.ttf,V02ev\x1b[2Jil\tname.ttf";
  auto w = open();
  EXPECT_EQ(rows(*w), QStringList({"V01|arial.ttf", "V02|ev\\x1b[2Jil\\tname.ttf"}));
  EXPECT_EQ(list(*w)->item(1, 1)->data(Qt::UserRole).toString(), QString("ev\x1b[2Jil\tname.ttf"));
}

TEST_F(FontWindow, TheNameIsTakenWhenTheFileIsChosen) {
  auto w = open();
  auto *numbers = w->findChild<QComboBox *>("cmbFontID");
  const QString file = path("simhei.ttf", 10);
  t.files.answers = {file};
  w->Button2Click();
  EXPECT_EQ(w->printerSideName(), "simhei.ttf");  // no number chosen yet
  EXPECT_EQ(w->findChild<QLineEdit *>("txtFilePath_F")->text(), file);
  numbers->setCurrentText("V07");
  EXPECT_EQ(w->printerSideName(), "simhei.ttf");
  t.files.answers = {file};
  w->Button2Click();
  EXPECT_EQ(w->printerSideName(), "V07simhei.ttf");
  EXPECT_EQ(t.files.filters.last(), "*.ttf,*.prtf (*.ttf *.prtf *.TTF *.PRTF)");
  t.files.answers = {""};  // cancelled: nothing changes
  w->Button2Click();
  EXPECT_EQ(w->printerSideName(), "V07simhei.ttf");
}

TEST_F(FontWindow, TestLabelInTheSelectedFontAndItsButton) {
  auto w = open();
  QPushButton *test = button(*w, "btnTestFont");
  EXPECT_FALSE(test->isEnabled());
  list(*w)->selectRow(1);
  EXPECT_TRUE(test->isEnabled());
  w->findChild<QPlainTextEdit *>("rtTestText")->setPlainText("Hello\nA^B");
  t.devices.events.clear();
  test->click();
  EXPECT_EQ(t.devices.written(), QByteArray("^XA\r\n^A@N,50,50,R:V07simhei.ttf\r\n^FO100,100\r\n"
                                            "^FH^FDHello\r\nA_5EB^FS\r\n^XZ\r\n"));
  EXPECT_EQ(t.devices.trace(), "open,write,close");
  EXPECT_TRUE(t.messages.shown.isEmpty());

  t.devices.events.clear();
  t.devices.writeResults = {-9};
  test->click();
  EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("_Err_WriteData")}));
  EXPECT_FALSE(t.devices.isOpen());

  // The test text is cut at 255 characters.
  w->findChild<QPlainTextEdit *>("rtTestText")->setPlainText(QString(300, 'a'));
  EXPECT_EQ(w->findChild<QPlainTextEdit *>("rtTestText")->toPlainText().size(), 255);
}

TEST_F(FontWindow, DeleteOneSendsTheFileNameWaitsAndReadsTheFigures) {
  auto w = open();
  t.messages.shown.clear();
  button(*w, "btnDeleteCurFont")->click();  // no row selected
  EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("FormDLF_NoFontSelected")}));
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Information);

  list(*w)->selectRow(1);
  t.devices.events.clear();
  t.clock.clearWaits();
  variables["remain_capacity"] = "1300000";
  t.messages.shown.clear();
  t.messages.confirmAnswers = {true};
  button(*w, "btnDeleteCurFont")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete V07simhei.ttf from the printer?"}));
  EXPECT_EQ(writes().first(), line("do \"delete\" \"fonts\" \"simhei.ttf\""));
  EXPECT_EQ(writes().mid(1), (QList<QByteArray>{line("getval \"use_capacity\""), line("getval \"remain_capacity\"")}));
  EXPECT_EQ(t.clock.waits().first(), 500);
  EXPECT_EQ(rows(*w), QStringList({"V01|arial.ttf"}));
  EXPECT_EQ(w->remainingCapacity(), 1300000);
  EXPECT_FALSE(t.devices.isOpen());
  EXPECT_FALSE(button(*w, "btnTestFont")->isEnabled());
}

TEST_F(FontWindow, DeleteAllSendsEveryRowAndAFontThatWasNotDeletedStays) {
  auto w = open();
  t.devices.events.clear();
  t.clock.clearWaits();
  t.messages.confirmAnswers = {true};
  button(*w, "btnDeleteAllFont")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete all 2 stored files?"}));
  t.messages.shown.clear();
  EXPECT_EQ(writes().mid(0, 2), (QList<QByteArray>{line("do \"delete\" \"fonts\" \"arial.ttf\""),
                                                  line("do \"delete\" \"fonts\" \"simhei.ttf\"")}));
  EXPECT_EQ(rows(*w), QStringList());
  EXPECT_FALSE(t.clock.waits().contains(500));

  // The second delete cannot be written: its row stays and the user is told.
  auto again = open();
  t.devices.events.clear();
  t.devices.writeResults = {0, -9};
  t.messages.confirmAnswers = {true};
  button(*again, "btnDeleteAllFont")->click();
  EXPECT_EQ(rows(*again), QStringList({"V07|simhei.ttf"}));
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete all 2 stored files?", ctx.LangText("_Err_WriteData") + ":-9"}));
  EXPECT_FALSE(t.devices.isOpen());
}

TEST_F(FontWindow, FiguresWithTheUsedShareAndNotReadForAReplyThatIsNoFigure) {
  variables["use_capacity"] = "838860";
  variables["remain_capacity"] = "3355444";
  auto w = open();
  auto *figures = w->findChild<QLabel *>("lblSpaceFigures");
  auto *bar = w->findChild<QProgressBar *>("barSpaceUsed");
  EXPECT_TRUE(figures->isVisible());
  EXPECT_EQ(figures->text(), "3.2 MB free of 4.0 MB");
  EXPECT_EQ(bar->value(), 19);
  EXPECT_EQ(bar->maximum(), 100);

  // The figures are read again after a delete; a remaining reply that is no number leaves no
  // figure or share behind.
  list(*w)->selectRow(0);
  variables["remain_capacity"] = "12ab";
  t.messages.confirmAnswers = {true};
  button(*w, "btnDeleteCurFont")->click();
  EXPECT_EQ(figures->text(), "Storage figures not read");
  EXPECT_EQ(bar->value(), bar->minimum() - 1);  // no value at all
}

TEST_F(FontWindow, DeletesAndAReplacingDownloadAskNamingTheFontAndANoSendsNothing) {
  auto w = open();
  list(*w)->selectRow(1);
  t.devices.events.clear();
  t.messages.shown.clear();
  button(*w, "btnDeleteCurFont")->click();  // the question goes unanswered
  button(*w, "btnDeleteAllFont")->click();
  w->findChild<QComboBox *>("cmbFontID")->setCurrentIndex(6);  // V07
  t.files.answers = {path("simhei.ttf", 10)};
  w->Button2Click();
  button(*w, "btnDLFont")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete V07simhei.ttf from the printer?", "Delete all 2 stored files?",
                                             "The printer already holds V07simhei.ttf. Replace it?"}));
  for (const ShownMessage &m : t.messages.shown) EXPECT_EQ(m.kind, ShownMessage::Confirm);
  EXPECT_TRUE(writes().isEmpty());
  EXPECT_EQ(rows(*w), QStringList({"V01|arial.ttf", "V07|simhei.ttf"}));
  EXPECT_EQ(button(*w, "btnDLFont")->text(), "Download");  // ready as before

  // With one font stored, delete-all names it.
  variables["fonts"] = "V01arial.ttf";
  auto one = open();
  t.messages.shown.clear();
  button(*one, "btnDeleteAllFont")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete V01arial.ttf from the printer?"}));
}

TEST_F(FontWindow, DownloadButtonStates) {
  auto w = open();
  QPushButton *download = button(*w, "btnDLFont");
  t.devices.events.clear();

  // No file: an error, and the button is ready again.
  download->click();
  EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("_Err_NoFileChosen")}));
  EXPECT_EQ(download->text(), "Download");
  EXPECT_TRUE(writes().isEmpty());

  // One byte larger than the free storage: the storage warning with both sizes (the file's
  // rounded up, the free ones down, so they never look as if it fitted) and the way out; nothing
  // was sent and the window is ready for the next download.
  t.messages.shown.clear();
  t.files.answers = {path("big.ttf", 1234568)};
  w->Button2Click();
  download->click();
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t.messages.shown[0].title, "Warning");
  EXPECT_EQ(t.messages.shown[0].text,
            "The file needs 1,206 KB; the printer has 1,205 KB free. Delete stored fonts or pictures first.");
  EXPECT_EQ(download->text(), "Download");
  EXPECT_FALSE(w->findChild<QProgressBar *>("proDLFont")->isVisible());
  EXPECT_TRUE(writes().isEmpty());
  EXPECT_FALSE(t.devices.isOpen());

  // A printer that does not answer the start: the transfer's error, the cancel caption.
  t.messages.shown.clear();
  t.files.answers = {path("small.ttf", 100)};
  w->Button2Click();
  download->click();
  EXPECT_EQ(t.messages.texts(), QStringList({ctx.LangText("FormGDL_ErrIO") + "\nno reply to the start"}));
  EXPECT_EQ(download->text(), "Cancel");
  EXPECT_FALSE(t.devices.isOpen());
}

TEST_F(FontWindow, TheMainWindowsFontButtonOpensTheWindow) {
  app.setModelList("IsbtnDLF", "KV-A410,");
  app.writeFile("files/PrinterList.txt", "KV-A410|NET|NET,127.0.0.1\r\n");
  TestContext tc(app.path());
  MainWindow main(*tc.ctx, {"labeltool"}, 1033);
  main.show();
  QStringList shownRows;
  ModalAnswer answer([&](QDialog *m) {
    auto *w = qobject_cast<FontDownloadWindow *>(m);
    if (w) shownRows = rows(*w);
  });
  tc.devices.onWrite = [](FakeDeviceFactory &d, const QByteArray &bytes) {
    if (bytes == line("getval \"fonts\"")) d.reply(QByteArray("V03a.ttf\0", 9));
  };
  main.findChild<QPushButton *>("Button1")->click();
  EXPECT_EQ(answer.opened(), "FontDownloadWindow");
  EXPECT_EQ(shownRows, QStringList({"V03|a.ttf"}));
}

TEST_F(FontWindow, EveryLanguageHasTheWindowsTexts) {
  FontDownloadWindow w(ctx);
  QStringList keys = WindowTextKeys(&w, FontDownloadWindow::textRules()) + FontDownloadWindow::languageKeys();
  IniReader reader(testsupport::DataFiles() + "/");
  for (const char *id : {"2052", "1033", "1028", "1041"})
    for (const QString &key : keys)
      EXPECT_FALSE(reader.read(Language::kFile, id, key).isEmpty()) << id << " lacks " << key.toStdString();
}
