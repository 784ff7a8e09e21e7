/*
 * Drives the two windows that print a typed test text, one for labels and one for plain text,
 * against a fake device. open() prepares a context for one command set and model; a test then
 * builds a window on it, fills the boxes, and prints by calling btnPrintClick() or pressing Enter.
 * Checks of text and sizes come before the port is opened, so a refused input leaves no device
 * event. What was sent is read from the recorded events, and what the user was told from the
 * recorded messages.
 */
#include "windows/diag/test_text_window.h"
#include "support/fakes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct TestTextWindowTest : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;

  // The returned context belongs to t and is replaced by the next open(), so windows built on it
  // must be gone by then.
  AppContext &open(int kind, const QStringList &lists = {}) {
    for (const QString &l : lists) app.setModelList(l, "TEST-P,");
    t = std::make_unique<TestContext>(app.path());
    AppContext &ctx = *t->ctx;
    ctx.Start({"prog", "-EN"}, 1033);
    // The number picks the command set: the tests use 1 for TSPL labels, 3 for CPCL and 4 for ZPL.
    ctx.current = {"TEST-P", "NB10", "NET,10.0.0.7", CommandSetFromNumber(kind)};
    MakePrinterObject(ctx);
    // Traces start after the setup, so a "create" seen later comes from the window.
    t->devices.events.clear();
    return ctx;
  }
  // A template because both windows name their text box the same but are different classes.
  // Setting the text directly skips the key handling, so control characters can get in.
  template <typename W>
  static void type(W &w, const QString &text) {
    // "template" is needed since the type of w depends on the parameter; without it "<" would be
    // parsed as less-than.
    w.template findChild<QPlainTextEdit *>("txtPrintText")->setPlainText(text);
  }
  // Sends the event straight to the box, so its leave handling runs without the test window having
  // to be active on the desktop.
  static void leave(QLineEdit *box) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
  QStringList boxes() const { return t->messages.texts(); }
};
}  // namespace

// The second constructor argument is the largest width: "56" sets both the caption and the limit,
// so 200 becomes 56. The height limit is 210 regardless. Limiting is silent; a message appears
// only for text that is no number.
TEST_F(TestTextWindowTest, LabelWindowShowsItsRangeAndClampsTheSizesWhenLeft) {
  AppContext &ctx = open(1, {"PaperWidth56"});
  LabelTestTextWindow w(ctx, "56");
  w.show();
  EXPECT_EQ(w.findChild<QLabel *>("lblMultiple1")->text(), QString("(10-56)mm"));
  EXPECT_EQ(w.findChild<QLabel *>("Label2")->text(), QString("(10-210)mm"));
  EXPECT_EQ(w.windowTitle(), QString("Print test text"));
  EXPECT_EQ(w.findChild<QPushButton *>("btnPrint")->text(), QString("Print"));

  QLineEdit *width = w.findChild<QLineEdit *>("txtPrintableWidth");
  QLineEdit *height = w.findChild<QLineEdit *>("txtPrintableHeigh");
  struct Case { QLineEdit *box; const char *typed, *after; };
  const Case cases[] = {{width, "200", "56"}, {width, "5", "10"},   {width, "56", "56"},  {width, " 40 ", " 40 "},
                        {height, "300", "210"}, {height, "0", "10"}, {height, "210", "210"}};
  for (const Case &c : cases) {
    c.box->setText(c.typed);
    leave(c.box);
    EXPECT_EQ(c.box->text(), QString(c.after)) << c.typed;
  }
  EXPECT_TRUE(t->messages.shown.isEmpty());

  // Empty or too large to be a number: reported, and the box keeps its text.
  for (const char *bad : {"", "99999999999"}) {
    height->setText(bad);
    leave(height);
    EXPECT_EQ(height->text(), QString(bad));
  }
  // Exactly one message for each bad value, in order, quoting what was typed.
  EXPECT_EQ(boxes(), QStringList({"'' is not a valid integer value", "'99999999999' is not a valid integer value"}));
}

TEST_F(TestTextWindowTest, SizeBoxesTakeOnlyDigitsWhileTyping) {
  AppContext &ctx = open(1);
  LabelTestTextWindow w(ctx, "48");
  w.show();
  EXPECT_EQ(w.findChild<QLabel *>("lblMultiple1")->text(), QString("(10-48)mm"));
  QLineEdit *width = w.findChild<QLineEdit *>("txtPrintableWidth");
  // The box opens with a default size, which would otherwise mix with the typed keys.
  width->clear();
  // Of these seven keys only 4 and 0 get through, which leaves "40".
  QTest::keyClicks(width, "4a-.0 x");
  EXPECT_EQ(width->text(), QString("40"));
  QTest::keyClick(width, Qt::Key_Backspace);
  EXPECT_EQ(width->text(), QString("4"));
}

