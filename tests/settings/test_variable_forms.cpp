/*
 * Checks the variable settings window and its text rules against a fake device. The rule tests
 * call the conversion and check functions directly, without a window. The other tests describe a
 * printer as a map of variable names to answers, and showing the form makes it send getval lines
 * which the fake answers from that map. Pressing Set makes the form send setval lines and a
 * restart, and the helpers turn the recorded writes back into names and "name=value" texts that
 * can be compared in order. The device's event list is shared by reading and setting, so it is
 * emptied between the two and each check sees one exchange.
 */
#include "base/ansi_codepage.h"
#include "windows/forms/variable_forms.h"
#include "support/fakes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The length is given so that the array holds these seven bytes and no terminating zero: ESC, FS,
// "&", a blank, "V1" and a blank.
const QByteArray kPrefix("\x1B\x1C& V1 ", 7);

// The name of a getval line, or nothing.
std::optional<QString> getvalName(const QByteArray &line) {
  // The head ends with the opening quote, so the name starts right behind it. For ppl the line is
  // 21 bytes long and the head 15; taking off the three bytes of closing quote, CR and LF as well
  // leaves the three letters of the name.
  const QByteArray head = kPrefix + "getval \"";
  if (!line.startsWith(head) || !line.endsWith("\"\r\n")) return std::nullopt;
  return QString::fromLatin1(line.mid(head.size(), line.size() - head.size() - 3));
}

// A printer's variables as a fully set-up ZQU printer answers them.
QMap<QString, QString> fullPrinter() {
  // A test changes single entries of this map to get its special case. An entry with an empty
  // value is an answer, while a name left out is met with silence, and the form treats the two
  // differently.
  return {{"bt_mac", "00:1B:35:12:AB:CD"}, {"bt_name", "MyPrn-3F2A"}, {"bt_pwd", "AbCd"},
          {"media_power_up", "none"},     {"sw_ribbon", "on"},        {"reprint_after_error", "on"},
          {"media_sensor", "black mark"}, {"density", "8"},           {"eth_dhcp", "off"},
          {"eth_ip", "192.168.1.20"},     {"eth_mask", "255.255.255.0"}, {"eth_gateway", "192.168.1.1"},
          {"heat_adj", "-5"},             {"speed", "4"},             {"ppl", "tsc"},
          {"code_page", "850"},           {"com_baud", "19200"},      {"com_wordlength", "7"},
          {"com_parity", "odd"},          {"com_stopbits", "2"},      {"print_mode", "tear"},
          {"tear_off", "-12"},            {"sensor_select", "transmissive"}, {"platenin_locat", "on"}};
}

