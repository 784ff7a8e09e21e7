/*
 * Drives the command console window through its widgets and click handlers, with fakes for
 * devices, messages, files and the clock around it. A test puts in page text, options and the
 * replies the device is to give, clicks, and then compares what the fakes recorded with the
 * window's transcript and captions. Replies, open results and chosen files are queued, so they
 * have to be there before the step that uses them. The device trace also fixes the order of open,
 * write, read and close. Cyclic sends run on real time, so those tests spin the event loop.
 */
#include "windows/diag/command_test_window.h"
#include "base/console_snippets.h"
#include "ops/console.h"
#include "support/fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The members are destroyed in reverse order: the window goes first, while the context it was
// built on still lives, and the folder whose path the context was given goes last.
struct CommandTestWindow : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  std::unique_ptr<CommandConsoleWindow> w;

  void SetUp() override {
    AppContext &ctx = *t.ctx;
    ctx.Start({"prog", "-EN"}, 1033);
    // The current printer is set before the window is made and shown, because showing it creates
    // the device object for this model: the first device event carries NB10, and a later open
    // carries the NET port.
    ctx.current = {"TEST-P", "NB10", "NET,10.0.0.7", CommandSet::Tspl};
    w = std::make_unique<CommandConsoleWindow>(ctx);
    w->show();
  }
  // Pages are numbered from 1 to 5 and tabs from 0, so tab index 2 shows page(3).
  QPlainTextEdit *page(int n) const { return w->findChild<QPlainTextEdit *>(QString("RE%1").arg(n)); }
  QString received() const { return w->findChild<QPlainTextEdit *>("txtReadData")->toPlainText(); }
  void check(const char *box, bool on = true) { w->findChild<QCheckBox *>(box)->setChecked(on); }
  void setValue(const char *box, int value) { w->findChild<QSpinBox *>(box)->setValue(value); }
  // The replies of the transcript, in order.
  QList<QByteArray> replies() const {
    QList<QByteArray> got;
    for (const diag::TranscriptEntry &e : w->transcript().entries())
      if (e.direction == diag::TranscriptEntry::Direction::Received) got << e.bytes;
    return got;
  }
  QString caption(const char *name) const {
    if (auto *b = w->findChild<QPushButton *>(name)) return b->text();
    return w->findChild<QLabel *>(name)->text();
  }
  // Holds one element per write to the Esc device, oldest first, so a comparison also checks how
  // the bytes were split into writes.
  QList<QByteArray> sent() const { return t.devices.writes(SdkKind::Esc); }
};
}  // namespace

TEST_F(CommandTestWindow, ShowingCreatesTheEscObjectAndAppliesTheTexts) {
  EXPECT_EQ(t.devices.trace(SdkKind::Esc), QString("create"));
  EXPECT_EQ(t.devices.events.front().arg, QString("NB10"));
  EXPECT_EQ(w->windowTitle(), QString("Printer test"));
  EXPECT_EQ(caption("btnSend"), QString("Send"));
  EXPECT_EQ(caption("btnLoadFile"), QString("Load file"));
  EXPECT_EQ(caption("lblRecycleTimes"), QString("0 times"));
  EXPECT_EQ(caption("Label4"), QString("ms"));
  EXPECT_TRUE(w->findChild<QRadioButton *>("rdoHex")->isChecked());
  EXPECT_FALSE(w->findChild<QLabel *>("lblSendTip")->isVisible());
  EXPECT_EQ(w->findChild<QTabWidget *>("tabCommandPages")->count(), 5);
}

