// The diagnostics windows against the virtual printer over TCP.
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "windows/diag/test_text_window.h"
#include "diag_commands.h"
#include "link/port_devices.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A context whose printer objects talk TCP to an in-process labelsim.
struct DiagEndToEnd : ::testing::Test {
  TempAppFolder app;
  ScriptedMessages messages;
  ScriptedFiles files;
  RecordingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  PortDeviceFactory devices;
  std::unique_ptr<LivePrinter> sim;
  // Declared last and so destroyed first, while the services and the simulator it was given
  // pointers to or an address of still exist.
  std::unique_ptr<AppContext> ctx;

  // Short, so that a read without an answer ends quickly. ConsoleLateReplyIsMarkedLate builds its
  // delays on this value, so the two must be changed together.
  void SetUp() override { devices.setReadTimeoutMs(300); }

  // Brings up the simulator, then a context that points at it. The order matters: the simulator is
  // started before its address goes into ctx->current, and MakePrinterObject needs that entry
  // filled in. The kind picks the command set; the tests here use 1 for TSPL and 4 for ZPL.
  void start(const labelsim::Profile &profile, int kind = 1, const labelsim::Faults &faults = {}) {
    sim = std::make_unique<LivePrinter>(profile, faults);
    sim->serveEventsWhileWaiting();
    ASSERT_TRUE(sim->start());
    Services s{&messages, &files, &clock, &programs, &ports, &devices};
    ctx = std::make_unique<AppContext>(app.path(), s);
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current = {"TEST-P", "NB10", sim->net(), CommandSetFromNumber(kind)};
    ASSERT_EQ(MakePrinterObject(*ctx), 0);
  }
};
}  // namespace

TEST_F(DiagEndToEnd, PrinterInformationReadsTheVirtualPrinter) {
  labelsim::Profile profile;
  profile.serial = "KV5120001";
  profile.journey = 12345;
  start(profile);
  PrinterInfoWindow w(*ctx);
  // Set before the window is shown, so that the date read from the serial does not depend on the
  // day of the run.
  w.setToday([] { return QDate(2025, 6, 1); });
  w.show();
  EXPECT_EQ(w.findChild<QLabel *>("lblProduceDateV")->text(),
            QLocale::system().toString(QDate(2025, 3, 17), QLocale::ShortFormat));
  // The journey of 12345 counts steps of 3 mm: 12345 * 0.003 = 37.035 m. The decimal point comes
  // from the system locale, so it is not written into the expected text.
  EXPECT_EQ(w.findChild<QLabel *>("lblPrintLengthV")->text(),
            QString("37") + QLocale::system().decimalPoint() + "035 (m)");
  EXPECT_EQ(w.findChild<QLabel *>("lblFirmwareVerV")->text(), QString("V 1.2.3"));
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DiagEndToEnd, LabelWindowPrintsATsplLabel) {
  start(labelsim::Profile{});
  LabelTestTextWindow w(*ctx, "48");
  w.show();
  w.findChild<QLineEdit *>("txtPrintableWidth")->setText("40");
  w.findChild<QPlainTextEdit *>("txtPrintText")->setPlainText("Hello\nSay \"hi\"");
  w.btnPrintClick();
  EXPECT_TRUE(messages.shown.isEmpty());
  ASSERT_TRUE(sim->loggedLine("TSPL PRINT 1")) << sim->log().join('\n').toStdString();
  const QStringList log = sim->log();
  // Comparing the whole log also fixes the order of the commands and shows that nothing else was
  // sent. The second text line sits 54 units below the first, at 64 instead of 10, and its quotes
  // arrive as they were typed.
  EXPECT_EQ(log, QStringList({"TSPL CLS", "TSPL SIZE 40 mm,30 mm", "TSPL TEXT at 10,10 font \"9\" rotation 0 scale 1,1: Hello",
                              "TSPL TEXT at 10,64 font \"9\" rotation 0 scale 1,1: Say \"hi\"", "TSPL PRINT 1"}));
}

