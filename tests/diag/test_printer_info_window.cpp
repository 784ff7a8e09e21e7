/*
 * Runs the printer information window against a fake device and compares its labels with the
 * scripted replies. A test calls open() with the model lists the printer should be in, queues the
 * serial and the replies in the order the window asks for them, and calls show(), which does all
 * the reading. The lists decide the serial layout, the size of the version reply and whether
 * values come as named variables. Afterwards the labels, the recorded device events and the shown
 * messages are checked.
 */
#include "windows/diag/printer_info_window.h"
#include "support/fakes.h"

#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>

namespace {
// The 14 bytes before a variable's name; a request adds the name in quotes and CR LF.
const QByteArray kGetVal("\x1B\x1C& V1 getval ", 14);

// Members are destroyed in reverse order, so the window goes before the context it was built on,
// and the context before its folder.
struct PrinterInfoWindowTest : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<PrinterInfoWindow> w;

  // A printer named TEST-P in the given model lists, with its object created.
  void open(const QStringList &lists = {}) {
    // Lists are written before the context is built on the folder. The entry must match the name
    // set in ctx.current below, or the printer counts as being in no list.
    for (const QString &l : lists) app.setModelList(l, "TEST-P,");
    t = std::make_unique<TestContext>(app.path());
    AppContext &ctx = *t->ctx;
    ctx.Start({"prog", "-EN"}, 1033);
    ctx.current = {"TEST-P", "NB10", "NET,10.0.0.7", CommandSet::Tspl};
    MakePrinterObject(ctx);
    // Drops what creating the printer object may have recorded, so that traces start with the
    // window's own calls.
    t->devices.events.clear();
    w = std::make_unique<PrinterInfoWindow>(ctx);
    // Must come before show(), which decodes the date; it pins the decade of one-digit years to
    // the 2020s.
    w->setToday([] { return QDate(2025, 6, 1); });
  }
  // The name must be the label's object name: findChild gives null for an unknown one.
  QString value(const char *name) const { return w->findChild<QLabel *>(name)->text(); }
  // The byte counts asked for, as text and in order; they show how much the window requested,
  // whatever the fake had queued.
  QStringList readSizes() const {
    QStringList sizes;
    for (const auto &e : t->devices.events)
      if (e.what == "read") sizes << e.arg;
    return sizes;
  }
  // Formats as the window does, with the system locale, so the expected text follows the settings
  // of the machine.
  static QString shortDate(int y, int m, int d) { return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat); }
};
}  // namespace

// "Orvo_Serial" selects the layout with the offset of 40: "4552" is 2005, week 12, whose Monday is
// 14 March. One open and one close span all three questions, and the serial comes from its own
// device call, not from a write and read.
TEST_F(PrinterInfoWindowTest, AsksSerialLengthAndVersionInOrderAndShowsThem) {
  open({"Orvo_Serial"});
  t->devices.serial = "4552ABCD EFG";  // the bytes after the space are not part of the serial
  t->devices.reply(QByteArray("\x00\x00\x30\x39", 4));
  t->devices.reply(QByteArray("\x01\x02\x03", 3));
  w->show();
  EXPECT_EQ(value("lblSerialV"), QString("4552ABCD"));  // the serial the date is decoded from
  EXPECT_EQ(value("lblSerial"), QString("Serial number:"));
  EXPECT_EQ(value("lblProduceDateV"), shortDate(2005, 3, 14));
  EXPECT_EQ(value("lblPrintLengthV"), QString("37") + QLocale::system().decimalPoint() + "035 (m)");
  EXPECT_EQ(value("lblFirmwareVerV"), QString("V 1.2.3"));
  EXPECT_EQ(t->devices.trace(), QString("open,serial,write,read,write,read,close"));
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({"ZZZGETJOURNEY\r\n", "ZZZGETVERSION\r\n"}));
  EXPECT_EQ(readSizes(), QStringList({"4", "3"}));  // outside "VersionLength4": never a fourth byte
  EXPECT_EQ(t->clock.waits(), QList<int>({600, 100}));
  EXPECT_EQ(w->windowTitle(), QString("Printer information"));
  EXPECT_EQ(value("lblFirmwareVer"), QString("Firmware version:"));
  EXPECT_TRUE(t->messages.shown.isEmpty());
}

// In no list the last seven characters count: "5120001" is year digit 5 and week 12, which with
// the fixed day gives 17 March 2025.
TEST_F(PrinterInfoWindowTest, SerialOfTheLastSevenLayoutTakesTheDecadeFromToday) {
  open();
  t->devices.serial = "KV5120001";
  t->devices.reply(QByteArray(4, '\0'));
  t->devices.reply(QByteArray("\x01\x02\x03\x00", 4));  // only three bytes are asked for
  w->show();
  EXPECT_EQ(value("lblProduceDateV"), shortDate(2025, 3, 17));
  EXPECT_EQ(value("lblPrintLengthV"), QString("0 (m)"));
  EXPECT_EQ(value("lblFirmwareVerV"), QString("V 1.2.3"));
}