TEST_F(CommandTestWindow, HexPagesOfEveryFormSendTheSameBytesAndThePortStaysOpen) {
  // Blanks, commas and line breaks part the pieces, a 0x prefix may stand before one, and letter
  // case does not matter. These four texts come to the same two bytes, 1B 40.
  for (const char *text : {"1b 40", "0x1B,0x40", "1B\n40", "  0x1B   0x40  "}) {
    page(1)->setPlainText(text);
    w->btnSendClick();
  }
  // A piece of more than two digits gives one byte, its lowest: 0x1234 becomes 0x34.
  page(1)->setPlainText("1234");
  w->btnSendClick();
  const QByteArray escAt("\x1B\x40", 2);
  EXPECT_EQ(sent(), QList<QByteArray>({escAt, escAt, escAt, escAt, QByteArray("\x34")}));
  EXPECT_EQ(t.devices.count("open", SdkKind::Esc), 1);
  EXPECT_EQ(t.devices.events[1].arg, QString("NET,10.0.0.7"));
  EXPECT_TRUE(w->isPortOpen());
  EXPECT_TRUE(w->findChild<QLabel *>("lblSendTip")->isVisible());
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(CommandTestWindow, BadHexPieceShowsCommandErrorAndSendsNothing) {
  // The pieces 1B and 0A are valid, yet nothing goes out: the page is converted as a whole before
  // the write, so a bad piece cannot leave half a command in the printer. The message carries 4G
  // and its index counted from zero, 1.
  page(1)->setPlainText("1B 4G 0A");
  w->btnSendClick();
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t.messages.shown[0].title, QString("Error"));
  EXPECT_EQ(t.messages.shown[0].text, QString("Command Error!1|4G"));
  EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CommandTestWindow, SendAndReadAppendsTheReplyOrReportsThatNoneCame) {
  check("chkSendAndRead");
  setValue("txtReadLen", 16);
  page(1)->setPlainText("10 04 01");
  // The length is given because the reply holds a zero byte; without it the array would end after
  // 12. The zero and the FF also show that replies are kept as raw bytes.
  t.devices.reply(QByteArray("\x12\x00\xFF", 3));
  w->btnSendClick();
  EXPECT_EQ(replies(), QList<QByteArray>({QByteArray("\x12\x00\xFF", 3)}));
  EXPECT_TRUE(received().contains("> 10 04 01")) << received().toStdString();
  EXPECT_TRUE(received().contains("< 12 00 FF")) << received().toStdString();
  EXPECT_EQ(t.clock.waits(), QList<int>({100}));
  EXPECT_EQ(t.devices.trace(SdkKind::Esc), QString("create,open,write,read"));
  EXPECT_EQ(t.devices.events.back().arg, QString("16"));

  // The one queued reply is used up, so this read comes back empty. The send is still recorded,
  // but no empty reply joins it in the transcript.
  w->btnSendClick();  // nothing comes this time
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not read from the printer"}));
  EXPECT_EQ(replies().size(), 1);
  EXPECT_EQ(w->transcript().entries().size(), 3);  // two sends, one reply
}

TEST_F(CommandTestWindow, TextModeSendsTheAnsiBytesWithCrLfLineBreaks) {
  w->findChild<QRadioButton *>("rdoChar")->click();
  // The page holds a line break as a single LF. The send widens it to CR LF, so four characters go
  // out as five bytes.
  page(1)->setPlainText("AB\nC");
  w->btnSendClick();
  EXPECT_EQ(sent(), QList<QByteArray>({"AB\r\nC"}));
}

TEST_F(CommandTestWindow, SwitchingTheDataTypeConvertsOnlyTheCurrentPage) {
  QRadioButton *text = w->findChild<QRadioButton *>("rdoChar");
  QRadioButton *hex = w->findChild<QRadioButton *>("rdoHex");
  text->click();
  page(1)->setPlainText("AB\nC");
  page(2)->setPlainText("keep");
  hex->click();
  // The conversion goes through the bytes that would be sent: the line break turns into 0D 0A, and
  // a blank follows each byte, the last one too. Page 2 stays as it was, although keep is no hex
  // text.
  EXPECT_EQ(page(1)->toPlainText(), QString("41 42 0D 0A 43 "));
  EXPECT_EQ(page(2)->toPlainText(), QString("keep"));
  text->click();
  EXPECT_EQ(page(1)->toPlainText(), QString("AB\nC"));
  // AB and C would also read as hex pieces, so a second conversion would take them for the bytes
  // AB and 0C and change the page.
  text->click();  // already text: no second conversion
  EXPECT_EQ(page(1)->toPlainText(), QString("AB\nC"));
}