TEST_F(DiagEndToEnd, PlainWindowSendsZplAndText) {
  labelsim::Profile profile;
  // Both sets are listed because the test prints twice from one window, first as ZPL and then as
  // CPCL.
  profile.commandSets = {"CPCL", "ZPL"};
  start(profile, 4);
  PlainTestTextWindow w(*ctx);
  w.show();
  w.findChild<QPlainTextEdit *>("txtPrintText")->setPlainText("Test");
  w.btnPrintClick();
  EXPECT_TRUE(sim->loggedLine("ZPL label, text: Test")) << sim->log().join('\n').toStdString();
  // Changed while the window stays open: the next click must use the new kind, which here sends
  // the text as a plain line ended by CR LF.
  ctx->current.ProtocolKind = CommandSet::Cpcl;
  w.btnPrintClick();
  EXPECT_TRUE(sim->loggedLine("text line (CR LF): Test")) << sim->log().join('\n').toStdString();
  EXPECT_TRUE(messages.shown.isEmpty());
}

namespace {
using Dir = diag::TranscriptEntry::Direction;
labelsim::Profile ConsoleWithAnswers() {
  labelsim::Profile profile = labelsim::ConsoleProfile();
  // Adds one answer to those of the console profile; the answer 16 to 10 04 01 is not set here.
  // The lengths are explicit because the reply starts with a zero byte.
  labelsim::setConsoleAnswer(profile, QByteArray("\x1D\x72\x01", 3), QByteArray("\x00\x0F", 2));
  return profile;
}
// The entries without their times: direction, bytes and whether late.
QList<std::tuple<Dir, QByteArray, bool>> Shapes(const CommandConsoleWindow &w) {
  QList<std::tuple<Dir, QByteArray, bool>> shapes;
  // Leaves out the pieces as well as the times, since how a reply is split can vary from run to
  // run.
  for (const diag::TranscriptEntry &e : w.transcript().entries()) shapes.append({e.direction, e.bytes, e.late});
  return shapes;
}
}  // namespace

// Two sends, each read: two replies that stay apart, and on the wire exactly the page's bytes.
TEST_F(DiagEndToEnd, ConsoleSendsAndReadsTheAnswer) {
  start(ConsoleWithAnswers());
  CommandConsoleWindow w(*ctx);
  w.show();
  // With this checked, one click on Send also reads, so each click should add a sent and a
  // received entry.
  w.findChild<QCheckBox *>("chkSendAndRead")->setChecked(true);
  w.findChild<QPlainTextEdit *>("RE1")->setPlainText("10 04 01");
  w.btnSendClick();
  w.findChild<QPlainTextEdit *>("RE1")->setPlainText("0x1D,0x72,0x01");
  w.btnSendClick();
  const QList<std::tuple<Dir, QByteArray, bool>> expected = {{Dir::Sent, QByteArray("\x10\x04\x01", 3), false},
                                                             {Dir::Received, QByteArray("\x16", 1), false},
                                                             {Dir::Sent, QByteArray("\x1D\x72\x01", 3), false},
                                                             {Dir::Received, QByteArray("\x00\x0F", 2), false}};
  EXPECT_EQ(Shapes(w), expected);
  const QList<diag::TranscriptEntry> &entries = w.transcript().entries();
  // Shapes drops the times, so their order is checked here; equal times are allowed.
  for (qsizetype i = 1; i < entries.size(); ++i) EXPECT_GE(entries[i].ms, entries[i - 1].ms) << i;
  const QString shown = w.findChild<QPlainTextEdit *>("txtReadData")->toPlainText();
  // The dot in this pattern does not match a line break, so the row of the first reply must be
  // followed directly by the row of the second request. The byte 16 is not printable and shows as
  // a dot.
  EXPECT_TRUE(shown.contains(QRegularExpression("ms < 16 +\\|\\.\\| 1 byte\n.*ms > 1D 72 01"))) << shown.toStdString();
  EXPECT_TRUE(messages.shown.isEmpty());
  EXPECT_TRUE(sim->loggedLine("console 1D 72 01 -> 00 0F"));
  EXPECT_TRUE(sim->loggedLine("console 10 04 01 -> 16")) << sim->log().join('\n').toStdString();
}

