// The M73-layout parameter forms over the fake device: what a block decodes to, what Set
// writes, and how the forms treat failed reads, bad input and model-specific locks.
#include "support/fakes.h"
#include "support/modal.h"
#include "settings/block_form_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
namespace m73 = blockfields::m73;

// Every byte holds something, and every field a value each form can show as it is.
ParamBlock sampleBlock() {
  ParamBlock b{};
  // The products wrap modulo 256, giving 48 for byte 1 and 14 for byte 7, so a byte that a form
  // drops or shifts shows up in a comparison. The loop leaves bytes 0, 254 and 255 at zero.
  for (int i = 1; i < 254; ++i) b[i] = uint8_t(i * 37 + 11);
  m73::BaudRate.setValue(b, 2);
  m73::BTName.setText(b, "PRN01");
  // The PIN's range is bytes 20 to 25 and "9876" fills 20 to 23. The two bytes set next survive a
  // Set with an untouched PIN box, while a newly entered PIN clears the rest of the range.
  m73::BTPWD.setText(b, "9876");
  b[24] = 0x5A;  // behind the PIN: read never, written as zero
  b[25] = 0xA5;
  m73::Density.setValue(b, 5);
  m73::Codepage.setValue(b, 16);
  m73::InternationalCharacter.setValue(b, 3);
  m73::PaperType.setValue(b, 1);
  m73::MarkMaxLength.setValue(b, 20);
  // Lengths go in as millimetres, but the block holds dots, 8 to the millimetre and low byte
  // first: 250 becomes 2000, stored as 208 and 7.
  m73::LabelMaxLength.setValue(b, 250);
  m73::PrintType.setValue(b, 1);
  m73::AutoPosition.setValue(b, 1);
  m73::DHCP.setValue(b, 1);
  for (int i = 0; i < 4; ++i) {
    m73::IP.setOctet(b, i, 10 + i);
    m73::Subnet.setOctet(b, i, i < 2 ? 255 : 0);
    m73::Gateway.setOctet(b, i, 10 + i * 2);
  }
  m73::ReprintWhenError.setValue(b, 0);
  m73::SmallLabel.setValue(b, 1);
  m73::Parity.setValue(b, 1);
  m73::StopBits.setValue(b, 1);
  m73::PrintReprint.setValue(b, 1);
  m73::StopPrint.setValue(b, 45);
  m73::HeatAdj.setValue(b, -15);
  m73::PrintSpeed.setValue(b, 4);
  m73::LabelMinLength.setValue(b, 12);
  return sealed(b);
}

// Fixture that starts a fresh application context for a given printer model and opens a form
// against a prepared reply. A test may call open() several times; messages and device traffic then
// start again from nothing.
class FormTest : public BlockFormTestBase {
 protected:
  // The model name decides the speed list, the hidden groups and the locks, so it has to be set
  // before a form is built. `kind` picks the command set: with 0 the read request is 0x12 "b",
  // with 1 it is "ZZZCR".
  void open(const QString &model, int kind = 0) {
    t = std::make_unique<TestContext>(app.path());
    ctx = t->ctx.get();
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current.PrinterName = model;
    ctx->current.PortString = "NET,10.0.0.7";
    ctx->current.ProtocolKind = CommandSetFromNumber(kind);
    ctx->current.SdkModel = "NB10";
    MakePrinterObject(*ctx);
    // Clearing comes last so that the recorded traffic starts with the form's own. Tests count on
    // this when they take the first write for the read request and a total of one write for
    // "nothing was set".
    t->devices.events.clear();
  }
  // Opens the form as the main window does (shown), with `block` as the printer's answer.
  std::unique_ptr<BlockForm> show(const FormFactory &factory, const QByteArray &reply) {
    // The reply is queued before the form exists, so it is waiting at whatever moment the form
    // sends its read request.
    t->devices.reply(reply);
    auto form = factory(*ctx);
    form->show();
    return form;
  }
  // The block goes out as it is, without being sealed here. A caller that changes bytes must seal
  // it again, or the form sees a checksum error and falls back to the zero block.
  std::unique_ptr<BlockForm> show(const FormFactory &factory, const ParamBlock &block) {
    return show(factory, bytes(block));
  }
};

// One row per parameter form. `name` is the tail of the form's class name, `model` a printer that
// the form is opened for, and `fields` is compared as a set, so its order is free.
struct FormCase {
  const char *name;
  FormFactory factory;
  const char *model;
  QStringList fields;  // block fields the form shows
};

