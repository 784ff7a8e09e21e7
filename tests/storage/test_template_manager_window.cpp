// The template manager and its download window over a fake TSPL printer: exact bytes written,
// exact boxes shown.
#include "windows/storage/template_manager_window.h"
#include "windows/storage/tspl_download_window.h"
#include "support/fakes.h"
#include "support/modal.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Packs each number as four bytes, lowest byte first, the form in which the fake printer states
// its space. For example 1048576 is 0x00100000 and becomes 00 00 10 00. The cast to quint32 makes
// the shift an unsigned one, so a negative value gives its two's complement bytes.
QByteArray le32s(std::initializer_list<qint32> values) {
  QByteArray b;
  for (qint32 v : values)
    for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xFF);
  return b;
}

// A fake printer that answers the two memory queries from what the test sets.
struct TsplPrinter {
  // A listing is the names with commas between them, ended by a carriage return. Tests overwrite
  // these fields while a window is open to change what the next query is answered with.
  QByteArray flashList = "A.BAS,B.BAS\r";
  QByteArray dramList = "TEMP.BAS\r";
  // Total and free bytes of FLASH, then total and free bytes of DRAM. A whole reply is therefore
  // sixteen bytes.
  QByteArray space = le32s({1048576, 524288, 262144, 131072});

  // The handler keeps a pointer to this object and reads the fields at the moment of the write, so
  // a field changed after install counts from the next query on. Writes other than the three
  // queries, such as KILL or RUN, get no reply.
  void install(FakeDeviceFactory &devices) {
    devices.onWrite = [this](FakeDeviceFactory &d, const QByteArray &bytes) {
      if (bytes == "ZZZFILES F\r\n") d.reply(flashList);
      else if (bytes == "ZZZFILES N\r\n") d.reply(dramList);
      else if (bytes == "ZZZFILESSIZE\r\n") d.reply(space);
    };
  }
};

// Members are destroyed in reverse order, so the window goes first, while the fake port it holds
// and the printer that answers it still exist. Keep w the last member.
struct ManagerTest : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  TsplPrinter printer;
  std::unique_ptr<TemplateManagerWindow> w;

  // The current printer is filled in before MakePrinterObject gets the context. A fatal failure
  // here makes gtest skip the test body, so the tests can rely on the printer object being there.
  void SetUp() override {
    AppContext &ctx = *t.ctx;
    ctx.Start({"prog", "-EN"}, 1033);
    ctx.current = {"TEST-P", "NB10", "NET,10.0.0.7", CommandSet::Tspl};
    ASSERT_EQ(MakePrinterObject(ctx), 0);
    printer.install(t.devices);
  }
  // The new window is built before the old one held by w is destroyed. A test that shows several
  // in turn therefore rejects each one first, so that the port is let go before the next window
  // needs it.
  void show() {
    w = std::make_unique<TemplateManagerWindow>(*t.ctx);
    w->show();
  }
  QPushButton *button(const char *name) const { return w->findChild<QPushButton *>(name); }
  QListWidget *list() const { return w->findChild<QListWidget *>("lstImagesList"); }
  QString spaceLine() const { return w->findChild<QLabel *>("lblSpaceInfo")->text(); }
  void select(int row) { list()->setCurrentRow(row); }
  // The change of index is enough to start a refresh, which adds two writes. Setting the index
  // that is already chosen is no change to QComboBox and sends nothing.
  void chooseDram() { w->findChild<QComboBox *>("cmbTempletSavePosition")->setCurrentIndex(1); }
  // What was written since the window was shown, one entry per write.
  QList<QByteArray> writes() const { return t.devices.writes(); }
  // Pass the size of writes() taken just before the action; what earlier refreshes sent then drops
  // out of the comparison.
  QList<QByteArray> writesAfter(qsizetype first) const { return writes().mid(first); }
};

// One refresh is two writes, the listing query and then the space query. The space query is the
// same for both memories because its reply carries the figures of both.
const QList<QByteArray> kRefreshFlash{"ZZZFILES F\r\n", "ZZZFILESSIZE\r\n"};
const QList<QByteArray> kRefreshDram{"ZZZFILES N\r\n", "ZZZFILESSIZE\r\n"};

}  // namespace