// One missing value does not stop the next: the version is still asked for after the length stayed
// away. In the second half both replies are two bytes long, with different outcomes. The length is
// filled up with zeros, 00 01 becoming 0x00010000 = 65536 counts of 3 mm, while a version of two
// bytes is refused.
TEST_F(PrinterInfoWindowTest, MissingAndShortRepliesShowTheReadErrorText) {
  open({"VersionLength4"});
  t->devices.serial = "XXXXX0001";
  t->devices.reply({});                                  // no printed length
  t->devices.reply(QByteArray("\x01\x02\x03\x04", 4));  // a beta version
  w->show();
  EXPECT_EQ(value("lblSerialV"), QString("Could not read from the printer"));  // a placeholder, no serial
  EXPECT_EQ(value("lblProduceDateV"), QString("Could not read from the printer"));
  EXPECT_EQ(value("lblPrintLengthV"), QString("Could not read from the printer"));
  EXPECT_EQ(value("lblFirmwareVerV"), QString("V 1.2.3.Beta4"));
  EXPECT_EQ(readSizes(), QStringList({"4", "4"}));

  open({"VersionLength4"});
  t->devices.serial = " SN0001";  // the serial ends at its first byte: there is none
  t->devices.reply(QByteArray("\x00\x01", 2));
  t->devices.reply(QByteArray("\x01\x02", 2));
  w->show();
  EXPECT_EQ(value("lblSerialV"), QString("Could not read from the printer"));
  EXPECT_EQ(value("lblFirmwareVerV"), QString("Could not read from the printer"));
  EXPECT_EQ(value("lblPrintLengthV"), QString("196.608 (m)").replace('.', QLocale::system().decimalPoint()));
}

// The last seven characters are "ABCDEFG", with a letter where the year digit belongs. The serial
// itself was read, so the date field names it instead of showing the read error, and no message
// box appears.
TEST_F(PrinterInfoWindowTest, UnconvertibleSerialIsSaidInTheDateFieldAndTheOthersStillFill) {
  open();
  t->devices.serial = "SERIALABCDEFG";
  t->devices.reply(QByteArray("\x00\x00\x30\x39", 4));
  t->devices.reply(QByteArray("\x02\x00\x01", 3));
  w->show();
  EXPECT_EQ(value("lblProduceDateV"), QString("No production date in serial number SERIALABCDEFG"));
  EXPECT_EQ(value("lblFirmwareVerV"), QString("V 2.0.1"));
  EXPECT_FALSE(value("lblPrintLengthV").isEmpty());
  EXPECT_TRUE(t->messages.shown.isEmpty());
}

// The labels stay empty instead of showing the read error, since nothing was asked. A port that
// did not open is not closed either, so the trace is "open" alone.
TEST_F(PrinterInfoWindowTest, PortThatDoesNotOpenLeavesTheValuesEmpty) {
  open();
  t->devices.openResults = {-3};
  w->show();
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t->messages.shown[0].text, QString("Could not open the port:-3"));
  for (const char *v : {"lblSerialV", "lblProduceDateV", "lblPrintLengthV", "lblFirmwareVerV"})
    EXPECT_EQ(value(v), QString()) << v;
  EXPECT_EQ(t->devices.trace(), QString("open"));
}

// Printers in the "GDS" list answer by variable name, the serial included. The closing zero byte
// of a reply is dropped, and the version is shown as sent: "V2.0.1" without the blank that the
// byte form puts after the V.
TEST_F(PrinterInfoWindowTest, VariableProtocolPrintersReportThroughNamedVariables) {
  open({"GDS"});
  t->devices.reply(QByteArray("KV5120001\0", 10));
  t->devices.reply({});  // "mileage_reset" does not answer: no value, not an empty one
  t->devices.reply(QByteArray("V2.0.1\0", 7));
  w->show();
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({kGetVal + "\"serial_no\"\r\n", kGetVal + "\"mileage_reset\"\r\n",
                                                     kGetVal + "\"version\"\r\n"}));
  EXPECT_EQ(value("lblSerialV"), QString("KV5120001"));
  EXPECT_EQ(value("lblProduceDateV"), shortDate(2025, 3, 17));
  EXPECT_EQ(value("lblPrintLengthV"), t->ctx->LangText("_Err_ReadData"));
  EXPECT_EQ(value("lblFirmwareVerV"), QString("V2.0.1"));
  // The port is closed even though one of the three variables gave no answer.
  EXPECT_FALSE(t->devices.isOpen());
}

// A variable that answers with nothing in it has no value either: the window says it could not
// be read rather than show a bare unit or an empty version.
TEST_F(PrinterInfoWindowTest, VariableRepliesWithNothingInThemShowTheReadError) {
  // Two zero bytes, and a blank with a zero byte, both count as nothing once the padding is taken
  // off.
  open({"GDS"});
  t->devices.reply(QByteArray("KV5120001\0", 10));
  t->devices.reply(QByteArray("\0\0", 2));
  t->devices.reply(QByteArray(" \0", 2));
  w->show();
  EXPECT_EQ(value("lblPrintLengthV"), t->ctx->LangText("_Err_ReadData"));
  EXPECT_EQ(value("lblFirmwareVerV"), t->ctx->LangText("_Err_ReadData"));
  EXPECT_TRUE(t->messages.shown.isEmpty());
}