// The shared groups below are joined per form in formCases(). A field added to one of them is then
// demanded of each form whose row uses that group.
const QStringList kCommon = {"PaperType", "AutoPosition", "ReprintWhenError", "PrintReprint", "StopPrint", "Density"};
const QStringList kLengths = {"MarkMaxLength", "LabelMaxLength", "LabelMinLength"};
const QStringList kLanguage = {"InternationalCharacter", "Codepage"};
const QStringList kHeatSpeed = {"HeatAdj", "PrintSpeed"};
const QStringList kNet = {"BaudRate", "Parity", "StopBits", "DHCP", "IP", "Subnet", "Gateway"};

const std::vector<FormCase> &formCases() {
  // Built on the first call from a test, when the field lists above are already initialised, and
  // then shared by the tests that loop over the forms.
  static const std::vector<FormCase> cases = {
      {"M73", make(ParameterForm::M73), "KV-M730", kCommon + kLengths + kLanguage + kHeatSpeed + QStringList{"SmallLabel"}},
      {"U5K", make(ParameterForm::U5K), "KV-U500", kCommon + kHeatSpeed},
      {"F67", make(ParameterForm::F67), "KV-F670", kCommon + kLanguage + kHeatSpeed + QStringList{"BTName", "BTPWD"}},
      {"Qado", make(ParameterForm::Qado), "KV-Q300", kCommon + kLengths + kHeatSpeed + QStringList{"SmallLabel"}},
      {"K57M", make(ParameterForm::K57M), "KV-MQA-940", kCommon + kLengths + kLanguage + kHeatSpeed},
      {"BVMLum", make(ParameterForm::BVMLum), "KV-L300",
       kCommon + kLengths + kLanguage + kHeatSpeed + kNet + QStringList{"SmallLabel"}},
      {"TZR9_Vuvedaz", make(ParameterForm::TZR9_Vuvedaz), "KV-Z900",
       kCommon + kLengths + kLanguage + kHeatSpeed + kNet + QStringList{"SmallLabel", "PrintType"}},
      {"TZR9", make(ParameterForm::TZR9), "KV-Z900",
       kCommon + kLengths + kLanguage + kNet + QStringList{"SmallLabel", "PrintType"}},
  };
  return cases;
}
}  // namespace

TEST_F(FormTest, EachFormShowsItsFieldsInBothOrders) {
  open("KV-M730");
  for (const FormCase &c : formCases()) {
    // The form is built but not shown, and no reply is queued: this test looks at the form's table
    // and widgets, not at decoded values.
    auto form = c.factory(*ctx);
    const blockform::FormSpec &table = form->table();
    EXPECT_EQ(table.className, QString("T_frmParaSet_") + c.name);
    EXPECT_EQ(form->objectName(), table.className);
    QSet<QString> shown;
    for (const auto *ctl : table.controls()) {
      EXPECT_NE(form->findChild<QWidget *>(ctl->name), nullptr) << c.name << " " << ctl->name.toStdString();
      // A control without a field, such as a button or label, still needs its widget but adds
      // nothing to the set.
      if (ctl->field) shown.insert(ctl->field->name);
    }
    // Set equality fails in both directions: on a field the form lacks and on one it shows without
    // being listed.
    EXPECT_EQ(shown, QSet<QString>(c.fields.begin(), c.fields.end())) << c.name;
    for (const QString &f : shown) {
      // A field missing from the decode order would leave its control unfilled, and one missing
      // from the encode order would lose the user's edit. An order may name fields without a
      // control; that is not checked.
      EXPECT_TRUE(table.decodeOrder.contains(f)) << c.name << " decodes no " << f.toStdString();
      EXPECT_TRUE(table.encodeOrder.contains(f)) << c.name << " encodes no " << f.toStdString();
    }
  }
}