TEST_F(ManagerTest, ShowingHoldsThePortAndListsFlashWithItsSpace) {
  show();
  EXPECT_EQ(w->windowTitle(), QString("Template Manager"));
  auto *memory = w->findChild<QComboBox *>("cmbTempletSavePosition");
  ASSERT_EQ(memory->count(), 2);
  EXPECT_EQ(memory->itemText(0), QString("FLASH"));
  EXPECT_EQ(memory->itemText(1), QString("DRAM"));
  EXPECT_EQ(memory->currentIndex(), 0);

  EXPECT_EQ(writes(), kRefreshFlash);
  // The listing varies in length and is read up to its end byte, the space reply with a plain
  // read. The trace also fixes the order: the second query goes out only after the first answer
  // was read.
  EXPECT_EQ(t.devices.trace(), QString("create,open,write,readUntil,write,read"));
  EXPECT_EQ(t.clock.waits(), QList<int>({300, 300}));
  EXPECT_EQ(w->names(), QStringList({"A.BAS", "B.BAS"}));
  // "{0}" is the second FLASH number / 1024, "{1}" the first.
  EXPECT_EQ(spaceLine(), QString("Space: 512 KB / 1024 KB"));
  EXPECT_TRUE(button("btnDelPosiAll")->isEnabled());
  EXPECT_TRUE(button("btnDelAll")->isEnabled());
  EXPECT_TRUE(t.devices.isOpen());
  EXPECT_TRUE(t.messages.shown.isEmpty());

  // Another refresh uses the held port as it is.
  button("btnRefresh")->click();
  // The count runs from the start of the test, so 1 means that the click opened nothing new.
  EXPECT_EQ(t.devices.count("open"), 1);

  // However the window closes, the port is let go.
  w->reject();
  EXPECT_FALSE(t.devices.isOpen());
  EXPECT_EQ(t.devices.events.back().what, QString("close"));
}

// A comma separates names and does not end one, so "A.BAS,B.BAS," gives a third, empty entry. An
// end byte alone and no reply at all both leave the list empty, and neither counts as an error.
// The two buttons that delete everything are enabled only when something is listed.
TEST_F(ManagerTest, ListingRepliesAsTheListShowsThem) {
  struct Case {
    const char *name;
    QByteArray reply;
    QStringList entries;
  };
  const Case cases[] = {
      {"two names", "A.BAS,B.BAS\r", {"A.BAS", "B.BAS"}},
      {"final comma", "A.BAS,B.BAS,\r", {"A.BAS", "B.BAS", ""}},
      {"names with spaces are listed whole", "A.BAS,MY LABEL.BAS,C.BAS\r", {"A.BAS", "MY LABEL.BAS", "C.BAS"}},
      {"empty memory: the end byte alone", "\r", {}},
      {"no answer", "", {}},
  };
  for (const Case &c : cases) {
    printer.flashList = c.reply;
    show();
    EXPECT_EQ(w->names(), c.entries) << c.name;
    EXPECT_EQ(button("btnDelPosiAll")->isEnabled(), !c.entries.isEmpty()) << c.name;
    EXPECT_EQ(button("btnDelAll")->isEnabled(), !c.entries.isEmpty()) << c.name;
    EXPECT_TRUE(t.messages.shown.isEmpty()) << c.name;  // the space came each time
    w->reject();
  }
}

TEST_F(ManagerTest, ChangingTheMemoryListsDramWithDramsFigures) {
  show();
  chooseDram();
  // The first two writes are the refresh made on showing the window.
  EXPECT_EQ(writesAfter(2), kRefreshDram);
  EXPECT_EQ(w->names(), QStringList({"TEMP.BAS"}));
  // Built from the last two numbers of the reply: 131072 / 1024 = 128 free and 262144 / 1024 = 256
  // in total.
  EXPECT_EQ(spaceLine(), QString("Space: 128 KB / 256 KB"));
}