// Members are destroyed in reverse order, so the form goes before the context it was built on, and
// the context before the folder it was given. Keep the declarations in this order.
struct VariableFormFixture : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<VariableSettingsForm> form;
  // The write handler looks into this map at the moment a line is written, so a test may change it
  // after open() and before the form is shown.
  QMap<QString, QString> printer;  // what the fake printer answers; an absent variable answers nothing

  // A form for a model; `lists` puts the model into those model lists first.
  void open(VariableFamily family, const QString &model, const QStringList &lists = {}, bool show = true) {
    // The old form holds on to the old context, which is replaced below, so it has to go first
    // when a test opens a second window.
    form.reset();
    // This empties the list on each call, so a test that wants its own protocol entries must set
    // them after open() and before the form is shown.
    app.setModelList("ZQUParaSetProList", "");  // the designed protocol entries
    for (const QString &l : lists) app.setModelList(l, model + ",");
    t = std::make_unique<TestContext>(app.path());
    t->ctx->Start({"labeltool"}, 1033);
    t->ctx->current.PrinterName = model;
    t->ctx->current.SdkModel = "SIM";
    MakePrinterObject(*t->ctx);
    // The answer is queued while the getval line is being written, so it is there when the form
    // reads. It ends with a zero byte, which means that even an empty value gives the form one
    // byte to read.
    t->devices.onWrite = [this](FakeDeviceFactory &f, const QByteArray &line) {
      const auto name = getvalName(line);
      if (name && printer.contains(*name)) f.reply(printer.value(*name).toLatin1() + '\0');
    };
    // Making the printer object leaves events of its own. Without this the trace would not start
    // with the form's own "open".
    t->devices.events.clear();
    form = std::make_unique<VariableSettingsForm>(*t->ctx, family);
    // Showing the form is what reads the printer. With show set to false a test can still prepare
    // a port failure or a model list that the reading will meet.
    if (show) form->show();
  }
  QComboBox *combo(const char *name) const { return form->findChild<QComboBox *>(name); }
  QLineEdit *edit(const QString &name) const { return form->findChild<QLineEdit *>(name); }
  QRadioButton *radio(const char *name) const { return form->findChild<QRadioButton *>(name); }
  // Gives -1 when no button of the group is checked, which is how a group looks after a read that
  // got no answers.
  int choice(const char *group) const {
    return form->findChild<QButtonGroup *>(QString(group) + "Buttons")->checkedId();
  }
  QStringList entries(const char *name) const {
    QStringList e;
    for (int i = 0; i < combo(name)->count(); ++i) e << combo(name)->itemText(i);
    return e;
  }
  // The variables asked for, in order and with repeats, so a variable that is read twice appears
  // twice.
  QStringList getvals() const {
    QStringList names;
    for (const QByteArray &w : t->devices.writes())
      if (const auto n = getvalName(w)) names << *n;
    return names;
  }
  // "name=value" of every setval line written, in order.
  QStringList setvals() const {
    QStringList out;
    const QByteArray head = kPrefix + "setval \"";
    for (const QByteArray &w : t->devices.writes()) {
      if (!w.startsWith(head)) continue;
      // Without head, closing quote and line end, the body of a density line reads: density" "8.
      // The text before the first quote-blank-quote is the name and all the rest is the value,
      // which gives "density=8"; an empty value gives "density=".
      const QString body = QString::fromLatin1(w.mid(head.size(), w.size() - head.size() - 3));
      out << body.section("\" \"", 0, 0) + "=" + body.section("\" \"", 1);
    }
    return out;
  }
  // The four boxes of a row carry the numbers 1 to 4 behind the prefix, as in txtIP1 to txtIP4.
  // The text is set directly and so does not pass the key filter.
  void setAddressRow(const QString &prefix, const QStringList &texts) {
    for (int i = 0; i < 4; ++i) edit(prefix + QString::number(i + 1))->setText(texts[i]);
  }
  void clickSet() {
    // Forgets what was read on opening, so that the writes and the trace seen afterwards belong to
    // this press of Set alone.
    t->devices.events.clear();
    form->findChild<QPushButton *>("btnSet")->click();
  }
};
}  // namespace