// Read, Set without edits: every form writes back the very bytes it read, the PIN's tail too.
TEST_F(FormTest, SetWithoutEditsWritesTheBlockAsRead) {
  for (const FormCase &c : formCases()) {
    SCOPED_TRACE(c.name);
    // Reopened for each form so that the write list and the messages hold this form's traffic
    // alone.
    open(c.model);
    const ParamBlock read = sampleBlock();
    auto form = show(c.factory, read);
    // A failed ASSERT leaves the whole test, so the forms after this one in the table are then not
    // tried. The trace above tells which form it was.
    ASSERT_TRUE(form->readSucceeded());
    get<QPushButton>(*form, "btnSet")->click();
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    const ParamBlock want = sealed(read);
    EXPECT_TRUE(sent == want) << bytesDiff(sent, want);
    // The first write asks for the block and the second announces a new one; the block itself
    // follows as a write of its own.
    EXPECT_EQ(t->devices.writes().mid(0, 2), QList<QByteArray>({QByteArray("\x12" "b", 2), QByteArray("\x12" "c", 2)}));
    ASSERT_FALSE(t->messages.shown.isEmpty());
    EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Information);
    EXPECT_EQ(t->messages.shown.last().text, ctx->LangText("_ParaSet_OK"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
  }
}

TEST_F(FormTest, M73DecodesTheBlockIntoItsControls) {
  open("KV-M730");  // highest speed 5
  ParamBlock b = sampleBlock();
  // Values that no list entry matches must fall back to an entry instead of leaving the box
  // without a selection. Density 16 shows "0" here.
  m73::Density.setValue(b, 16);     // one past the list
  // The two heat bytes are written directly, low byte first, to store 3. It lies between two steps
  // of the list, and the box falls back to "-50", not to the nearest step.
  b[m73::HeatAdj.offset] = 3;       // not a multiple of 5
  b[m73::HeatAdj.offset + 1] = 0;
  // Two code page rows carry the number 0, "Default" and PC437. The first row wins, so a stored 0
  // shows "Default".
  m73::Codepage.setValue(b, 0);
  // Written as raw dots because setValue() takes whole millimetres and could not produce the odd
  // 7: 4007 is 15 * 256 + 167, and the box shows 4007 / 8 rounded down, 500.
  b[m73::LabelMaxLength.offset] = 4007 & 0xFF;  // 500 mm and 7 dots
  b[m73::LabelMaxLength.offset + 1] = 4007 >> 8;
  b[m73::AutoPosition.offset] = 7;  // any non-zero byte is on
  m73::PaperType.setValue(b, 2);
  // Sealed again after the direct byte changes; the old checksum would no longer match and the
  // form would show zeros.
  auto form = show(make(ParameterForm::M73), sealed(b));

  EXPECT_EQ(current(*form, "cmbDensity"), QString("0"));
  EXPECT_EQ(current(*form, "cmbHeatAdj"), QString("-50"));
  EXPECT_EQ(current(*form, "cmbCodepage"), QString("Default"));
  EXPECT_EQ(current(*form, "cmbPrintSpeed"), QString("4"));
  EXPECT_EQ(get<QComboBox>(*form, "cmbPrintSpeed")->count(), 4);  // "2" to "5"
  EXPECT_EQ(current(*form, "cmbInternationalCharacter"), QString("U.K."));
  EXPECT_EQ(current(*form, "cmbJudgePaperMode"), ctx->LangText("_PaperType_BlackMark"));
  EXPECT_EQ(text(*form, "txtLabelMaxLength"), QString("500"));
  EXPECT_EQ(text(*form, "txtMarkMaxLength"), QString("20"));
  EXPECT_EQ(text(*form, "txtLabelMinLength"), QString("12"));
  EXPECT_EQ(text(*form, "txtStopPrint"), QString("45"));
  EXPECT_TRUE(second(*form, "gpbAutoPosition"));
  EXPECT_FALSE(second(*form, "gpbReprintWhenError"));
  EXPECT_TRUE(second(*form, "gpbSmallLabel"));
  // Texts from the language of the run.
  EXPECT_EQ(form->windowTitle(), ctx->LangText("_ParaSet"));
  EXPECT_EQ(get<QPushButton>(*form, "btnSet")->text(), ctx->LangText("_Set"));
  EXPECT_EQ(get<QLabel>(*form, "lblHeatAdj")->text(), ctx->LangText("FormParaSet_Kesh_lblHeatAdj"));
  EXPECT_EQ(get<QGroupBox>(*form, "gpbOther")->title(), ctx->LangText("FormParaSet_Lum_gpbOther"));
  EXPECT_EQ(get<QRadioButton>(*form, "gpbSmallLabel_Item1")->text(), ctx->LangText("_Support"));
  EXPECT_EQ(t->clock.waits(), QList<int>({200, 50}));  // the read's own pauses: the form itself never waits
}

TEST_F(FormTest, StoredSpeedOutsideTheListShowsTheFirstSpeed) {
  struct Case { int stored; const char *shown; };
  // Stored 6 shows "2" and not "5": a speed beyond the model's top falls back to the first entry,
  // it is not clamped. Stored 5 is the counter-check that the top entry itself is still found.
  for (const Case &c : {Case{0, "2"}, Case{1, "2"}, Case{6, "2"}, Case{200, "2"}, Case{5, "5"}}) {
    open("KV-M730");  // speeds "2" to "5"
    ParamBlock b = sampleBlock();
    m73::PrintSpeed.setValue(b, c.stored);
    auto form = show(make(ParameterForm::M73), sealed(b));
    EXPECT_EQ(current(*form, "cmbPrintSpeed"), QString(c.shown)) << "stored " << c.stored;
  }
}

TEST_F(FormTest, M73EditsReachExactlyTheirBytes) {
  open("KV-M730");
  ParamBlock b = sampleBlock();
  m73::Density.setValue(b, 16);
  b[m73::HeatAdj.offset] = 3;
  b[m73::HeatAdj.offset + 1] = 0;
  const ParamBlock read = sealed(b);
  auto form = show(make(ParameterForm::M73), read);

  // PC437 is number 0, so byte 55 goes from 16 to 0. Read back later, the same block would show
  // "Default".
  select(*form, "cmbCodepage", "PC437(USA:Standard Europe)");
  // Leaving the box brings the number into range, so the text already reads 500 before Set is
  // pressed and the user sees what will be written.
  typeAndLeave(*form, "txtLabelMinLength", "600");
  EXPECT_EQ(text(*form, "txtLabelMinLength"), QString("500"));
  // The stop value has one byte, hence the limit of 255; 256 would wrap to 0.
  typeAndLeave(*form, "txtStopPrint", "256");
  EXPECT_EQ(text(*form, "txtStopPrint"), QString("255"));
  select(*form, "cmbPrintSpeed", "5");
  select(*form, "cmbInternationalCharacter", "China");
  select(*form, "cmbJudgePaperMode", ctx->LangText("_PaperType_Receipt"));
  // In these pairs _Item0 stands for a stored 0 and _Item1 for a stored 1, as the expected block
  // below spells out.
  get<QRadioButton>(*form, "gpbPrintReprint_Item0")->setChecked(true);
  get<QRadioButton>(*form, "gpbReprintWhenError_Item1")->setChecked(true);
  get<QPushButton>(*form, "btnSet")->click();

  // The expected block starts as a copy of the read one and takes just the edits, so a change to
  // any other byte fails the comparison.
  ParamBlock want = read;
  m73::Codepage.setValue(want, 0);
  // The position is written out instead of being taken from the field, which pins the layout: 4000
  // is 15 * 256 + 160, so byte 134 holds 160 and byte 135 holds 15.
  want[134] = 4000 & 0xFF;  // 500 mm in dots, low byte first
  want[135] = 4000 >> 8;
  m73::StopPrint.setValue(want, 255);
  // The speed is stored as its value, 5, and not as its row in the list, which would be 3.
  m73::PrintSpeed.setValue(want, 5);
  m73::InternationalCharacter.setValue(want, 15);
  m73::PaperType.setValue(want, 0);
  m73::PrintReprint.setValue(want, 0);
  m73::ReprintWhenError.setValue(want, 1);
  // Density 16 showed "0" and heat 3 showed "-50"; untouched, both go back as read.
  want = sealed(want);
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_TRUE(sent == want) << bytesDiff(sent, want);
}

// What the printer holds is shown whole and, unless the user changes it, goes back byte for byte:
// a length wider than its 3-character box, one that is no whole number of millimetres.
TEST_F(FormTest, UntouchedBoxesGoBackAsReadHoweverWideOrOdd) {
  open("KV-M730");
  ParamBlock b = sampleBlock();
  // 1000 mm is 8000 dots. Cutting the text to the width of the box would show "100", and a Set
  // from that text would write 800 dots.
  m73::LabelMaxLength.setValue(b, 1000);
  b[m73::LabelMinLength.offset] = 4007 & 0xFF;  // 500 mm and 7 dots
  b[m73::LabelMinLength.offset + 1] = 4007 >> 8;
  const ParamBlock read = sealed(b);
  auto form = show(make(ParameterForm::M73), read);
  EXPECT_EQ(text(*form, "txtLabelMaxLength"), QString("1000"));
  EXPECT_EQ(text(*form, "txtLabelMinLength"), QString("500"));
  // One unrelated edit makes the written block differ from the read one, so the two length fields
  // are shown to survive next to a real change. Encoding "500" afresh would turn 4007 into 4000.
  typeAndLeave(*form, "txtStopPrint", "12");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  ParamBlock want = read;
  m73::StopPrint.setValue(want, 12);
  EXPECT_TRUE(sent == sealed(want)) << bytesDiff(sent, sealed(want));

  // Changed, the same box is brought into the form's range when it is left.
  open("KV-M730");
  auto again = show(make(ParameterForm::M73), read);
  typeAndLeave(*again, "txtLabelMaxLength", "1001");
  EXPECT_EQ(text(*again, "txtLabelMaxLength"), QString("500"));
}

TEST_F(FormTest, FailedReadShowsTheZeroBlockAndNeverWrites) {
  open("KV-M730");
  ParamBlock bad = sampleBlock();
  // One flipped bit in the last byte of a sealed block makes the checksum the sole thing wrong
  // with the reply.
  bad[255] ^= 0x01;
  auto form = show(make(ParameterForm::M73), bad);
  EXPECT_FALSE(form->readSucceeded());
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t->messages.shown[0].title, ctx->LangText("_MSG_Title_Error"));
  EXPECT_EQ(t->messages.shown[0].text, ctx->LangText("_Err_CheckSum"));
  // The zero block, not what arrived.
  EXPECT_EQ(current(*form, "cmbDensity"), QString("0"));
  // Zero is a multiple of 5 and so has its own entry; "-50" would mean that the value was not
  // found. The speed list starts at 2, so a zero speed takes the first entry instead.
  EXPECT_EQ(current(*form, "cmbHeatAdj"), QString("0"));
  EXPECT_EQ(current(*form, "cmbPrintSpeed"), QString("2"));
  EXPECT_EQ(current(*form, "cmbCodepage"), QString("Default"));
  EXPECT_EQ(current(*form, "cmbJudgePaperMode"), ctx->LangText("_PaperType_Receipt"));
  EXPECT_EQ(text(*form, "txtStopPrint"), QString("0"));
  EXPECT_FALSE(second(*form, "gpbAutoPosition"));

  auto *set = get<QPushButton>(*form, "btnSet");
  EXPECT_FALSE(set->isEnabled());
  // Qt delivers no click to a disabled button, so this covers the user's way in; the direct call
  // after it covers the slot, which must refuse by itself.
  QTest::mouseClick(set, Qt::LeftButton);
  form->btnSetClick();  // not even a direct call writes
  EXPECT_EQ(t->devices.writes().size(), 1);  // the read request only
  EXPECT_TRUE(form->isVisible());
  get<QPushButton>(*form, "btnClose")->click();
  EXPECT_EQ(t->devices.writes().size(), 1);
  EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(FormTest, BoxThatIsNotANumberIsReportedAndNothingIsWritten) {
  open("KV-M730");
  auto form = show(make(ParameterForm::M73), sampleBlock());
  const int before = int(t->messages.shown.size());
  // An empty box and a malformed number have their own messages, each raised when the box is left.
  // The text stays, so the user can correct it.
  typeAndLeave(*form, "txtMarkMaxLength", "");
  typeAndLeave(*form, "txtStopPrint", "1x");
  ASSERT_EQ(t->messages.shown.size(), before + 2);
  EXPECT_EQ(t->messages.shown[before].text, ctx->LangText("_Err_ImportNull"));
  EXPECT_EQ(t->messages.shown[before + 1].text, QString("'1x' is not a valid number."));
  EXPECT_EQ(text(*form, "txtStopPrint"), QString("1x"));  // left as typed

  get<QPushButton>(*form, "btnSet")->click();
  // Two boxes are wrong, yet Set adds a single message. It gives up before the write request, so
  // the printer is not left waiting for a block.
  EXPECT_EQ(t->messages.shown.size(), before + 3);
  EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);
  EXPECT_EQ(t->devices.writes().size(), 1);  // only the read request
  EXPECT_TRUE(form->isVisible());

  // Mended, Set goes through.
  typeAndLeave(*form, "txtMarkMaxLength", "30");
  typeAndLeave(*form, "txtStopPrint", "10");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(m73::MarkMaxLength.value(sent), 30);
  EXPECT_EQ(m73::StopPrint.value(sent), 10);
}