TEST_F(ManagerTest, AShortSpaceReplyIsAReadErrorAndTheLineKeepsItsText) {
  show();
  // Three numbers where four are due. The reply is dropped as a whole: its first two numbers would
  // be enough for the FLASH line, yet the line keeps its old figures.
  printer.space = le32s({1, 2, 3});  // 12 bytes
  button("btnRefresh")->click();
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t.messages.shown[0].title, QString("Error"));
  EXPECT_EQ(t.messages.shown[0].text, QString("Could not read from the printer"));
  EXPECT_EQ(spaceLine(), QString("Space: 512 KB / 1024 KB"));
  EXPECT_EQ(w->names(), QStringList({"A.BAS", "B.BAS"}));  // the list did come
}

TEST_F(ManagerTest, FiguresOfTheChosenMemoryAndNotReadWhenTheSpaceReplyFails) {
  show();
  auto *figures = w->findChild<QLabel *>("lblSpaceFigures");
  auto *bar = w->findChild<QProgressBar *>("barSpaceUsed");
  EXPECT_EQ(figures->text(), QString("512 KB free of 1.0 MB"));
  // The bar shows the used share: 1048576 - 524288 = 524288 bytes, which is 50 percent of the
  // total.
  EXPECT_EQ(bar->value(), 50);
  chooseDram();
  EXPECT_EQ(figures->text(), QString("128 KB free of 256 KB"));
  // A short reply: the old line stays, but figures that may be another memory's are not shown.
  printer.space = le32s({1, 2, 3});
  w->findChild<QComboBox *>("cmbTempletSavePosition")->setCurrentIndex(0);
  EXPECT_EQ(figures->text(), QString("Storage figures not read"));
  // One below the minimum is the value a QProgressBar has after a reset, so the bar shows no
  // progress at all, which differs from a memory that is 0 percent full.
  EXPECT_EQ(bar->value(), bar->minimum() - 1);
}

// No confirm answers are queued here, so each question counts as declined. The refresh still
// follows, because it does not depend on the answer.
TEST_F(ManagerTest, ADeclinedQuestionSendsNoCommand) {
  show();
  // Only btnDelCurrent, the first button of the loop, needs a selected row; the other two work on
  // whole memories.
  select(0);
  for (const char *name : {"btnDelCurrent", "btnDelPosiAll", "btnDelAll"}) {
    const qsizetype before = writes().size();
    button(name)->click();
    EXPECT_EQ(writesAfter(before), kRefreshFlash) << name;  // the list again, no KILL
  }
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete A.BAS from the printer?", "Delete all 2 stored files?",
                                             "Delete every file stored in FLASH and in DRAM?"}));
}

TEST_F(ManagerTest, DeleteAllOfTheChosenMemoryOrOfBothAfterAConfirmation) {
  show();
  struct Case {
    const char *button;
    bool dram;
    QByteArray command;
    const char *question;  // names what goes: the count listed, the one name, or both memories
  };
  // With one entry listed the question names it, with more it gives their count. FLASH commands
  // carry "F," and DRAM commands carry no mark, so the command for both memories is the DRAM line
  // followed by the FLASH line.
  const Case cases[] = {
      {"btnDelPosiAll", false, "KILL F,\"*\"\r\n", "Delete all 2 stored files?"},
      {"btnDelPosiAll", true, "KILL \"*\"\r\n", "Delete TEMP.BAS from the printer?"},
      {"btnDelAll", false, "KILL \"*\"\r\nKILL F,\"*\"\r\n",  // one write holding both lines
       "Delete every file stored in FLASH and in DRAM?"},
  };
  for (const Case &c : cases) {
    // Switching the memory starts a refresh of its own, so the write count has to be taken after
    // this line, or those two writes would be counted with the command.
    w->findChild<QComboBox *>("cmbTempletSavePosition")->setCurrentIndex(c.dram ? 1 : 0);
    const qsizetype before = writes().size();
    t.messages.shown.clear();
    // One answer serves one question. The click after the loop finds none left and is declined for
    // that reason.
    t.messages.confirmAnswers = {true};
    button(c.button)->click();
    ASSERT_EQ(t.messages.shown.size(), 1) << c.button;
    EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Confirm);
    EXPECT_EQ(t.messages.shown[0].title, QString("Warning"));
    EXPECT_EQ(t.messages.shown[0].text, QString(c.question));
    // The command, then the list again.
    EXPECT_EQ(writesAfter(before), QList<QByteArray>{c.command} + (c.dram ? kRefreshDram : kRefreshFlash)) << c.button;
  }

  // Cancel (the default) sends no command; the list is read again all the same.
  const qsizetype before = writes().size();
  button("btnDelAll")->click();
  EXPECT_EQ(writesAfter(before), kRefreshFlash);
}