// Enter in a size box prints without leaving the box: the sizes are checked again at Print.
TEST_F(TestTextWindowTest, EnterInASizeBoxPrintsCheckedSizes) {
  AppContext &ctx = open(1);
  LabelTestTextWindow w(ctx, "48");
  w.show();
  type(w, "Hi");
  QLineEdit *width = w.findChild<QLineEdit *>("txtPrintableWidth");
  QLineEdit *height = w.findChild<QLineEdit *>("txtPrintableHeigh");
  width->setFocus();
  width->setText("200");
  // Return does not move the focus, so no leave handling has limited the 200 yet; printing has to
  // do it and also write 48 back to the box.
  QTest::keyClick(width, Qt::Key_Return);
  // value(1) gives an empty array when there is no second write, so a failure is reported instead
  // of running past the list. The height of 30 is the box's default.
  EXPECT_EQ(t->devices.writes().value(1), QByteArray("SIZE 48 mm,30 mm\r\n"));
  EXPECT_EQ(width->text(), QString("48"));

  t->devices.events.clear();
  width->clear();
  QTest::keyClick(width, Qt::Key_Return);
  EXPECT_TRUE(t->devices.events.empty());  // not even the port is opened
  EXPECT_EQ(boxes(), QStringList({"'' is not a valid integer value"}));

  // Tab moves on from the text and from a size box, as in every other box.
  auto *text = w.findChild<QPlainTextEdit *>("txtPrintText");
  // A plain text edit normally inserts a tab character on this key. Here that would put a
  // character in the text that printing refuses.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Tab);
  EXPECT_EQ(text->toPlainText(), QString("Hi"));
  // Asks for the focus child of the window, which is set even while the window is not the active
  // one.
  EXPECT_EQ(w.focusWidget(), width);
  width->setText("40");
  width->setFocus();
  QTest::keyClick(width, Qt::Key_Tab);
  EXPECT_EQ(w.focusWidget(), height);
  EXPECT_EQ(width->text(), QString("40"));
  QTest::keyClick(height, Qt::Key_Backtab);
  EXPECT_EQ(w.focusWidget(), width);
}

// ESC is the second character of the second line, TAB the second of the first. The position is
// given because neither can be seen in the box. Both windows check before they touch a device, so
// the event list stays empty.
TEST_F(TestTextWindowTest, ControlCharactersAreRefusedBeforeAnythingIsSent) {
  AppContext &ctx = open(1);
  LabelTestTextWindow label(ctx, "48");
  label.show();
  type(label, "Hello\nW\x1b@");
  label.btnPrintClick();
  PlainTestTextWindow plain(ctx);
  plain.show();
  type(plain, "a\tb");
  plain.btnPrintClick();
  EXPECT_EQ(boxes(), QStringList({"The text cannot be printed: ESC (0x1B) in line 2, column 2 is a control character. "
                                  "Remove it and print again",
                                  "The text cannot be printed: TAB (0x09) in line 1, column 2 is a control character. "
                                  "Remove it and print again"}));
  EXPECT_TRUE(t->devices.events.empty());
}

TEST_F(TestTextWindowTest, LabelIsWrittenAsSeparateTsplCommands) {
  AppContext &ctx = open(1);
  LabelTestTextWindow w(ctx, "48");
  w.show();
  w.findChild<QLineEdit *>("txtPrintableWidth")->setText("40");
  type(w, "Hello\nWorld");
  w.btnPrintClick();
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({"CLS\r\n", "SIZE 40 mm,30 mm\r\n", "TEXT 10,10,\"9\",0,1,1,\"Hello\"\r\n",
                                                     "TEXT 10,64,\"9\",0,1,1,\"World\"\r\n", "PRINT 1\r\n"}));
  // All commands go through one open port, each as a write of its own.
  EXPECT_EQ(t->devices.trace(), QString("open,write,write,write,write,write,close"));
  EXPECT_TRUE(t->messages.shown.isEmpty());
}

// "A{0}" followed by a line break makes two lines, the second empty, hence five writes with CLS,
// SIZE and PRINT. The braces come through unchanged, and the list "UseVectorFont" turns the scale
// to 50,50.
TEST_F(TestTextWindowTest, VectorFontModelsAndAFinalLineBreak) {
  AppContext &ctx = open(1, {"UseVectorFont"});
  LabelTestTextWindow w(ctx, "48");
  w.show();
  type(w, "A{0}\n");
  w.btnPrintClick();
  const QList<QByteArray> writes = t->devices.writes();
  ASSERT_EQ(writes.size(), 5);
  EXPECT_EQ(writes[2], QByteArray("TEXT 10,10,\"9\",0,50,50,\"A{0}\"\r\n"));
  EXPECT_EQ(writes[3], QByteArray("TEXT 10,64,\"9\",0,50,50,\"\"\r\n"));
}