// The filter judges one key press by its key and its text. Keys without text, such as the arrows,
// must pass or the user could not move in the box.
TEST(NumberKeyFilter, PassesDigitsAndEditingKeysOnly) {
  struct Case { int key; const char *text; bool passes; };
  // "\x16" is what Ctrl+V produces. It is refused although Backspace, Return and Tab, also control
  // characters, pass; being a control character is not enough.
  const Case cases[] = {
      {Qt::Key_0, "0", true},         {Qt::Key_9, "9", true},           {Qt::Key_Backspace, "\b", true},
      {Qt::Key_Return, "\r", true},   {Qt::Key_Delete, "\x7f", true},   {Qt::Key_Minus, "-", false},
      {Qt::Key_A, "a", false},        {Qt::Key_Period, ".", false},     {Qt::Key_Space, " ", false},
      {Qt::Key_V, "\x16", false},     {Qt::Key_Left, "", true},         {Qt::Key_Tab, "\t", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(blockform::PassesNumberKeyFilter(c.key, QString::fromLatin1(c.text)), c.passes) << c.text;
}

TEST_F(FormTest, NumericBoxesTakeOnlyDigitsFromTheKeyboard) {
  open("KV-L300");
  auto form = show(make(ParameterForm::BVMLum), sampleBlock());
  // The sample block has mode 1, in which this form disables the address boxes, and a disabled box
  // takes no key presses. The mode must change before txtIP1 is tried.
  get<QComboBox>(*form, "cmbDHCP")->setCurrentIndex(0);  // fixed address: the address boxes take input
  for (const char *name : {"txtStopPrint", "txtLabelMinLength", "txtIP1"}) {
    auto *box = get<QLineEdit>(*form, name);
    box->clear();
    QTest::keyClicks(box, "1a-2.");
    EXPECT_EQ(box->text(), QString("12")) << name;
  }
}

TEST_F(FormTest, OnlyChineseHidesTheLanguageGroupAndKeepsItsBytes) {
  open("KV-M735");  // M73 form, listed in "OnlyChinese"
  ParamBlock b = sampleBlock();
  // Encoding the fallback "Default" would write 0 over the 99. The group is hidden, so the user
  // would have no way to notice the loss.
  m73::Codepage.setValue(b, 99);  // a number no row holds: shown as "Default", never seen by the user
  m73::InternationalCharacter.setValue(b, 3);
  const ParamBlock read = sealed(b);
  auto form = show(make(ParameterForm::M73), read);
  EXPECT_TRUE(get<QGroupBox>(*form, "gpbLanguage")->isHidden());
  EXPECT_EQ(current(*form, "cmbInternationalCharacter"), QString("U.K."));  // still decoded
  // An edit elsewhere, stored in byte 114, shows that Set really encodes the form while bytes 55
  // and 56 of the hidden group keep what was read.
  typeAndLeave(*form, "txtStopPrint", "7");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[55], 99);
  EXPECT_EQ(sent[56], 3);
  EXPECT_EQ(sent[114], 7);

  open("KV-M730");  // not listed: the group shows and a table code page round-trips
  auto shown = show(make(ParameterForm::M73), sampleBlock());
  EXPECT_FALSE(get<QGroupBox>(*shown, "gpbLanguage")->isHidden());
  EXPECT_EQ(current(*shown, "cmbCodepage"), QString("WPC1252"));
}

TEST_F(FormTest, HiddenLanguageGroupShrinksTheForm) {
  open("KV-M730");
  auto full = show(make(ParameterForm::M73), sampleBlock());
  open("KV-M735");
  auto small = show(make(ParameterForm::M73), sampleBlock());
  // Width and height are added because the group may free space in either direction; the test asks
  // for a smaller form, not for a certain layout.
  EXPECT_LT(small->height() + small->width(), full->height() + full->width());
  // The buttons stay side by side.
  EXPECT_EQ(get<QPushButton>(*small, "btnSet")->y(), get<QPushButton>(*small, "btnClose")->y());
}

TEST_F(FormTest, F67BluetoothBoxesAndTwoPaperTypes) {
  open("KV-F670");
  auto form = show(make(ParameterForm::F67), sampleBlock());
  EXPECT_EQ(text(*form, "txtBTName"), QString("PRN01"));
  EXPECT_EQ(text(*form, "txtBTPWD"), QString("9876"));

  EXPECT_EQ(get<QComboBox>(*form, "cmbJudgePaperMode")->count(), 2);
  EXPECT_EQ(get<QComboBox>(*form, "cmbPrintSpeed")->count(), 3);
  EXPECT_EQ(get<QGroupBox>(*form, "gpbBT")->title(), ctx->LangText("_BTSet"));
  EXPECT_EQ(get<QLabel>(*form, "lblBTNameLen")->text(), ctx->LangText("FormParaSet_F67_lblBTNameLen"));
  EXPECT_EQ(get<QLabel>(*form, "lblCodepage")->text(), ctx->LangText("FormParaSet_BVM_lblCodepage"));

  // A blank inside the name would end it when the printer reads it back: refused on leaving
  // the box and on Set.
  const int before = int(t->messages.shown.size());
  // Trimming removes the outer blanks but leaves "AB CD" with its inner one, so the name is
  // refused. The message quotes the text as typed, outer blanks included.
  typeAndLeave(*form, "txtBTName", " AB CD ");
  ASSERT_EQ(t->messages.shown.size(), before + 1);
  EXPECT_EQ(t->messages.shown.last().text, ctx->LangText("FormParaSet_MSGBlank").arg(" AB CD "));
  get<QPushButton>(*form, "btnSet")->click();
  EXPECT_EQ(t->messages.shown.size(), before + 2);
  EXPECT_EQ(t->devices.writes().size(), 1);  // only the read request
  // Typing stops at nine characters; the surrounding blanks are dropped.
  auto *name = get<QLineEdit>(*form, "txtBTName");
  name->clear();
  // The leading blank counts towards the nine characters, so eight letters fit. After trimming,
  // "ABCDEFGH" leaves the ninth byte of the range zero.
  QTest::keyClicks(name, " ABCDEFGHIJK");
  EXPECT_EQ(name->text(), QString(" ABCDEFGH"));
  // setText() emits textChanged but not textEdited, and the box is not left either; the new PIN
  // must still count as a change when Set is pressed.
  get<QLineEdit>(*form, "txtBTPWD")->setText("a-1");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  // The explicit lengths keep the zero bytes in the comparison; without them the literal would end
  // at its first zero. Bytes 23 to 25 held "6", 0x5A and 0xA5 before and must be cleared.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(sent.data()) + 10, 9), QByteArray("ABCDEFGH\0", 9));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(sent.data()) + 20, 6), QByteArray("a-1\0\0\0", 6));
}

TEST_F(FormTest, F67RefusesANameCharacterThatNoByteHolds) {
  open("KV-F670");
  auto form = show(make(ParameterForm::F67), sampleBlock());
  // The text is set without leaving the box, so the refusal has to come from Set itself, before
  // the write request goes out.
  get<QLineEdit>(*form, "txtBTName")->setText(QString::fromUtf8("打印机"));
  get<QPushButton>(*form, "btnSet")->click();
  EXPECT_EQ(t->devices.writes().size(), 1);
  EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(FormTest, BVMLumAddressBoxesFollowTheAddressMode) {
  open("KV-L300");
  auto form = show(make(ParameterForm::BVMLum), sampleBlock());  // DHCP 1: assigned automatically
  EXPECT_EQ(current(*form, "cmbDHCP"), ctx->LangText("FormParaSet_Kesh_cmbDHCP_Item2"));
  EXPECT_EQ(current(*form, "cmbBaudRate"), QString("38400"));
  EXPECT_EQ(current(*form, "cmbParity"), QString("ODD"));
  EXPECT_EQ(current(*form, "cmbStopBits"), QString("2"));
  EXPECT_EQ(text(*form, "txtSubnet2"), QString("255"));
  EXPECT_FALSE(get<QLineEdit>(*form, "txtIP1")->isEnabled());
  // Index 0 is the fixed address on this form and opens the boxes. The TZR9 forms work the other
  // way round: there index 0 closes them.
  get<QComboBox>(*form, "cmbDHCP")->setCurrentIndex(0);
  for (const char *name : {"txtIP1", "txtSubnet4", "txtGateway2"})
    EXPECT_TRUE(get<QLineEdit>(*form, name)->isEnabled()) << name;

  typeAndLeave(*form, "txtIP4", "300");
  EXPECT_EQ(text(*form, "txtIP4"), QString("255"));
  typeAndLeave(*form, "txtGateway1", "172");
  select(*form, "cmbBaudRate", "115200");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[84], 0);
  // Octets are stored in reading order from byte 88: 10, 11 and 12 stay as read, and the last one
  // is 300 limited to 255.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(sent.data()) + 88, 4), QByteArray("\x0A\x0B\x0C\xFF", 4));
  EXPECT_EQ(sent[96], 172);
  // The baud rate is stored as a code, not as a number of bits: 2 shows 38400 and 115200 is
  // written as 4.
  EXPECT_EQ(sent[4], 4);
}

TEST_F(FormTest, K57MLocksTheLanguageOfModelsEndingInMQA940) {
  // The list is set before open(), which starts the context that works on these data files.
  app.setModelList("K57M_ParameterSetting", "KV-MQA-940,KV-K570,");
  struct Case { const char *model; bool locked; };
  // KV-K570 is in the model list but stays open, so being listed does not lock. KV-MQA-9400
  // contains the locked ending without ending in it.
  for (const Case &c : {Case{"KV-MQA-940", true}, Case{"KV-K570", false}, Case{"KV-MQA-9400", false}}) {
    open(c.model);
    ParamBlock b = sampleBlock();
    m73::Codepage.setValue(b, 99);
    auto form = show(make(ParameterForm::K57M), sealed(b));
    // A selection made by code also works on a disabled box. It puts a visible 67 against the
    // stored 99, so the written byte tells whether the lock was respected.
    select(*form, "cmbCodepage", "ABICOMP");
    EXPECT_FALSE(form->findChild<QGroupBox *>("gpbSmallLabel"));
    EXPECT_EQ(get<QGroupBox>(*form, "gpbLanguage")->isEnabled(), !c.locked) << c.model;
    EXPECT_EQ(get<QComboBox>(*form, "cmbCodepage")->isEnabled(), !c.locked) << c.model;
    EXPECT_EQ(get<QComboBox>(*form, "cmbInternationalCharacter")->isEnabled(), !c.locked) << c.model;
    get<QPushButton>(*form, "btnSet")->click();
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    // A locked code page goes back as read, whatever its list shows; an open one as chosen.
    EXPECT_EQ(sent[55], c.locked ? 99 : 67) << c.model;
  }
}

TEST_F(FormTest, TZR9FormsFixThePrintMethodOfTheOV515C) {
  struct Case { FormFactory factory; const char *model; bool locked; };
  // The model must match as a whole: the longer OV-515CX keeps its print method open.
  const Case cases[] = {{make(ParameterForm::TZR9_Vuvedaz), "OV-515C", true},
                        {make(ParameterForm::TZR9_Vuvedaz), "KV-Z900", false},
                        {make(ParameterForm::TZR9), "OV-515C", true},
                        {make(ParameterForm::TZR9), "OV-515CX", false}};
  for (const Case &c : cases) {
    open(c.model);
    auto form = show(c.factory, sampleBlock());
    SCOPED_TRACE(form->objectName().toStdString() + " " + c.model);
    EXPECT_EQ(get<QGroupBox>(*form, "gpbPrintType")->isEnabled(), !c.locked);
    // The sample block stores 1, so the second button is expected with and without the lock; a
    // locked group still shows its value.
    EXPECT_TRUE(second(*form, "gpbPrintType"));
    // "ON" / "OFF" as designed; the boxes open when the mode is not the first.
    EXPECT_EQ(current(*form, "cmbDHCP"), QString("OFF"));
    EXPECT_TRUE(get<QLineEdit>(*form, "txtIP1")->isEnabled());
    // Index 0 is "ON", automatic addressing, and closes the boxes; the stored 1 is "OFF" and
    // leaves them open.
    get<QComboBox>(*form, "cmbDHCP")->setCurrentIndex(0);
    EXPECT_FALSE(get<QLineEdit>(*form, "txtIP1")->isEnabled());
  }
}

TEST_F(FormTest, TZR9ListsDensityOneToSevenWithoutHeatAndSpeed) {
  open("KV-Z900");
  ParamBlock b = sampleBlock();
  // The byte holds the row and the list starts at "1", so 6 shows "7" and choosing "1" writes 0.
  // On the M73 form a stored 0 shows "0".
  m73::Density.setValue(b, 6);
  auto form = show(make(ParameterForm::TZR9), sealed(b));
  EXPECT_EQ(current(*form, "cmbDensity"), QString("7"));
  EXPECT_EQ(get<QComboBox>(*form, "cmbDensity")->count(), 7);
  EXPECT_FALSE(form->findChild<QComboBox *>("cmbHeatAdj"));
  EXPECT_FALSE(form->findChild<QComboBox *>("cmbPrintSpeed"));
  select(*form, "cmbDensity", "1");
  get<QPushButton>(*form, "btnSet")->click();
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[34], 0);
  // With no control for heat or speed, the form has nothing to encode for them, and both must pass
  // through from the block it read.
  EXPECT_EQ(sent[130], b[130]);  // heat and speed bytes untouched
  EXPECT_EQ(sent[132], b[132]);
}