TEST_F(ManagerTest, PrintRunsTheSelectedNameWithoutARefresh) {
  show();
  const qsizetype before = writes().size();
  button("btnPrint")->click();  // nothing selected
  EXPECT_EQ(writes().size(), before);
  EXPECT_EQ(t.messages.texts(), QStringList({"Select a template in the list first."}));

  select(1);
  button("btnPrint")->click();
  // The single entry shows both things at once: no refresh follows, and RUN takes the bare name
  // without a mark for the memory it is stored in.
  EXPECT_EQ(writesAfter(before), QList<QByteArray>({"RUN \"B.BAS\"\r\n"}));
  // Still the one message from the click without a selection; sending RUN added none.
  EXPECT_EQ(t.messages.shown.size(), 1);
}

TEST_F(ManagerTest, DeleteSelectedNeedsANameAndAConfirmation) {
  // The final comma makes row 2 an empty entry, which can be selected but has no name to delete.
  printer.flashList = "A.BAS,B.BAS,\r";
  show();
  const qsizetype before = writes().size();
  button("btnDelCurrent")->click();  // nothing selected: nothing sent, no question asked
  select(2);                         // the empty entry after the final comma names nothing either
  button("btnDelCurrent")->click();
  EXPECT_EQ(writes().size(), before);
  EXPECT_EQ(t.messages.texts(),
            QStringList({"Select a template in the list first.", "Select a template in the list first."}));

  t.messages.shown.clear();
  select(0);
  t.messages.confirmAnswers = {true};
  button("btnDelCurrent")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete A.BAS from the printer?"}));
  // The count from before the first click still fits, since the two clicks that were turned down
  // wrote nothing.
  EXPECT_EQ(writesAfter(before), QList<QByteArray>{"KILL F,\"A.BAS\"\r\n"} + kRefreshFlash);

  chooseDram();
  select(0);
  t.messages.confirmAnswers = {true};
  // Taken after chooseDram, whose refresh writes as well.
  const qsizetype dramBefore = writes().size();
  button("btnDelCurrent")->click();
  EXPECT_EQ(writesAfter(dramBefore), QList<QByteArray>{"KILL \"TEMP.BAS\"\r\n"} + kRefreshDram);
}

// A quote inside the name would end the quoted string early: RUN "A"B.BAS" is no longer one name.
// The name is checked before the write, so the printer gets nothing.
TEST_F(ManagerTest, ANameThatWouldBreakTheCommandLineIsRefused) {
  printer.flashList = "A\"B.BAS\r";
  show();
  select(0);
  const qsizetype before = writes().size();
  button("btnPrint")->click();
  EXPECT_EQ(writes().size(), before);
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_TRUE(t.messages.shown[0].text.startsWith("The value must not contain double quotes"));
}