TEST_F(CommandTestWindow, KeyFilterTakesOnlyHexDigitsInHexMode) {
  QPlainTextEdit *p = page(1);
  p->setFocus();
  // The x, the comma and the G are dropped, while the digit, the blanks and the lower-case b pass.
  // The filter acts on typed keys; setPlainText goes round it, which is how another test can set
  // 0x1B,0x40.
  QTest::keyClicks(p, "1x,G b");
  EXPECT_EQ(p->toPlainText(), QString("1 b"));
  w->findChild<QRadioButton *>("rdoChar")->click();
  p->clear();
  QTest::keyClicks(p, "1x,G");
  EXPECT_EQ(p->toPlainText(), QString("1x,G"));
}

TEST_F(CommandTestWindow, CyclicSendRepeatsTheBytesAndCountsUntilStopped) {
  check("chkRecycle");
  check("chkSendAndRead");
  setValue("txtSleepTime", 5);
  page(1)->setPlainText("1B 40");
  w->btnSendClick();
  EXPECT_EQ(caption("btnSend"), QString("Stop"));
  EXPECT_TRUE(sent().isEmpty());  // the first send comes one interval later
  // Queued before the event loop runs again, so the first cyclic read takes this byte and the
  // later reads find nothing.
  t.devices.reply(QByteArray("\x01", 1));
  QTRY_VERIFY_WITH_TIMEOUT(w->cycleCount() >= 3, 5000);
  // The same button stops the cycle. The count is read afterwards, when it can no longer grow, so
  // it can be compared with the caption and the number of writes.
  w->btnSendClick();
  const int count = w->cycleCount();
  EXPECT_EQ(caption("btnSend"), QString("Send"));
  EXPECT_EQ(caption("lblRecycleTimes"), QString::number(count) + " times");
  EXPECT_EQ(sent().size(), count);
  EXPECT_EQ(sent().first(), QByteArray("\x1B\x40", 2));
  EXPECT_EQ(replies(), QList<QByteArray>({"\x01"}));  // reads that brought nothing say nothing
  EXPECT_TRUE(t.messages.shown.isEmpty());
  // Stopping a cycle closes the port, unlike a single send, which leaves it open.
  EXPECT_FALSE(w->isPortOpen());
  EXPECT_FALSE(t.devices.isOpen(SdkKind::Esc));
  QTest::qWait(30);
  EXPECT_EQ(sent().size(), count);

  // Starting again continues the count.
  w->btnSendClick();
  QTRY_VERIFY_WITH_TIMEOUT(w->cycleCount() > count, 5000);
  w->btnSendClick();
}

// The interval and the receive length are spin boxes that hold their bounds: an interval of at
// least 1 ms, a read of 0 to the largest read.
TEST_F(CommandTestWindow, IntervalAndReceiveLengthKeepTheirBounds) {
  auto *interval = w->findChild<QSpinBox *>("txtSleepTime");
  auto *length = w->findChild<QSpinBox *>("txtReadLen");
  EXPECT_EQ(interval->value(), 1000);
  EXPECT_EQ(length->value(), 256);
  interval->setValue(0);
  length->setValue(-5);
  EXPECT_EQ(interval->value(), 1);
  EXPECT_EQ(length->value(), 0);
  length->setValue(ops::kMaxConsoleRead + 1);
  EXPECT_EQ(length->value(), ops::kMaxConsoleRead);
  // Typed text that is no number does not get in.
  length->setValue(16);
  // With the old number selected, accepted letters would replace it; the value staying 16 shows
  // that they were refused.
  length->selectAll();
  QTest::keyClicks(length, "abc");
  EXPECT_EQ(length->value(), 16);
}