TEST_F(TestTextWindowTest, LabelFailuresStopWithTheirBox) {
  AppContext &ctx = open(1);
  LabelTestTextWindow w(ctx, "48");
  w.show();

  // Holds for one attempt: the later prints in this test open normally.
  t->devices.openResults = {-3};
  type(w, "Hello");
  w.btnPrintClick();
  EXPECT_EQ(boxes().last(), QString("Could not open the port:-3"));
  EXPECT_TRUE(t->devices.writes().isEmpty());

  // Blanks and line breaks alone count as no text and are turned down before anything is written.
  type(w, " \n ");
  w.btnPrintClick();
  EXPECT_EQ(boxes().last(), QString("Please enter a value"));
  EXPECT_TRUE(t->devices.writes().isEmpty());

  // Every write is checked: a failed one is reported, and nothing after it is sent.
  type(w, "Hello");
  // Results are used up one per write, so this fails the first command, CLS. The failed write is
  // recorded too, which is why the count is 1.
  t->devices.writeResults = {-1};
  w.btnPrintClick();
  EXPECT_EQ(t->devices.writes().size(), 1);
  EXPECT_EQ(boxes().last(), QString("Could not write to the printer"));

  // Both records are emptied so that the counts and the last message below belong to the next
  // print alone.
  t->devices.events.clear();
  t->messages.shown.clear();
  t->devices.writeResults = {0, -1};
  w.btnPrintClick();
  EXPECT_EQ(t->devices.writes().size(), 2);  // CLS, then SIZE failed
  EXPECT_EQ(boxes().last(), QString("Could not write to the printer"));

  t->devices.events.clear();
  // One line of text makes four commands, so the fourth result fails PRINT after CLS, SIZE and
  // TEXT went out.
  t->devices.writeResults = {0, 0, 0, -1};
  w.btnPrintClick();
  EXPECT_EQ(t->devices.trace(), QString("open,write,write,write,write"));
  EXPECT_EQ(boxes().last(), QString("Could not write to the printer"));
}

// CPCL goes through its own SDK, while the other three kinds here use the ESC one; only the
// wrapping of the text differs. With "^XZ~JA" the field is marked as hex and both signs are sent
// as codes, so the printer prints them.
TEST_F(TestTextWindowTest, PlainTextIsWrappedForTheCommandSetOfTheKind) {
  struct Case { int kind; SdkKind sdk; QByteArray sent; const char *typed = "Test"; };
  const Case cases[] = {
      {3, SdkKind::Cpcl, "Test\r\n"},
      {4, SdkKind::Esc, "^XA\r\n^FO0,0^A@N,24,24^FDTest^FS\r\n^XZ\r\n"},
      {2, SdkKind::Esc, "Test\n"},
      {0, SdkKind::Esc, "Test\n"},
      {3, SdkKind::Cpcl, "Test\r\nmore\r\n", "Test\nmore"},  // lines end in CR LF, as in the console
      {4, SdkKind::Esc, "^XA\r\n^FO0,0^A@N,24,24^FH^FD_5EXZ_7EJA^FS\r\n^XZ\r\n", "^XZ~JA"},  // printed, not run
  };
  for (const Case &c : cases) {
    // The window lives inside the loop body, so it is gone before the next round replaces its
    // context.
    AppContext &ctx = open(c.kind);
    PlainTestTextWindow w(ctx);
    w.show();
    type(w, c.typed);
    w.btnPrintClick();
    // The plain window creates a device of its own when printing instead of using the current TSPL
    // one.
    EXPECT_EQ(t->devices.trace(c.sdk), QString("create,open,write,close")) << c.kind;
    // The first recorded event is that creation, and its argument is the model.
    EXPECT_EQ(t->devices.events.front().arg, QString("NB10"));
    EXPECT_EQ(t->devices.written(c.sdk), c.sent) << c.kind;
    EXPECT_TRUE(t->devices.writes(SdkKind::Tspl).isEmpty());
    EXPECT_TRUE(t->messages.shown.isEmpty());
  }
}

TEST_F(TestTextWindowTest, PlainWindowFailures) {
  AppContext &ctx = open(2);
  PlainTestTextWindow w(ctx);
  w.show();
  EXPECT_EQ(w.windowTitle(), QString("Print test text"));
  type(w, "Test");
  // The label window adds the code to this message, as in "Could not open the port:-3"; this
  // window leaves it out.
  t->devices.openResults = {-2};
  w.btnPrintClick();
  EXPECT_EQ(boxes().last(), QString("Could not open the port"));  // the text alone, no code
  EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);

  t->devices.openResults = {Session::kAlreadyOpen};  // counts as open; ESC has no retry
  t->devices.writeResults = {-1};
  t->messages.shown.clear();
  w.btnPrintClick();
  // The write error is the only message, which shows that "already open" led on to writing instead
  // of being reported as a failed open.
  EXPECT_EQ(boxes(), QStringList({"Could not write to the printer"}));

  type(w, "  ");
  w.btnPrintClick();
  EXPECT_EQ(boxes().last(), QString("Please enter a value"));
  // The one write is the failed attempt above; the blank text added none.
  EXPECT_EQ(t->devices.writes(SdkKind::Esc).size(), 1);
}