TEST_F(ManagerTest, APortThatDoesNotOpenStopsTheActionAndIsTriedAgainNextTime) {
  // The one queued result makes the first open fail with -4; the next open finds the queue used up
  // and succeeds. The window is shown all the same, with an empty list, and a failed open is not
  // remembered.
  t.devices.openResults = {-4};
  show();
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not open the port:-4"}));
  EXPECT_TRUE(writes().isEmpty());
  EXPECT_TRUE(w->names().isEmpty());
  EXPECT_FALSE(button("btnDelAll")->isEnabled());

  t.messages.shown.clear();
  button("btnRefresh")->click();
  EXPECT_EQ(writes(), kRefreshFlash);
  EXPECT_EQ(w->names(), QStringList({"A.BAS", "B.BAS"}));
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(ManagerTest, AFailedCommandWriteIsReportedAndTheListReadAgain) {
  show();
  select(0);
  t.messages.confirmAnswers = {true};
  // Queued after the window was shown, so the KILL meets the -5 and the two writes of the refresh
  // succeed. The fake records a write that fails too, which is why the KILL still stands in the
  // list below.
  t.devices.writeResults = {-5};
  const qsizetype before = writes().size();
  button("btnDelCurrent")->click();
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete A.BAS from the printer?", "Could not write to the printer:-5"}));
  EXPECT_EQ(writesAfter(before), QList<QByteArray>{"KILL F,\"A.BAS\"\r\n"} + kRefreshFlash);
}

namespace {
// The base fixture shows no manager window by itself. These tests drive the download window alone,
// over the same context, fake port and fake printer.
struct DownloadTest : ManagerTest {
  QTemporaryDir dir;
  std::unique_ptr<TsplDownloadWindow> d;

  // Uses EXPECT because ASSERT returns without a value, which does not compile in a function that
  // returns a path. The QFile is closed, and so flushed, when the function ends, before the caller
  // uses the path.
  QString file(const QString &name, const QByteArray &bytes) const {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  void open(tspl::Memory memory) {
    d = std::make_unique<TsplDownloadWindow>(*t.ctx, memory);
    d->show();
  }
  // The path is queued as the answer of the file dialog before the click that asks for it. An
  // empty path stands for a cancelled dialog.
  void add(const QString &path) {
    t.files.answers.push_back(path);
    d->btnAddClick();
  }
  QPushButton *downloadButton(const char *name) const { return d->findChild<QPushButton *>(name); }
  int progress() const { return d->findChild<QProgressBar *>("pbDownload")->value(); }
};

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on. As 7 is odd, 256 bytes in a row hold
// each byte value once, so the data contains quotes, commas, line ends and zeros that must pass
// through unchanged.
QByteArray pattern(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 + 3);
  return b;
}

// A data file as the DOWNLOAD command takes it: its quoted name, its size, its bytes.
QByteArray dataFile(const QByteArray &name, const QByteArray &data) {
  // dataFile("SMALL.BAS", "CLS") gives "SMALL.BAS",3,CLS. The size counts the data alone, not the
  // name and commas before it.
  return "\"" + name + "\"," + QByteArray::number(data.size()) + "," + data;
}
}  // namespace

TEST_F(DownloadTest, TheListTakesChosenFilesAndLetsThemBeRemoved) {
  open(tspl::Memory::Flash);
  EXPECT_EQ(d->windowTitle(), QString("Download File"));
  const QString a = file("a.bas", "x"), b = file("b.bas", "y");
  add(a);
  add(b);
  add(QString());  // the dialog was cancelled
  EXPECT_EQ(d->files(), QStringList({a, b}));
  auto *list = d->findChild<QListWidget *>("lstTempletsList");
  EXPECT_EQ(list->currentRow(), 1);  // the entry just added
  d->btnDelClick();
  EXPECT_EQ(d->files(), QStringList({a}));
  // clearSelection leaves the current row where it was, so this tells removal by selection from
  // removal by current row.
  list->clearSelection();
  d->btnDelClick();  // nothing selected: nothing removed
  EXPECT_EQ(d->files(), QStringList({a}));
  EXPECT_TRUE(t.devices.writes().isEmpty());
}

TEST_F(DownloadTest, EachFileGoesAfterItsMemorysPrefixInPiecesOfAtMost1024BytesAndIsListedAfterwards) {
  // The first file is 15 bytes of name and size plus 2500 of data, 2515 in all, and so goes in
  // pieces of 1024, 1024 and 467 bytes. The second fits in one piece.
  const QByteArray big = dataFile("BIG.PCX", pattern(2500)), small = dataFile("SMALL.BAS", "CLS");
  const QString first = file("big.pcx", big), second = file("small.bas", small);
  // The confirmation looks for the names written inside the files, here in capitals, not for the
  // names on disk. The two listings have them in different orders, which must not matter.
  printer.flashList = "A.BAS,BIG.PCX,SMALL.BAS\r";
  printer.dramList = "SMALL.BAS,BIG.PCX\r";
  for (const auto memory : {tspl::Memory::Flash, tspl::Memory::Dram}) {
    // Without this the writes of the FLASH pass would be compared again in the DRAM pass. The port
    // itself stays open between the two.
    t.devices.events.clear();
    t.messages.shown.clear();
    open(memory);
    add(first);
    add(second);
    d->btnDownloadClick();
    const QByteArray prefix = memory == tspl::Memory::Flash ? "DOWNLOAD F," : "DOWNLOAD ";
    const QByteArray listing = memory == tspl::Memory::Flash ? "ZZZFILES F\r\n" : "ZZZFILES N\r\n";
    // The download's own bytes as they are, then the listing that confirms both files.
    EXPECT_EQ(t.devices.writes(), QList<QByteArray>({prefix, big.mid(0, 1024), big.mid(1024, 1024), big.mid(2048), prefix,
                                                     small, listing}));
    ASSERT_EQ(t.messages.shown.size(), 1);
    EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Information);
    EXPECT_EQ(t.messages.shown[0].title, QString("Message"));
    EXPECT_EQ(t.messages.shown[0].text, QString("Download finished."));
    // The bar runs in thousandths, so 1000 is a download sent in full.
    EXPECT_EQ(progress(), 1000);
    EXPECT_TRUE(t.devices.isOpen());  // the manager lets it go when it closes
    EXPECT_TRUE(d->isVisible());
  }
}