// Read closes the port: a cycle running then stops with it, instead of counting sends that
// went to a closed port.
TEST_F(CommandTestWindow, ReadWhileCyclingStopsTheCycle) {
  check("chkRecycle");
  setValue("txtSleepTime", 5);
  page(1)->setPlainText("1B 40");
  w->btnSendClick();
  QTRY_VERIFY_WITH_TIMEOUT(w->cycleCount() >= 1, 5000);
  w->btnReadDataClick();
  EXPECT_FALSE(w->isCycling());
  EXPECT_EQ(caption("btnSend"), QString("Send"));
  EXPECT_FALSE(w->isPortOpen());
  EXPECT_FALSE(t.devices.isOpen(SdkKind::Esc));
  // Both numbers are taken after the read and compared again eight intervals later, so a timer
  // left running would show in the count even if its writes went nowhere.
  const int count = w->cycleCount();
  const qsizetype writes = sent().size();
  QTest::qWait(40);
  EXPECT_EQ(w->cycleCount(), count);
  EXPECT_EQ(sent().size(), writes);
}

// The "Sent!" tip comes and goes without moving a button, so a second click lands where the
// first one did.
TEST_F(CommandTestWindow, TheSentTipMovesNoButton) {
  page(1)->setPlainText("1B 40");
  auto where = [this] {
    QList<QPoint> places;
    // Positions are relative to the window, so a move of the window itself does not count.
    // findChildren walks the same tree both times, which keeps the two lists in the same order.
    for (QPushButton *b : w->findChildren<QPushButton *>()) places << b->mapTo(w.get(), QPoint(0, 0));
    return places;
  };
  QApplication::processEvents();
  const QList<QPoint> before = where();
  w->btnSendClick();
  ASSERT_TRUE(w->findChild<QLabel *>("lblSendTip")->isVisible());
  QApplication::processEvents();  // the layout settles
  EXPECT_EQ(where(), before);
}

TEST_F(CommandTestWindow, ReadTriesTwiceAppendsWhatCameAndClosesThePort) {
  t.devices.reply(QByteArray("\x1B\x40\x0A", 3));
  w->btnReadDataClick();
  EXPECT_EQ(replies(), QList<QByteArray>({"\x1B\x40\x0A"}));
  QStringList reads;
  for (const auto &e : t.devices.events)
    if (e.kind == SdkKind::Esc && e.what == "read") reads << e.arg;
  // The second read asks for what is left of the length: 256 less the 3 bytes that came is 253.
  // There is one wait of 100 for each read.
  EXPECT_EQ(reads, QStringList({"256", "253"}));
  EXPECT_EQ(t.clock.waits(), QList<int>({100, 100}));
  EXPECT_EQ(t.devices.trace(SdkKind::Esc), QString("create,open,read,read,close"));
  EXPECT_FALSE(w->isPortOpen());

  w->btnReadDataClick();  // nothing: nothing said
  EXPECT_EQ(replies().size(), 1);
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(CommandTestWindow, PortThatDoesNotOpenIsReportedAndNothingMoves) {
  // One result for each click: a failed open is not remembered, so Read tries again. The trace
  // ends after the opens, with no write, read or close on a port that never opened.
  t.devices.openResults = {-3, -3};
  page(1)->setPlainText("1B 40");
  w->btnSendClick();
  w->btnReadDataClick();
  EXPECT_EQ(t.messages.texts(), QStringList({"Could not open the port:-3", "Could not open the port:-3"}));
  EXPECT_EQ(t.devices.trace(SdkKind::Esc), QString("create,open,open"));
}

TEST_F(CommandTestWindow, LoadFileFillsTheCurrentPage) {
  const QString path = app.path() + "cmd.txt";
  app.writeFile("cmd.txt", "SIZE 40 mm\r\nCLS");
  t.files.answers = {path, {}, app.path() + "missing.txt"};
  w->btnLoadFileClick();
  EXPECT_EQ(w->findChild<QLineEdit *>("txtLoadFileName")->text(), path);
  EXPECT_EQ(page(1)->toPlainText(), QString("53 49 5A 45 20 34 30 20 6D 6D 0D 0A 43 4C 53 "));

  w->findChild<QRadioButton *>("rdoChar")->click();
  page(1)->clear();
  w->btnLoadFileClick();  // cancelled
  EXPECT_EQ(page(1)->toPlainText(), QString());
  w->btnLoadFileClick();  // cannot be read
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_TRUE(t.messages.shown[0].text.startsWith("The file does not exist\n")) << t.messages.shown[0].text.toStdString();
  EXPECT_EQ(w->findChild<QLineEdit *>("txtLoadFileName")->text(), path);

  t.files.answers = {path};
  w->findChild<QTabWidget *>("tabCommandPages")->setCurrentIndex(2);
  w->btnLoadFileClick();
  // In text mode CR LF becomes a single line break, and the page ends with a line break that the
  // file does not have.
  EXPECT_EQ(page(3)->toPlainText(), QString("SIZE 40 mm\nCLS\n"));
  EXPECT_EQ(page(1)->toPlainText(), QString());
}

TEST_F(CommandTestWindow, ClearButtonsEmptyPagesAndTheReceivedData) {
  for (int i = 1; i <= 5; ++i) page(i)->setPlainText("01");
  t.devices.reply(QByteArray("\x01", 1));
  w->btnReadDataClick();
  w->findChild<QTabWidget *>("tabCommandPages")->setCurrentIndex(1);
  // Clearing the current page empties the received data too, but leaves the other pages alone.
  w->btnClearCurTabClick();
  EXPECT_EQ(page(2)->toPlainText(), QString());
  EXPECT_EQ(page(1)->toPlainText(), QString("01"));
  EXPECT_EQ(received(), QString());
  w->btnClearAllTabClick();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(page(i)->toPlainText(), QString()) << i;
}

TEST_F(CommandTestWindow, ClosingStopsCyclingAndClosesThePort) {
  check("chkRecycle");
  setValue("txtSleepTime", 5);
  page(1)->setPlainText("1B 40");
  w->btnSendClick();
  w->findChild<QPushButton *>("btnClose")->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->isCycling());
  // The trace has no write: the window closes before the event loop gives the timer its first
  // turn. The count taken below is therefore 0 and has to stay 0.
  EXPECT_EQ(t.devices.trace(SdkKind::Esc), QString("create,open,close"));
  const int count = static_cast<int>(sent().size());
  QTest::qWait(30);
  EXPECT_EQ(sent().size(), count);
}