// A reply the printer hands over in pieces is one entry that knows its pieces, and the saved
// transcript reads back as it was.
TEST_F(DiagEndToEnd, ConsoleReplyInPiecesIsOneEntry) {
  labelsim::Faults faults;
  // One byte at a time with 30 ms between them, so the two-byte answer 00 0F arrives as two
  // pieces.
  faults.splitBytes = 1;
  faults.splitGapMs = 30;
  start(ConsoleWithAnswers(), 1, faults);
  CommandConsoleWindow w(*ctx);
  w.show();
  w.findChild<QCheckBox *>("chkSendAndRead")->setChecked(true);
  // The length of the whole answer, not of its first piece.
  w.findChild<QSpinBox *>("txtReadLen")->setValue(2);
  w.findChild<QPlainTextEdit *>("RE1")->setPlainText("1D 72 01");
  w.btnSendClick();
  ASSERT_EQ(w.transcript().entries().size(), 2);
  const diag::TranscriptEntry reply = w.transcript().entries()[1];
  EXPECT_EQ(reply.bytes, QByteArray("\x00\x0F", 2));
  ASSERT_EQ(reply.pieces.size(), 2);
  // Asks for 20 ms rather than the full 30, which leaves room for timer inaccuracy.
  EXPECT_GE(reply.pieces[1].ms - reply.pieces[0].ms, 20);
  // Nothing is sent or read after this, so the box has to redraw the entries already shown.
  w.findChild<QCheckBox *>("chkShowPieces")->setChecked(true);
  EXPECT_TRUE(w.findChild<QPlainTextEdit *>("txtReadData")->toPlainText().contains("in 2 pieces: 1 byte at"));

  // Stands in for the file dialog, which would wait for a user, so it has to be set before the
  // save click.
  w.setSaveFileChooser([this](QWidget *, const QString &) { return app.path() + "pieces.jsonl"; });
  w.btnSaveTranscriptClick();
  QFile saved(app.path() + "pieces.jsonl");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  QString problem;
  // A failed read gives an empty optional, which is unequal to any list, and the reason is then
  // printed. Times and pieces must survive the file unchanged for the lists to match.
  EXPECT_EQ(diag::ReadTranscriptJsonLines(saved.readAll(), &problem), w.transcript().entries()) << problem.toStdString();
  EXPECT_TRUE(messages.shown.isEmpty());
}

// A reply that comes after its read ended is a late entry of its own, whether the next send
// hands it over or the Read button finds it; it never answers the next question.
TEST_F(DiagEndToEnd, ConsoleLateReplyIsMarkedLate) {
  labelsim::Faults faults;
  faults.delayMs = 500;  // the send's read ends after 100 + 300 ms
  start(ConsoleWithAnswers(), 1, faults);
  CommandConsoleWindow w(*ctx);
  w.show();
  auto *page = w.findChild<QPlainTextEdit *>("RE1");
  auto *andRead = w.findChild<QCheckBox *>("chkSendAndRead");
  andRead->setChecked(true);
  page->setPlainText("10 04 01");
  w.btnSendClick();
  // Checked at this point because later reads in this test also come back empty.
  EXPECT_EQ(messages.texts(), QStringList({"Could not read from the printer"}));
  // The read gave up about 400 ms after the send; 300 ms more goes past the 500 ms delay, so the
  // reply is waiting when Read is clicked.
  QTest::qWait(300);
  w.btnReadDataClick();  // finds the late reply first; its own read gets nothing

  page->setPlainText("1D 72 01");
  w.btnSendClick();
  QTest::qWait(300);
  // The third send must not read, so the list ends with its request and any waiting bytes can come
  // only from the send itself.
  andRead->setChecked(false);
  page->setPlainText("10 04 01");
  w.btnSendClick();  // the late reply comes in as this request goes out
  // Each late reply stands before the request that follows it. The first was found by the Read
  // button, the second by the next send, and both are marked late.
  const QList<std::tuple<Dir, QByteArray, bool>> expected = {
      {Dir::Sent, QByteArray("\x10\x04\x01", 3), false}, {Dir::Received, QByteArray("\x16", 1), true},
      {Dir::Sent, QByteArray("\x1D\x72\x01", 3), false}, {Dir::Received, QByteArray("\x00\x0F", 2), true},
      {Dir::Sent, QByteArray("\x10\x04\x01", 3), false}};
  EXPECT_EQ(Shapes(w), expected);
  EXPECT_TRUE(w.findChild<QPlainTextEdit *>("txtReadData")->toPlainText().contains("|..| 2 bytes, late"));
}