// Every file is looked at before anything is sent: one that cannot be read, or that does not
// begin with the name it is stored under (its bytes would be commands), stops the download
// before it starts.
TEST_F(DownloadTest, AFileThatCannotBeReadOrHasNoNameStopsTheDownloadBeforeItStarts) {
  // The bad file goes between two good ones, hence the 2/3 in the messages. If files were checked
  // only as their turn came, a.bas would already have been sent.
  const QString ok = file("a.bas", dataFile("A.BAS", "AAA")), after = file("c.bas", dataFile("C.BAS", "CCC"));
  const QString fifo = dir.filePath("pipe.bas");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    QString second;
    QString says;
  };
  // Reading /dev/zero would not end, and opening a pipe that has no writer blocks. What kind of
  // file it is therefore has to be found out before it is opened for reading.
  const Case cases[] = {
      {dir.filePath("gone.bas"), "The file does not exist\n2/3 " + dir.filePath("gone.bas") + ": "},
      {"/dev/zero", "This is not a regular file (but a folder, device or pipe); it was not read.\n2/3 /dev/zero: a character device"},
      // A pipe nobody writes to: refused, not waited on (its name is not looked for either).
      {fifo, "This is not a regular file (but a folder, device or pipe); it was not read.\n2/3 " + fifo +
                 ": a FIFO (named pipe)"},
      {file("raw.prn", "SIZE 40 mm\r\nPRINT 1\r\n"),
       "The file does not begin with the quoted name it is stored under (\"NAME\",size,data or \"NAME\" and program "
       "lines); nothing was sent.\n2/3 " + dir.filePath("raw.prn")},
  };
  for (const Case &c : cases) {
    t.messages.shown.clear();
    t.devices.events.clear();
    open(tspl::Memory::Flash);
    add(ok);
    add(c.second);
    add(after);
    d->btnDownloadClick();
    EXPECT_TRUE(t.devices.writes().isEmpty());
    ASSERT_EQ(t.messages.shown.size(), 1);
    EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
    EXPECT_TRUE(t.messages.shown[0].text.startsWith(c.says)) << t.messages.shown[0].text.toStdString();
  }
}