TEST(VariableFormRules, BluetoothNameDropsOnlyADashAndFourCharacters) {
  // The suffix goes only when exactly four characters follow the dash and something stands before
  // it: "X-ABCD" becomes "X", but "-ABCD" would leave no name and is kept. Two or five characters
  // behind the dash are part of the name.
  const struct { const char *reply, *shown; } cases[] = {
      {"PRN-AB12", "PRN"}, {"Shop-1A2B", "Shop"}, {"AB-12", "AB-12"}, {"Shop-1234X", "Shop-1234X"},
      {"-ABCD", "-ABCD"},  {"X-ABCD", "X"},       {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(BluetoothNameFromReply(c.reply), QString(c.shown)) << c.reply;
}

TEST(VariableFormRules, AddressRepliesAndValues) {
  // The length of the reply decides whether it is taken, not the number of its pieces: "192.168"
  // has seven characters and fills two boxes, while "1.2.34" has six and gives nothing. Pieces
  // after the fourth are dropped.
  EXPECT_EQ(AddressBoxesFromReply("1.2.3.4"), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(AddressBoxesFromReply("10.0.0.7.99"), QStringList({"10", "0", "0", "7"}));
  EXPECT_EQ(AddressBoxesFromReply("192.168"), QStringList({"192", "168", "", ""}));  // missing pieces: empty
  EXPECT_EQ(AddressBoxesFromReply("1.2.34"), std::nullopt);                         // 6 characters
  EXPECT_EQ(AddressBoxesFromReply(""), std::nullopt);

  // The joined value ends with a dot, unlike what the printer answers. One blank box is enough to
  // give no value for the whole row.
  EXPECT_EQ(AddressValue({"10", "0", "0", "7"}), QString("10.0.0.7."));
  EXPECT_EQ(AddressValue({" 10", "0", "0", "7"}), QString(" 10.0.0.7."));  // checked trimmed, sent as typed
  EXPECT_EQ(AddressValue({"10", "0", " ", "7"}), std::nullopt);
}

TEST(VariableFormRules, NumberChecksAndKeyFilter) {
  // The limit holds in both directions, and a number beyond it is still valid but comes back as
  // the limit: 100 with limit 90 gives "90", -130 gives "-90". A lone dash passes unchanged,
  // blanks around it included. Empty text and a dash inside the number are invalid, and their text
  // is left alone.
  const struct { const char *text; int limit; bool valid; const char *after; } tearOff[] = {
      {"100", 90, true, "90"},  {"-130", 90, true, "-90"}, {"-", 90, true, "-"},   {" - ", 90, true, " - "},
      {"90", 90, true, "90"},   {"-45", 120, true, "-45"}, {"121", 120, true, "120"}, {"", 90, false, ""},
      {"1-2", 90, false, "1-2"},
  };
  for (const auto &c : tearOff) {
    const NumberCheck r = CheckTearOff(c.text, c.limit);
    EXPECT_EQ(r.valid, c.valid) << c.text;
    EXPECT_EQ(r.text, QString(c.after)) << c.text;
  }
  // An address part is held between 0 and 255 in the same way, so 256 becomes 255 and -1 becomes
  // 0, while an empty part is invalid.
  EXPECT_EQ(CheckAddressPart("300").text, QString("255"));
  EXPECT_EQ(CheckAddressPart("256").text, QString("255"));
  EXPECT_EQ(CheckAddressPart("255").text, QString("255"));
  EXPECT_EQ(CheckAddressPart("-1").text, QString("0"));
  EXPECT_FALSE(CheckAddressPart("").valid);

  // Backspace, return and delete arrive as characters too and must pass, or the box could not be
  // edited. The flag admits the dash and nothing else tried here; tab, blank, dot and plus stay
  // out even with it.
  for (QChar c : QString("0123456789\b\r\x7f")) EXPECT_TRUE(PassesNumberKey(c, false)) << int(c.unicode());
  for (QChar c : QString("a .+\t")) EXPECT_FALSE(PassesNumberKey(c, true)) << int(c.unicode());
  EXPECT_TRUE(PassesNumberKey('-', true));
  EXPECT_FALSE(PassesNumberKey('-', false));
}

TEST_F(VariableFormFixture, ShowReadsEveryVariableInOrderAndEndsTheExchange) {
  printer = fullPrinter();
  open(VariableFamily::ZQA, "KV-A410");
  // The protocol is asked first and once more at its own place in the sequence, hence the two
  // "ppl" entries. A ZQA form does not ask for sw_ribbon, although the map has an answer for it.
  EXPECT_EQ(getvals(), QStringList({"ppl", "bt_mac", "bt_name", "bt_pwd", "media_power_up", "reprint_after_error",
                                    "media_sensor", "density", "eth_dhcp", "eth_ip", "eth_mask", "eth_gateway",
                                    "heat_adj", "speed", "ppl", "code_page", "com_baud", "com_wordlength",
                                    "com_parity", "com_stopbits", "print_mode", "tear_off", "sensor_select",
                                    "platenin_locat"}));
  EXPECT_TRUE(t->devices.trace().startsWith("open,write,readUntil"));
  EXPECT_TRUE(t->devices.trace().endsWith("readUntil,close"));  // the object is released at the end
  EXPECT_FALSE(t->devices.isOpen());

  EXPECT_EQ(form->windowTitle(), t->ctx->LangText("_ParaSet"));
  EXPECT_EQ(form->findChild<QLabel *>("Label3")->text(), QString("-90~+90"));  // KV-A410 is in IsTealOff90
  EXPECT_EQ(entries("cmbPrintSpeed"), QStringList({"2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(combo("cmbPrintSpeed")->currentText(), QString("4"));
  // Sixteen entries stand for densities 0 to 15, the range shown for a printer that answers "tsc".
  EXPECT_EQ(combo("cmbDensity")->count(), 16);
  // The box shows the name without its "-3F2A" ending. The whole name has to be kept elsewhere, as
  // Set sends it back with the ending when the box was not touched.
  EXPECT_EQ(edit("txtBTName")->text(), QString("MyPrn"));
  EXPECT_EQ(edit("txtBTPWD")->text(), QString("AbCd"));
  EXPECT_EQ(choice("gpbAutoPosition"), 0);
  EXPECT_EQ(choice("gpbReprintWhenError"), 1);
  EXPECT_EQ(choice("RadioGroup1"), 1);
  EXPECT_EQ(choice("g5"), 1);
  EXPECT_EQ(combo("cmbJudgePaperMode")->currentIndex(), 1);
  EXPECT_EQ(combo("cmbJudgePaperMode")->currentText(), t->ctx->LangText("_PaperType_BlackMark"));
  EXPECT_EQ(combo("cmbPrintMode")->currentIndex(), 0);
  EXPECT_EQ(combo("cmbHeatAdj")->currentText(), QString("-5"));
  EXPECT_EQ(combo("cmbParity")->currentText(), QString("ODD"));
  EXPECT_EQ(combo("cmbCodepage")->count(), 49);  // "TSC": the TSPL code pages
  EXPECT_EQ(combo("cmbCodepage")->currentText(), QString("Multilingual(850)"));
  EXPECT_EQ(combo("cmbDHCP")->currentText(), QString("OFF"));
  EXPECT_TRUE(edit("txtGateway4")->isEnabled());
  EXPECT_EQ(edit("txtIP4")->text(), QString("20"));
  EXPECT_EQ(edit("txtTearOff")->text(), QString("-12"));
}

TEST_F(VariableFormFixture, SetWritesEveryVariableInOrderThenRestartsThePrinter) {
  for (VariableFamily family : {VariableFamily::ZQA, VariableFamily::ZQU}) {
    SCOPED_TRACE(family == VariableFamily::ZQA ? "ZQA" : "ZQU");
    printer = fullPrinter();
    open(family, family == VariableFamily::ZQA ? "KV-A410" : "KV-U410");
    combo("cmbPrintMode")->setCurrentIndex(1);
    radio("gpbAutoPosition_1")->setChecked(true);
    // A changed password is sent in lower case, so "Ab9Z" is expected below as "ab9z".
    edit("txtBTPWD")->setText("Ab9Z");
    clickSet();
    // Changed controls as the form encodes them; the others exactly as the printer answered
    // (the name with its suffix, the addresses without the form's final dot).
    QStringList expected = {"bt_name=MyPrn-3F2A", "bt_pwd=ab9z", "media_power_up=calibation", "sw_ribbon=on",
                            "reprint_after_error=on", "code_page=850", "media_sensor=black mark", "density=8",
                            "eth_dhcp=off", "eth_ip=192.168.1.20", "eth_mask=255.255.255.0",
                            "eth_gateway=192.168.1.1", "heat_adj=-5", "speed=4", "ppl=tsc", "com_baud=19200",
                            "com_wordlength=7", "com_parity=odd", "com_stopbits=2", "sensor_select=transmissive",
                            "platenin_locat=on", "print_mode=peel", "tear_off=-12"};
    // The ribbon setting belongs to the ZQU sequence; apart from it both families write the same
    // variables in the same order.
    if (family == VariableFamily::ZQA) expected.removeAll("sw_ribbon=on");
    EXPECT_EQ(setvals(), expected);
    // Settings, end of the exchange, then the restart on a fresh printer object.
    EXPECT_EQ(t->devices.writes().last(), kPrefix + "do \"reset_printer\"\r\n");
    // The first "write,close" is the last setting and the end of its exchange. The restart then
    // runs through a newly created object with its own open, write and close.
    EXPECT_TRUE(t->devices.trace().endsWith("write,close,create,open,write,close"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(t->messages.shown.isEmpty());
  }
}

TEST_F(VariableFormFixture, BluetoothNameIsSentAsTypedAndInTheCodePage) {
  printer = fullPrinter();
  open(VariableFamily::ZQU, "KV-U410");
  // This name also ends in a dash and four characters. That ending is dropped only from what the
  // printer answers, so a typed "-Nord" must go out.
  edit("txtBTName")->setText(QString::fromUtf8("Café-Nord"));
  clickSet();
  // The expected line is put together as text and encoded as a whole. The prefix and the quoted
  // parts are plain ASCII, so the accented letter is the one character whose bytes depend on the
  // code page.
  const QString line = QString::fromLatin1(kPrefix) + QString::fromUtf8("setval \"bt_name\" \"Café-Nord\"\r\n");
  ASSERT_FALSE(t->devices.writes().isEmpty());
  EXPECT_EQ(t->devices.writes().first(), ansi::encode(line));
}

TEST_F(VariableFormFixture, AQuoteOrLineBreakIsRefusedBeforeAnythingIsSent) {
  printer = fullPrinter();
  open(VariableFamily::ZQA, "KV-A410");
  // A quote would end the quoted value early and a line break would end the command line, so
  // either would change what the printer is told. The messages are cleared in each round so that
  // one refusal counts as one message.
  for (const QString &name : {QString("My\"Prn"), QString("A\nB")}) {
    t->messages.shown.clear();
    edit("txtBTName")->setText(name);
    clickSet();
    EXPECT_TRUE(t->devices.events.empty());
    ASSERT_EQ(t->messages.shown.size(), 1);
    EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Error);
    EXPECT_EQ(t->messages.shown[0].text, t->ctx->LangText("_Err_LineShape"));
    EXPECT_FALSE(t->messages.shown[0].text.isEmpty());
    EXPECT_TRUE(form->isVisible());  // kept open for the correction
  }
  // The refused window is used again without reopening it, which shows that a refusal leaves it
  // able to send.
  edit("txtBTName")->setText("MyPrn2");
  clickSet();
  EXPECT_EQ(setvals().value(0), QString("bt_name=MyPrn2"));
}

// A name wider than the box is shown whole and, untouched, sent back whole; the box's limit
// holds for what the user types, and a changed name is checked when left and at Set.
TEST_F(VariableFormFixture, ALongBluetoothNameIsKeptWholeAndAChangedOneIsChecked) {
  printer = fullPrinter();
  // Twenty characters, twice what the box lets a user type.
  printer["bt_name"] = "ABCDEFGHIJKLMNOPQRST";
  open(VariableFamily::ZQA, "KV-A410");
  QLineEdit *name = edit("txtBTName");
  EXPECT_EQ(name->text(), QString("ABCDEFGHIJKLMNOPQRST"));
  clickSet();
  EXPECT_EQ(setvals().value(0), QString("bt_name=ABCDEFGHIJKLMNOPQRST"));

  open(VariableFamily::ZQA, "KV-A410");
  name = edit("txtBTName");
  // One real key press makes this a name changed by the user, now 19 characters long. Untouched,
  // the same kind of overlong name was sent without complaint above.
  QTest::keyClick(name, Qt::Key_Backspace);  // shortened, still longer than the box takes
  // The event is sent by hand, so the check on leaving the box runs without the test depending on
  // which window has the focus.
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(name, &leave);
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].text, t->ctx->LangText("FormParaSet_MSGTooLong").arg("ABCDEFGHIJKLMNOPQRS").arg(10));
  clickSet();
  EXPECT_TRUE(t->devices.events.empty());  // refused before the port is touched
  // Leaving the box gave the first message and Set gives the second: the name is checked again and
  // not remembered as already reported.
  EXPECT_EQ(t->messages.shown.size(), 2);
  name->clear();
  QTest::keyClicks(name, "ABCDEFGHIJKLM");
  EXPECT_EQ(name->text(), QString("ABCDEFGHIJ"));  // typing stops at ten characters

  // Three characters are well within the length limit, so the refusal comes from the code page
  // alone: 1252 has no Chinese characters. The message names the first one that cannot be encoded.
  ansi::setCodePage(1252);
  name->setText(QString::fromUtf8("打印机"));
  clickSet();
  EXPECT_TRUE(t->devices.events.empty());  // never sent as "???"
  EXPECT_EQ(t->messages.shown.last().text, t->ctx->LangText("FormParaSet_MSGCodePage").arg(QString::fromUtf8("打")));
}

// Unasked and untouched, the Bluetooth variables are not written: an empty name is no name.
TEST_F(VariableFormFixture, WithoutBluetoothTheBoxesStayEmptyAndAreNotSent) {
  printer = fullPrinter();
  // An empty answer to bt_mac is how a printer without Bluetooth looks to the form. The name and
  // password are then not asked for, although the map still has answers for both.
  printer["bt_mac"] = "";
  open(VariableFamily::ZQA, "KV-A410");
  EXPECT_FALSE(getvals().contains("bt_name"));
  EXPECT_FALSE(getvals().contains("bt_pwd"));
  EXPECT_EQ(edit("txtBTName")->text(), QString());
  clickSet();
  // The Bluetooth lines normally come first, so media_power_up in first place shows that neither
  // was written.
  EXPECT_EQ(setvals().value(0), QString("media_power_up=none"));
}

TEST_F(VariableFormFixture, AddressRowsFollowDhcpAndCompleteness) {
  printer = fullPrinter();
  // With DHCP on, the address boxes are locked and their values are not sent, even where a row
  // such as the subnet mask was read and is shown.
  printer["eth_dhcp"] = "on";
  printer["eth_ip"] = "1.2.34";  // too short: boxes untouched
  open(VariableFamily::ZQU, "KV-U410");
  EXPECT_EQ(combo("cmbDHCP")->currentText(), QString("ON"));
  EXPECT_FALSE(edit("txtIP1")->isEnabled());
  EXPECT_EQ(edit("txtIP1")->text(), QString());
  EXPECT_EQ(edit("txtSubnet1")->text(), QString("255"));
  clickSet();
  EXPECT_TRUE(setvals().contains("eth_dhcp=on"));
  for (const QString &s : setvals())
    EXPECT_FALSE(s.startsWith("eth_ip") || s.startsWith("eth_mask")) << s.toStdString();

  open(VariableFamily::ZQU, "KV-U410");
  combo("cmbDHCP")->setCurrentIndex(1);
  // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
  // emits it to let the form react to the switch.
  emit combo("cmbDHCP")->activated(1);
  EXPECT_TRUE(edit("txtIP1")->isEnabled());
  setAddressRow("txtIP", {"10", "0", "0", "7"});
  // The blank third box makes the gateway row incomplete, so its line is left out while the other
  // two rows are still sent.
  setAddressRow("txtGateway", {"10", "0", "", "1"});
  clickSet();
  const QStringList sent = setvals();
  EXPECT_TRUE(sent.contains("eth_ip=10.0.0.7."));
  // This row was not typed in. It was filled from the answer and is sent once DHCP is off, now
  // with the final dot of a value built from the boxes.
  EXPECT_TRUE(sent.contains("eth_mask=255.255.255.0."));
  for (const QString &s : sent) EXPECT_FALSE(s.startsWith("eth_gateway")) << s.toStdString();
}

TEST_F(VariableFormFixture, ZplPrinterGetsThirtyDensitiesAndProtocolSwitchRefills) {
  printer = fullPrinter();
  printer["ppl"] = "zpl";
  printer["density"] = "22";
  open(VariableFamily::ZQA, "KV-A410");
  EXPECT_EQ(combo("cmbDensity")->count(), 31);
  EXPECT_EQ(combo("cmbDensity")->currentText(), QString("22"));
  EXPECT_EQ(combo("cmbProtocol")->currentText(), QString("ZPL"));
  EXPECT_EQ(combo("cmbCodepage")->count(), 29);  // the other command sets' code pages
  EXPECT_EQ(combo("cmbCodepage")->currentText(), QString("Zebra Code Page 850(850)"));

  // Changing the protocol fills the density list anew and selects a default. The 22 that was read
  // does not fit into 16 entries and gives way to 8; going on to the third protocol brings back 31
  // entries but selects 15, not the earlier 22.
  combo("cmbProtocol")->setCurrentIndex(0);
  emit combo("cmbProtocol")->activated(0);
  EXPECT_EQ(combo("cmbDensity")->count(), 16);
  EXPECT_EQ(combo("cmbDensity")->currentText(), QString("8"));
  combo("cmbProtocol")->setCurrentIndex(2);
  emit combo("cmbProtocol")->activated(2);
  EXPECT_EQ(combo("cmbDensity")->count(), 31);
  EXPECT_EQ(combo("cmbDensity")->currentText(), QString("15"));
}

TEST_F(VariableFormFixture, APrinterThatAnswersNothingGetsOnlyWhatTheUserChanged) {
  open(VariableFamily::ZQU, "KV-U410");  // no variable answers
  // Two unanswered questions end the read, so a silent printer does not cost a wait for each of
  // the variables.
  EXPECT_EQ(getvals(), QStringList({"ppl", "bt_mac"}));  // then the read gives up: nobody answers
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_TRUE(t->messages.shown[0].text.startsWith(t->ctx->LangText("_Err_ReadData")));
  EXPECT_EQ(combo("cmbJudgePaperMode")->currentIndex(), -1);
  EXPECT_EQ(combo("cmbDHCP")->currentIndex(), -1);
  EXPECT_EQ(choice("g5"), -1);
  // Nothing answered and nothing changed: not a value is written, only the restart goes out.
  clickSet();
  EXPECT_EQ(setvals(), QStringList());
  EXPECT_EQ(t->devices.writes().last(), kPrefix + "do \"reset_printer\"\r\n");
  // What the user sets is written, and only that; so on a printer that answers some variables.
  printer = {{"ppl", "tsc"}, {"bt_mac", ""}, {"density", "8"}};
  open(VariableFamily::ZQU, "KV-U410");
  EXPECT_EQ(combo("cmbDensity")->currentText(), QString("8"));
  EXPECT_EQ(choice("g5"), 1);  // an unanswered group shows what an empty reply shows
  combo("cmbDensity")->setCurrentIndex(3);
  radio("g5_0")->setChecked(true);
  clickSet();
  // Density was answered and changed, ppl goes back as it was answered, and platenin_locat is
  // written although the printer gave no value for it, because its button was set here. The other
  // variables were neither answered nor changed.
  EXPECT_EQ(setvals(), QStringList({"density=3", "ppl=tsc", "platenin_locat=off"}));
}

TEST_F(VariableFormFixture, PortFailuresReadNothingAndWriteNothing) {
  printer = fullPrinter();
  // The form stays hidden until the failing open result is in place, because showing it opens the
  // port at once.
  open(VariableFamily::ZQA, "KV-A410", {}, false);
  t->devices.openResults = {-3};
  form->show();
  EXPECT_EQ(getvals(), QStringList());
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].text, t->ctx->LangText("_Err_OpenPort") + ":-3");
  // The speed list does not depend on the printer: its seven entries are there although nothing
  // was read.
  EXPECT_EQ(combo("cmbPrintSpeed")->count(), 7);
  EXPECT_TRUE(form->isVisible());

  // The failure is arranged again for the open that Set makes.
  t->devices.openResults = {-3};
  clickSet();
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>());
  EXPECT_TRUE(form->isVisible());  // not set: said so, and the window keeps what was typed
  EXPECT_TRUE(t->messages.texts().last().contains(t->ctx->LangText("_Err_ParaSet")));
}

TEST_F(VariableFormFixture, TearOffIsClampedWhenTheBoxesAreLeft) {
  printer = fullPrinter();
  open(VariableFamily::ZQA, "KV-A410");
  QLineEdit *tear = edit("txtTearOff");
  tear->clear();
  // Real key clicks are used because the filter works on keys; setText, as used further down, goes
  // around it.
  QTest::keyClicks(tear, "1a0.0");
  EXPECT_EQ(tear->text(), QString("100"));  // only digits and "-" get through
  form->CheckValue(edit("txtIP1"));        // leaving an address box checks the tear-off box
  EXPECT_EQ(tear->text(), QString("90"));
  // The limit is the same below zero, and here the box's own focus loss starts the check instead
  // of a direct call.
  tear->setText("-130");
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(tear, &leave);
  EXPECT_EQ(tear->text(), QString("-90"));
  tear->setText("-");
  form->CheckValue(tear);
  EXPECT_EQ(tear->text(), QString("-"));
  EXPECT_TRUE(t->messages.shown.isEmpty());
  // Neither clamping nor the lone dash has raised a message up to here. An empty box is the case
  // that does.
  tear->setText("");
  form->CheckValue(tear);
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Plain);
}

TEST_F(VariableFormFixture, ZquChecksTheAddressBoxLeftAndHasNoTearOffLimit) {
  printer = fullPrinter();
  open(VariableFamily::ZQU, "KV-U410", {"ProtocolDisable"});
  EXPECT_EQ(form->findChild<QLabel *>("Label3")->text(), QString("(-120~+120)"));
  EXPECT_FALSE(combo("cmbProtocol")->isEnabled());
  // In a ZQU form the address box that is left is itself checked: 300 becomes 255. The tear-off
  // box takes letters as well, and its text stays as typed when it is left.
  QLineEdit *ip = edit("txtIP2");
  ip->clear();
  QTest::keyClicks(ip, "-3000");
  EXPECT_EQ(ip->text(), QString("300"));  // no "-", at most three characters
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(ip, &leave);
  EXPECT_EQ(ip->text(), QString("255"));
  QLineEdit *tear = edit("txtTearOff");
  tear->clear();
  QTest::keyClicks(tear, "x500");
  QApplication::sendEvent(tear, &leave);
  EXPECT_EQ(tear->text(), QString("x500"));
  clickSet();
  EXPECT_TRUE(setvals().contains("ppl=tsc"));  // a disabled protocol box is still written
}

TEST_F(VariableFormFixture, ModelListsShapeTheWindow) {
  printer = fullPrinter();
  open(VariableFamily::ZQA, "KV-A410", {"OnlyChinese"}, false);
  // open() has emptied this list, and the form reads it when shown, so the entries have to be set
  // between the two.
  app.setModelList("ZQUParaSetProList", "TSC,ZPL,");
  form->show();
  EXPECT_FALSE(form->findChild<QGroupBox *>("gpbLanguage")->isVisible());
  // The list ends with a comma, and the empty piece behind it becomes a third, blank entry.
  EXPECT_EQ(entries("cmbProtocol"), QStringList({"TSC", "ZPL", ""}));
  EXPECT_EQ(combo("cmbProtocol")->currentText(), QString("TSC"));
  EXPECT_EQ(combo("cmbPrintMode")->itemText(1), t->ctx->LangText("FormParaSet_ZQU_cmbPrintMode_Item2"));
}