// The transcript saved as text and as JSON lines (which read back), copied, and its sends replayed
// with the bytes they had.
TEST_F(CommandTestWindow, TheTranscriptIsSavedCopiedAndReplayed) {
  check("chkSendAndRead");
  page(1)->setPlainText("10 04 01");
  t.devices.reply(QByteArray("\x12", 1));
  w->btnSendClick();
  const QList<diag::TranscriptEntry> entries = w->transcript().entries();
  ASSERT_EQ(entries.size(), 2);

  QStringList saveAnswers = {app.path() + "t.jsonl", app.path() + "t.txt", {}};
  w->setSaveFileChooser([&](QWidget *, const QString &) { return saveAnswers.takeFirst(); });
  // The ending of the chosen name picks the format: t.jsonl gets JSON lines, and t.txt gets the
  // text that the received box also shows.
  w->btnSaveTranscriptClick();
  w->btnSaveTranscriptClick();
  w->btnSaveTranscriptClick();  // cancelled: nothing written
  QFile jsonLines(app.path() + "t.jsonl"), text(app.path() + "t.txt");
  ASSERT_TRUE(jsonLines.open(QIODevice::ReadOnly));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  QString problem;
  EXPECT_EQ(diag::ReadTranscriptJsonLines(jsonLines.readAll(), &problem), entries) << problem.toStdString();
  EXPECT_EQ(QString::fromUtf8(text.readAll()), diag::FormatTranscript(entries));
  EXPECT_EQ(received(), diag::FormatTranscript(entries));

  w->btnCopyEntriesClick();
  EXPECT_EQ(QApplication::clipboard()->text(), diag::FormatTranscript(entries));

  // Replay: the saved sends go out again; a file that is no transcript sends nothing.
  check("chkSendAndRead", false);
  // Valid JSON is not enough: this object lacks the other members of an entry. The message names
  // the file and the line, counted from 1.
  app.writeFile("not.jsonl", "{\"ms\":1}\n");
  t.files.answers = {app.path() + "t.jsonl", app.path() + "not.jsonl"};
  w->btnReplayClick();
  EXPECT_EQ(sent(), QList<QByteArray>({"\x10\x04\x01", "\x10\x04\x01"}));
  w->btnReplayClick();
  EXPECT_EQ(sent().size(), 2);
  EXPECT_EQ(t.messages.texts(), QStringList({app.path() + "not.jsonl is not a saved transcript: line 1 is not a transcript entry"}));
}