TEST_F(DownloadTest, FailuresAreNeverReportedAsSuccess) {
  // 15 bytes of name and size plus 1500 of data make 1515, sent as 1024 and 491. The file on disk
  // is a.bas, while the message about the missing listing names NEW.PCX, the name in its content.
  const QByteArray content = dataFile("NEW.PCX", pattern(1500));
  const QString path = file("a.bas", content);
  open(tspl::Memory::Flash);
  add(path);

  t.devices.openResults = {-4};
  d->btnDownloadClick();
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not open the port"}));  // the text alone, no code
  EXPECT_TRUE(t.devices.writes().isEmpty());

  t.messages.shown.clear();
  // The 0 lets the prefix through and the -5 meets the first piece. The remaining 491 bytes are
  // not sent after that, and no listing is asked for.
  t.devices.writeResults = {0, -5};
  d->btnDownloadClick();
  EXPECT_EQ(t.devices.writes(), QList<QByteArray>({"DOWNLOAD F,", content.left(1024)}));
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not write to the printer:-5\n1/1 " + path}));

  // Every byte written, but the printer's memory does not list the file (the connection dropped,
  // the memory was full): said so, never "finished".
  t.messages.shown.clear();
  t.devices.events.clear();
  d->btnDownloadClick();
  EXPECT_EQ(t.devices.writes(), QList<QByteArray>({"DOWNLOAD F,", content.left(1024), content.mid(1024), "ZZZFILES F\r\n"}));
  EXPECT_EQ(t.messages.texts(),
            QStringList({"After the download the printer's memory does not list the file: it was not stored.\nNEW.PCX"}));
  // No listing at all is no confirmation either.
  t.messages.shown.clear();
  printer.flashList.clear();
  d->btnDownloadClick();
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not read from the printer\nthe listing after the download"}));

  // With no files there is nothing to send, and no success to report.
  t.messages.shown.clear();
  t.devices.events.clear();
  d->findChild<QListWidget *>("lstTempletsList")->clear();
  d->btnDownloadClick();
  EXPECT_EQ(t.messages.texts(), QStringList({"Add the files to download first."}));
  // Stronger than no writes: the port is not touched in any way.
  EXPECT_TRUE(t.devices.events.empty());
}

TEST_F(DownloadTest, CloseDuringADownloadAsksAndACancelStopsBeforeTheNextPiece) {
  const QByteArray content = dataFile("BIG.PCX", pattern(5000));
  const QString path = file("big.pcx", content);
  open(tspl::Memory::Flash);
  add(path);
  // The printer takes the prefix and the first piece, then holds the second piece's write until
  // the test lets go.
  std::atomic<bool> reached{false}, release{false};
  // Takes the place of the fake printer's handler, so queries get no answer here. It blocks the
  // thread that writes until step sets release, which works only because the window writes on
  // another thread than the one running the timers; hence the atomics. The count includes the
  // write in progress, so 3 is the second piece.
  t.devices.onWrite = [&](FakeDeviceFactory &, const QByteArray &) {
    if (t.devices.count("write") < 3) return;
    reached = true;
    // Gives up after 500 waits of 10 ms, about five seconds, so that a broken window makes the
    // test fail and not hang.
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  bool refusedWhileRunning = false, closeOffered = false;
  int progressSeen = -1;
  // Runs on the window's thread and sets itself again every 5 ms until the second piece is held
  // and the bar has moved. Both are needed, as the progress reaches the bar separately from the
  // write.
  std::function<void()> step = [&] {
    if (!reached || progress() == 0) {  // wait for the piece and a progress tick
      QTimer::singleShot(5, d.get(), step);
      return;
    }
    progressSeen = progress();
    refusedWhileRunning = !downloadButton("btnDownload")->isEnabled();
    closeOffered = downloadButton("btnClose")->isEnabled();
    t.messages.confirmAnswers = {true};
    downloadButton("btnClose")->click();
    // Let go only after the stop was confirmed, so that the request is already there when the held
    // piece ends and the next one would be due.
    release = true;
  };
  // Set before the click below, because btnDownloadClick returns only when the download has ended;
  // the timer fires while it is still running.
  QTimer::singleShot(0, d.get(), step);
  d->btnDownloadClick();

  // The content is 15 + 5000 = 5015 bytes, and 1024000 / 5015 is 204 in whole numbers. Only the
  // first piece counts: the prefix is not part of the file, and the second piece is still held.
  EXPECT_EQ(progressSeen, 1024 * 1000 / content.size());
  EXPECT_TRUE(refusedWhileRunning);
  EXPECT_TRUE(closeOffered);
  // The piece on its way went out; the next one did not.
  const QList<QByteArray> sent = t.devices.writes();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent.first(), QByteArray("DOWNLOAD F,"));
  EXPECT_TRUE(sent.mid(1).join() == content.left(2048));
  EXPECT_EQ(t.messages.texts(), QStringList({"A download is running. Stop it?",
                                             "The download was stopped: 0 of 1 files were sent in full."}));
  EXPECT_TRUE(d->isVisible());  // the close was refused; it asked to stop instead

  // Once the download has ended, Close closes.
  downloadButton("btnClose")->click();
  EXPECT_FALSE(d->isVisible());
}