TEST_F(FormTest, WriteFailureReportsAndKeepsTheEdits) {
  open("KV-M730");
  auto form = show(make(ParameterForm::M73), sampleBlock());
  // Set after the form has read its block: the read request is itself a write and would otherwise
  // use up the first of these results.
  t->devices.writeResults = {0, -3};  // the write request goes, the block does not
  get<QPushButton>(*form, "btnSet")->click();
  EXPECT_EQ(t->messages.shown.last().text, ctx->LangText("_Err_ParaSet"));
  EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);
  EXPECT_TRUE(form->isVisible());  // not set: the form stays open with what the user chose
}

// As the main window opens it: modal exec(), Set pressed by the user.
TEST_F(FormTest, ModalFormReadsWritesAndCloses) {
  open("KV-M730", 1);
  // The byte array copies the 256 bytes within this statement, before the temporary block is
  // destroyed.
  t->devices.reply(QByteArray(reinterpret_cast<const char *>(sampleBlock().data()), 256));
  BlockForm form(*ctx, *blockform::BlockFormSpec(ParameterForm::M73));
  // The answer has to be in place before exec(), which does not return until the dialog closes.
  ModalAnswer answer([](QDialog *m) { m->findChild<QPushButton *>("btnSet")->click(); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(answer.openedName(), QString("T_frmParaSet_M73"));
  EXPECT_EQ(t->devices.writes().mid(0, 2), QList<QByteArray>({"ZZZCR\n", "ZZZCW "}));
}