// Ctrl+Up and Ctrl+Down step through the commands sent from the page, and past the newest to an
// empty page; other pages have their own.
TEST_F(CommandTestWindow, EachPageKeepsAHistoryOfItsSentCommands) {
  for (const char *command : {"1B 40", "0A", "0A"}) {
    page(1)->setPlainText(command);
    w->btnSendClick();
  }
  page(1)->clear();
  page(1)->setFocus();
  QTest::keyClick(page(1), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(page(1)->toPlainText(), QString("0A"));
  QTest::keyClick(page(1), Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(page(1), Qt::Key_Up, Qt::ControlModifier);  // the oldest stays
  EXPECT_EQ(page(1)->toPlainText(), QString("1B 40"));
  QTest::keyClick(page(1), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(page(1)->toPlainText(), QString("0A"));
  // The two equal sends of 0A fill one place in the history. Had both been kept, this Down would
  // land on the second 0A instead of the empty text past the newest.
  QTest::keyClick(page(1), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(page(1)->toPlainText(), QString());
  page(2)->setFocus();
  QTest::keyClick(page(2), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(page(2)->toPlainText(), QString());
}

// Snippets are kept in the program's settings file beside its other settings, survive a new
// window, replace one of the same name, and keep line breaks and blanks as typed.
TEST_F(CommandTestWindow, SnippetsAreKeptInTheProgramSettings) {
  const ProgramSettings settings = t.ctx->settings();
  // Another setting is written first and read again after the keeps and the delete, to show that
  // storing snippets leaves the other setting alone.
  ASSERT_TRUE(settings.setAckPacing(true, nullptr));
  auto *names = w->findChild<QComboBox *>("cboSnippets");
  w->btnKeepSnippetClick();  // no name yet
  EXPECT_EQ(t.messages.texts(), QStringList({"Type a name for the snippet first"}));
  // The text has a leading blank, a line that looks like a key with a value, and characters
  // outside ASCII, which a plain line of a settings file could lose or misread.
  const QString status = QString::fromUtf8(" 10 04 01\n=x 状态");
  page(1)->setPlainText(status);
  names->setEditText("status");
  w->btnKeepSnippetClick();
  page(1)->setPlainText("1B 40");
  names->setEditText("reset");
  w->btnKeepSnippetClick();
  page(1)->setPlainText("1B 40 0A");
  w->btnKeepSnippetClick();  // the same name again: replaced, not added
  EXPECT_EQ(ConsoleSnippets(settings),
            QList<ConsoleSnippet>({{"status", status}, {"reset", "1B 40 0A"}}));
  EXPECT_TRUE(settings.ackPacing());

  CommandConsoleWindow again(*t.ctx);
  again.show();
  auto *otherNames = again.findChild<QComboBox *>("cboSnippets");
  EXPECT_EQ(otherNames->count(), 2);
  otherNames->setCurrentIndex(0);
  again.btnUseSnippetClick();
  EXPECT_EQ(again.findChild<QPlainTextEdit *>("RE1")->toPlainText(), status);
  again.btnDeleteSnippetClick();
  EXPECT_EQ(ConsoleSnippets(settings), QList<ConsoleSnippet>({{"reset", "1B 40 0A"}}));
  EXPECT_TRUE(settings.ackPacing());

  names->setEditText("big");
  page(1)->setPlainText(QString(2000, 'A'));
  w->btnKeepSnippetClick();
  EXPECT_EQ(t.messages.texts().last(), QString("The snippet big is too long to keep"));
  EXPECT_EQ(ConsoleSnippets(settings).size(), 1);
}