TEST_F(ManagerTest, DownloadOpensTheDownloadWindowForTheChosenMemoryAndListsAgainAfterIt) {
  show();
  chooseDram();
  QTemporaryDir dir;
  const QString path = dir.filePath("t.bas");
  {
    // The inner block closes the file, so its bytes are on disk before the download window reads
    // them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"T.BAS\",3,CLS");
  }
  // Changed after the manager listed DRAM, so the manager does not know T.BAS yet and no question
  // about replacing it comes up, while the listing after the download does confirm it.
  printer.dramList = "TEMP.BAS,T.BAS\r";
  // Starts as the other memory, so Dram below can only come from the dialog.
  tspl::Memory seen = tspl::Memory::Flash;
  const qsizetype before = writes().size();
  // Has to exist before the click, which opens the dialog as a modal one. The ASSERT inside leaves
  // only this function, not the test.
  ModalAnswer answer([&](QDialog *dialog) {
    auto *download = qobject_cast<TsplDownloadWindow *>(dialog);
    ASSERT_NE(download, nullptr);
    seen = download->memory();
    t.files.answers.push_back(path);
    download->btnAddClick();
    download->btnDownloadClick();
  });
  button("btnDownload")->click();
  EXPECT_EQ(answer.opened(), QString("TsplDownloadWindow"));
  EXPECT_EQ(seen, tspl::Memory::Dram);
  // The DRAM listing is asked for twice: once by the download window to confirm the file, once by
  // the manager's refresh after the dialog.
  EXPECT_EQ(writesAfter(before), QList<QByteArray>({"DOWNLOAD ", "\"T.BAS\",3,CLS", "ZZZFILES N\r\n"}) + kRefreshDram);
  EXPECT_EQ(t.messages.texts(), QStringList({"Download finished."}));
}

TEST_F(DownloadTest, AFileStoredUnderAListedNameIsSentOnlyWhenReplacingItIsAgreed) {
  open(tspl::Memory::Flash);
  d->setListedNames({"A.BAS", "B.BAS"});
  add(file("new.bas", dataFile("NEW.BAS", "CLS")));
  add(file("b.bas", dataFile("B.BAS", "PRINT 1")));
  d->btnDownloadClick();  // the question about B.BAS goes unanswered: nothing at all is sent
  EXPECT_TRUE(t.devices.writes().isEmpty());
  EXPECT_EQ(t.messages.texts(), QStringList({"The printer already holds B.BAS. Replace it?"}));

  t.messages.shown.clear();
  t.messages.confirmAnswers = {true};
  d->btnDownloadClick();
  const QList<QByteArray> w = t.devices.writes();
  EXPECT_TRUE(w.contains(QByteArray("DOWNLOAD F,")));
  EXPECT_TRUE(w.contains(dataFile("B.BAS", "PRINT 1")));
  // Only the first message is compared. The fake's listing lacks NEW.BAS, so the download ends
  // with a message of its own that is not the subject here.
  EXPECT_EQ(t.messages.texts().first(), QString("The printer already holds B.BAS. Replace it?"));
}
