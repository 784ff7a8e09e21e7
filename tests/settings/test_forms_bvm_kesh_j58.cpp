// The BVM-, Kesh- and J58-layout parameter forms: over the fake device (what a block decodes to,
// what Set writes, the command-set probe, refused input) and end to end against labelsim.
#include "block_commands.h"
#include "link/port_devices.h"
#include "printer/variable_lines.h"
#include "server.h"
#include "support/fakes.h"
#include "settings/block_form_fixture.h"
#include "settings/labelsim_form_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {
namespace bvm = blockfields::bvm;
namespace kesh = blockfields::kesh;
namespace j58 = blockfields::j58;

// The multiplier is odd, so the 253 filled bytes all differ and a byte written back to the wrong
// offset shows up in a comparison. For example index 1 gives 48, and index 7 gives 270, stored as
// 14. Bytes 0, 254 and 255 stay zero here; they belong to the mark and the sum that sealing puts
// in.
ParamBlock patterned() {
  ParamBlock b{};
  for (int i = 1; i < 254; ++i) b[i] = uint8_t(i * 37 + 11);
  return b;
}

// Every shown field holds a value the forms can show as it is.
ParamBlock bvmSample() {
  ParamBlock b = patterned();
  bvm::BaudRate.setValue(b, 3);
  bvm::Density.setValue(b, 9);
  bvm::Codepage.setValue(b, 46);
  bvm::InternationalCharacter.setValue(b, 10);
  bvm::JudgePaperMode.setValue(b, 3);  // black mark, paper type 2 with it
  bvm::ProtocolType.setValue(b, 1);
  // A voltage is stored as counts of 3.3 / 4096 V: 1.6 V gives 1985.9, rounded to 1986, which
  // reads back as 1.6.
  bvm::VoltageBetweenLabelGap.setVolts(b, 1.6);
  bvm::LabelMinLength.setValue(b, 8);
  bvm::ValleyThresholdRate.setValue(b, 55);
  bvm::MarkMaxLength.setValue(b, 30);
  bvm::LabelMaxLength.setValue(b, 200);
  bvm::AutoPosition.setValue(b, 1);
  bvm::HeatAdj.setValue(b, 15);
  bvm::PrintSpeed.setValue(b, 4);
  // Sealing comes last because the sum covers the field bytes; a field set afterwards would leave
  // the block with a stale sum.
  return sealed(b);
}

// Kesh counterpart of the BVM sample, shared by the three Kesh forms. It therefore also fills
// fields that some of them do not show, such as the address group, the heat adjustment and the
// speed.
ParamBlock keshSample() {
  ParamBlock b = patterned();
  kesh::Density.setValue(b, 3);
  kesh::Codepage.setValue(b, 18);
  kesh::JudgePaperMode.setValue(b, 2);  // continuous, paper type 0
  kesh::LabelMaxLength.setValue(b, 120);
  kesh::PrintType.setValue(b, 1);
  kesh::AutoPosition.setValue(b, 1);
  kesh::DHCP.setValue(b, 1);
  // The address octets rise by one and the gateway octets by three, so from the second octet on a
  // mix-up of the two fields changes the block.
  for (int i = 0; i < 4; ++i) {
    kesh::IP.setOctet(b, i, 20 + i);
    kesh::Subnet.setOctet(b, i, i < 3 ? 255 : 0);
    kesh::Gateway.setOctet(b, i, 20 + i * 3);
  }
  kesh::ReprintWhenError.setValue(b, 0);
  kesh::SmallLabel.setValue(b, 1);
  kesh::StopPrint.setValue(b, 77);
  kesh::PrintSpeed.setValue(b, 3);  // within every Kesh model's speed list
  // A negative adjustment takes two bytes, low byte first, in two's complement: -20 is stored as
  // 236 and 255, which the address mode test checks at bytes 128 and 129.
  kesh::HeatAdj.setValue(b, -20);
  return sealed(b);
}

// Shared by the C76, J58 and J58_Vuvedaz forms. The origins and the print-to-stop value stay
// within 89, the upper limit that the range test expects of those boxes.
ParamBlock j58Sample() {
  ParamBlock b = patterned();
  j58::PrintToStop.setValue(b, 40);
  j58::HOrigin.setValue(b, 5);
  j58::VOrigin.setValue(b, 88);
  j58::BaudRate.setValue(b, 1);
  j58::Density.setValue(b, 4);
  j58::Codepage.setValue(b, 19);
  j58::DetectMode.setValue(b, 2);
  j58::BuzzerSound.setValue(b, 3);
  j58::BackLight.setValue(b, 2);
  j58::ReprintWhenError.setValue(b, 1);
  j58::PrintSpeed.setValue(b, 3);
  j58::SensorLocation.setValue(b, 1);
  j58::PrintReprint.setValue(b, 0);
  j58::PowerProtect.setValue(b, 1);
  j58::StopPrint.setValue(b, 200);
  j58::HeatAdj.setValue(b, -45);
  return sealed(b);
}

// First bytes the BVM form writes after opening the port. The answer is a single byte holding the
// command set number, 0 for ESC and 1 for TSPL.
const QByteArray kProbe("\x1B\x1B\x08", 3);

// Runs the forms over the fake device. A test calls open() to build a context for a model, may
// adjust the context, then calls show(), which queues the printer's replies and lets the form read
// them. What the form wrote is afterwards found in the recorded device events.
class BvmKeshJ58Forms : public BlockFormTestBase {
 protected:
  // Can be called repeatedly within a test: it replaces the whole context, and ctx points into the
  // new one. The command set starts as ESC, so a test that needs another one has to assign it
  // between open() and show().
  void open(const QString &model, const char *lang = "-EN", int systemId = 1033) {
    t = std::make_unique<TestContext>(app.path());
    ctx = t->ctx.get();
    ctx->Start({"prog", lang}, systemId);
    ctx->current.PrinterName = model;
    ctx->current.PortString = "NET,10.0.0.7";
    ctx->current.ProtocolKind = CommandSet::Esc;
    ctx->current.SdkModel = "NB10";
    MakePrinterObject(*ctx);
    // Drops whatever the setup recorded, so that the first event and the first write a test sees
    // come from the form.
    t->devices.events.clear();
  }
  // Shows the form as the main window does; the BVM form's probe is answered with `kind` first.
  std::unique_ptr<BlockForm> show(const FormFactory &factory, const ParamBlock &block, int probeAnswer = -1) {
    // Replies are handed out in the order they are queued, so the probe's answer has to go in
    // before the block. The default of -1 queues the block alone, for the forms that do not probe.
    if (probeAnswer >= 0) t->devices.reply(QByteArray(1, char(probeAnswer)));
    t->devices.reply(bytes(block));
    auto form = factory(*ctx);
    // The read is over once the form is shown; tests look at readSucceeded() and the boxes
    // straight after this call.
    form->show();
    return form;
  }
};

// One form with the model it is opened for and the block it reads. `name` is also the ending of
// the form's object name, and `fields` is the exact set of layout fields the form has to show, no
// more and no fewer.
struct FormCase {
  const char *name;
  FormFactory factory;
  const char *model;
  ParamBlock (*sample)();
  QStringList fields;
};

const QStringList kKesh = {"Density", "PrintType", "AutoPosition", "ReprintWhenError", "SmallLabel",
                           "JudgePaperMode", "LabelMaxLength", "Codepage", "StopPrint"};
// Kept apart from the common Kesh fields because Kesh_Tavo shows no address group.
const QStringList kKeshNet = {"DHCP", "IP", "Subnet", "Gateway"};
const QStringList kHeatSpeed = {"HeatAdj", "PrintSpeed"};
// Common to C76 and both J58 forms; the list below holds what the two J58 forms show and C76 does
// not.
const QStringList kJ58 = {"Density", "VOrigin", "HOrigin", "PrintToStop", "ReprintWhenError", "PrintReprint"};
const QStringList kJ58Only = {"BaudRate", "Codepage", "BuzzerSound", "BackLight", "SensorLocation", "StopPrint"};

// The table is built on the first call, from inside a test, when the lists above are already
// initialised.
const std::vector<FormCase> &formCases() {
  static const std::vector<FormCase> cases = {
      {"BVM", make(ParameterForm::BVM), "KV-B200", bvmSample,
       {"BaudRate", "AutoPosition", "Density", "JudgePaperMode", "ProtocolType", "HeatAdj", "PrintSpeed",
        "MarkMaxLength", "LabelMinLength", "LabelMaxLength", "ValleyThresholdRate", "VoltageBetweenLabelGap",
        "InternationalCharacter", "Codepage"}},
      {"Kesh", make(ParameterForm::Kesh), "KV-R400", keshSample, kKesh + kKeshNet},
      {"Kesh_Vuvedaz", make(ParameterForm::Kesh_Vuvedaz), "KV-R400", keshSample, kKesh + kKeshNet + kHeatSpeed},
      {"Kesh_Tavo", make(ParameterForm::Kesh_Tavo), "KV-T200", keshSample, kKesh + kHeatSpeed},
      {"C76", make(ParameterForm::C76), "KV-C760", j58Sample, kJ58 + kHeatSpeed + QStringList{"DetectMode"}},
      {"J58", make(ParameterForm::J58), "KV-J580", j58Sample, kJ58 + kJ58Only},
      {"J58_Vuvedaz", make(ParameterForm::J58_Vuvedaz), "KV-J580", j58Sample,
       kJ58 + kJ58Only + kHeatSpeed + QStringList{"PowerProtect"}},
  };
  return cases;
}
}  // namespace

// With no edits, Set must send exactly the block that was read. As the samples fill the unshown
// bytes with a pattern, this also shows that a form leaves alone the bytes it has no control for.
TEST_F(BvmKeshJ58Forms, EachFormShowsItsFieldsAndWritesBackWhatItRead) {
  for (const FormCase &c : formCases()) {
    SCOPED_TRACE(c.name);
    open(c.model);
    const ParamBlock read = c.sample();
    // Of these forms the BVM one alone sends the probe, so it alone gets an answer queued; 0 keeps
    // it on ESC.
    auto form = show(c.factory, read, QString(c.name) == "BVM" ? 0 : -1);
    const blockform::FormSpec &table = form->table();
    EXPECT_EQ(form->objectName(), QString("T_frmParaSet_") + c.name);
    QSet<QString> shown;
    for (const auto *ctl : table.controls()) {
      EXPECT_NE(form->findChild<QWidget *>(ctl->name), nullptr) << ctl->name.toStdString();
      // Controls that edit nothing have no field. Several boxes can share one, as the four octets
      // of an address do, and the set then holds its name once.
      if (ctl->field) shown.insert(ctl->field->name);
      // Every field of the form belongs to its own layout.
      if (const FieldDesc *f = ctl->field ? FindField(*LayoutOfForm(table.className), ctl->field->name) : nullptr)
        EXPECT_EQ(f->offset, ctl->field->offset) << ctl->name.toStdString();
      else if (ctl->field)
        ADD_FAILURE() << ctl->name.toStdString() << " edits a field of another layout";
    }
    EXPECT_EQ(shown, QSet<QString>(c.fields.begin(), c.fields.end()));
    for (const QString &f : shown) {
      // A field missing from the decode order would show a box that was not filled from the block;
      // one missing from the encode order would lose the user's edit.
      EXPECT_TRUE(table.decodeOrder.contains(f)) << "decodes no " << f.toStdString();
      EXPECT_TRUE(table.encodeOrder.contains(f)) << "encodes no " << f.toStdString();
    }

    ASSERT_TRUE(form->readSucceeded());
    clickSet(*form);
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    // The comparison includes the mark and the sum, so the form's own sealing is checked along
    // with the fields.
    EXPECT_TRUE(sent == read) << bytesDiff(sent, read);
    EXPECT_EQ(t->messages.shown.last().text, ctx->LangText("_ParaSet_OK"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
  }
}

TEST_F(BvmKeshJ58Forms, BvmDecodesItsBlock) {
  open("KV-B200");  // speeds "2" to "4"
  auto form = show(make(ParameterForm::BVM), bvmSample(), 0);
  // The lists show text for the stored number: the sample's baud rate 3 appears as 57600 and its
  // character set 10 as Denmark II.
  EXPECT_EQ(current(*form, "cmbBaudRate"), QString("57600"));
  EXPECT_EQ(current(*form, "cmbInternationalCharacter"), QString("Denmark II"));
  EXPECT_EQ(current(*form, "cmbCodepage"), QString("WPC1251(Cyrillic)"));
  EXPECT_EQ(current(*form, "cmbJudgePaperMode"), ctx->LangText("_PaperType_BlackMark"));
  EXPECT_EQ(current(*form, "cmbProtocolType"), QString("TSC Protocol"));
  EXPECT_EQ(current(*form, "cmbHeatAdj"), QString("15"));
  EXPECT_EQ(current(*form, "cmbPrintSpeed"), QString("4"));
  EXPECT_EQ(text(*form, "txtVoltageBetweenLabelGap"), QString("1.6"));
  EXPECT_EQ(text(*form, "txtValleyThresholdRate"), QString("55"));
  EXPECT_EQ(text(*form, "txtLabelMinLength"), QString("8"));
  EXPECT_TRUE(get<QRadioButton>(*form, "gpbAutoPosition_Item1")->isChecked());
  EXPECT_EQ(get<QLabel>(*form, "lblVoltageBetweenLabelGap")->text(),
            ctx->LangText("FormParaSet_BVM_lblVoltageBetweenLabelGap"));
  // This caption uses the Kesh form's language key, unlike the voltage caption above, which has a
  // BVM key of its own.
  EXPECT_EQ(get<QLabel>(*form, "lblHeatAdj")->text(), ctx->LangText("FormParaSet_Kesh_lblHeatAdj"));
}

// Paper judging mode by list position: the mode byte and the paper type that follows from it.
TEST_F(BvmKeshJ58Forms, PaperModeWritesModeAndPaperType) {
  // `stored` is planted in the mode byte and `shownAt` is the list position it must appear at.
  // `choose` is the position picked, with -1 for leaving the list alone, and `mode` and `type` are
  // the bytes expected at 59 and 58 after Set.
  struct Case { FormFactory factory; const char *model; ParamBlock (*sample)(); int stored, shownAt, choose, mode, type; };
  const Case cases[] = {
      // BVM: a stored 2 shows the receipt entry; each position chosen stores its mode and paper
      // type, an untouched list leaves both bytes as read (the paper type byte holds 1).
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 2, 2, -1, 2, 1},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 2, 2, 0, 0, 0},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 2, 2, 1, 1, 1},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 0, 0, 3, 3, 2},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 9, 0, -1, 9, 1},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, 9, 0, 0, 0, 0},  // the entry shown, picked
      // Kesh: position = stored - 1; a stored 0 is no position and shows the label entry.
      {make(ParameterForm::Kesh), "KV-R400", keshSample, 0, 0, -1, 0, 1},
      {make(ParameterForm::Kesh), "KV-R400", keshSample, 0, 0, 0, 1, 1},
      {make(ParameterForm::Kesh_Vuvedaz), "KV-R400", keshSample, 3, 2, 1, 2, 0},
      {make(ParameterForm::Kesh_Tavo), "KV-T200", keshSample, 1, 0, 2, 3, 2},
  };
  for (const Case &c : cases) {
    open(c.model);
    ParamBlock b = c.sample();
    // The raw bytes are written directly so that a mode without a list entry, such as 9, can be
    // planted too. In the Kesh_Vuvedaz row a stored 3 shows position 2; picking position 1 then
    // stores mode 2 with paper type 0.
    b[59] = uint8_t(c.stored);
    b[58] = 1;
    auto form = show(c.factory, sealed(b), QString(c.model) == "KV-B200" ? 0 : -1);
    SCOPED_TRACE(form->objectName().toStdString() + " stored " + std::to_string(c.stored));
    auto *list = get<QComboBox>(*form, "cmbJudgePaperMode");
    EXPECT_EQ(list->currentIndex(), c.shownAt);
    if (c.choose >= 0) {
      list->setCurrentIndex(c.choose);
      // Qt emits this signal for a user's choice and not for setCurrentIndex(). When the entry
      // already shown is picked, the index does not change either, so this signal alone tells the
      // form of the choice: a stored 9 shown at position 0 becomes 0 here, but stays 9 in the
      // untouched row.
      emit list->activated(c.choose);  // as the user picks it
    }
    clickSet(*form);
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    EXPECT_EQ(sent[59], c.mode);
    EXPECT_EQ(sent[58], c.type);
  }
}

TEST_F(BvmKeshJ58Forms, BvmCharacterSetsWithPlainNumerals) {
  open("KV-B200");
  auto form = show(make(ParameterForm::BVM), bvmSample(), 0);
  EXPECT_EQ(get<QComboBox>(*form, "cmbInternationalCharacter")->count(), 16);
  // The name is also the beginning of "Denmark II", the entry the sample starts on, so the choice
  // must match the whole text. The two are stored as 4 and 10, which the check of byte 56 tells
  // apart.
  select(*form, "cmbInternationalCharacter", "Denmark I");
  select(*form, "cmbProtocolType", "ESC Protocol");
  clickSet(*form);
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[56], 4);
  EXPECT_EQ(sent[61], 0);
}

// The probe runs on an open port before the read; its answer picks the read request and stays.
TEST_F(BvmKeshJ58Forms, BvmDetectsTheCommandSetBeforeReading) {
  struct Case { int answer; QByteArray request; };
  // The literal is split after the hex escape because "b" is itself a hex digit and would
  // otherwise be read as part of the escape.
  for (const Case &c : {Case{1, "ZZZCR\n"}, Case{0, QByteArray("\x12" "b", 2)}}) {
    open("KV-B200");
    // Starting from the opposite set means the right read request can come only from the probe's
    // answer. With answer 1 the context starts on ESC, yet the request must be the TSPL one.
    ctx->current.ProtocolKind = CommandSetFromNumber(1 - c.answer);  // the opposite of what the printer says
    auto form = show(make(ParameterForm::BVM), bvmSample(), c.answer);
    ASSERT_TRUE(form->readSucceeded());
    const QList<QByteArray> w = t->devices.writes();
    // Guards the two index accesses below: the probe and the read request must both have been
    // written.
    ASSERT_GE(w.size(), 2);
    EXPECT_EQ(w[0], kProbe);
    EXPECT_EQ(w[1], c.request);
    QStringList what;
    for (const DeviceEvent &e : t->devices.events) what << e.what;
    EXPECT_EQ(what.indexOf("open"), 0) << what.join(",").toStdString();  // opened before the probe
    form->close();
    // The detected set remains in the context after the form is closed, so later commands to this
    // printer use it.
    EXPECT_EQ(CommandSetNumber(ctx->current.ProtocolKind), c.answer);
  }
}

TEST_F(BvmKeshJ58Forms, BvmWithoutAPortKeepsItsCommandSet) {
  open("KV-B200");
  ctx->current.ProtocolKind = CommandSet::Tspl;
  // Makes the port fail to open, so the block queued by show() is not asked for.
  t->devices.openResults = {-4, -4, -4, -4};
  auto form = show(make(ParameterForm::BVM), bvmSample());
  EXPECT_FALSE(form->readSucceeded());
  EXPECT_EQ(ctx->current.ProtocolKind, CommandSet::Tspl);
  EXPECT_TRUE(t->devices.writes().isEmpty());  // no probe into a closed port
  // Without a block read from the printer there is nothing to edit and send back, so Set stays
  // disabled.
  EXPECT_FALSE(get<QPushButton>(*form, "btnSet")->isEnabled());
}

// Empty text, text that is no number, and numbers outside the sensor's range are told apart by
// their messages. In each case Set writes nothing.
TEST_F(BvmKeshJ58Forms, BvmVoltageIsRefusedWhenNotAVoltageOfTheSensor) {
  struct Case { const char *typed; const char *errorKey; };
  // Qt parses "inf" as a number, so it gets past the number check and has to be caught by the
  // range check. 3.4 lies just above the top of 3.3 V.
  const Case cases[] = {{"abc", "FormParaSet_MSGNotNumber"}, {"", "_Err_ImportNull"},
                        {"3.4", "FormParaSet_MSGVoltageRange"}, {"-1", "FormParaSet_MSGVoltageRange"},
                        {"inf", "FormParaSet_MSGVoltageRange"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    open("KV-B200");
    auto form = show(make(ParameterForm::BVM), bvmSample(), 0);
    // The probe and the read request are already recorded, so the test compares with the count
    // taken here and not with zero.
    const int writes = int(t->devices.writes().size());
    get<QLineEdit>(*form, "txtVoltageBetweenLabelGap")->setText(c.typed);
    clickSet(*form);
    EXPECT_EQ(t->devices.writes().size(), writes);  // nothing written
    ASSERT_FALSE(t->messages.shown.isEmpty());
    EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);
    // The message can carry values filled in after the first percent sign of the language text, so
    // just the part before it is compared.
    EXPECT_TRUE(t->messages.shown.last().text.startsWith(ctx->LangText(c.errorKey).section('%', 0, 0)))
        << t->messages.shown.last().text.toStdString();
    // The form stays open after the refusal, so the entry can be corrected.
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(BvmKeshJ58Forms, BvmVoltageTakesAnyKeyAndStoresCounts) {
  open("KV-B200");
  auto form = show(make(ParameterForm::BVM), bvmSample(), 0);
  auto *box = get<QLineEdit>(*form, "txtVoltageBetweenLabelGap");
  box->clear();
  QTest::keyClicks(box, "2.5");
  EXPECT_EQ(box->text(), QString("2.5"));  // no digit filter on this box
  auto *valley = get<QLineEdit>(*form, "txtValleyThresholdRate");
  valley->clear();
  // The digit filter drops the point as it is typed, which turns 1.5 into 15; the voltage box
  // above has to keep it.
  QTest::keyClicks(valley, "1.5");
  EXPECT_EQ(valley->text(), QString("15"));
  // The top of the range: 3.3 V is 4096 counts, one more than twelve bits hold, stored as 0 and 16
  // with the low byte first.
  box->setText("3.3");
  clickSet(*form);
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[62] | sent[63] << 8, 4096);
}

// Leaving a box after typing brings a value that is too large down to the box's upper limit,
// before Set is pressed. The row typing 89 checks that the limit itself is accepted unchanged.
TEST_F(BvmKeshJ58Forms, RangeChecksOnLeavingABox) {
  struct Case { FormFactory factory; const char *model; ParamBlock (*sample)(); const char *box, *typed, *shown; };
  const Case cases[] = {
      {make(ParameterForm::BVM), "KV-B200", bvmSample, "txtValleyThresholdRate", "150", "100"},
      {make(ParameterForm::BVM), "KV-B200", bvmSample, "txtLabelMinLength", "501", "500"},
      {make(ParameterForm::Kesh_Vuvedaz), "KV-R400", keshSample, "txtLabelMaxLength", "999", "500"},
      {make(ParameterForm::Kesh_Vuvedaz), "KV-R400", keshSample, "txtStopPrint", "256", "255"},
      {make(ParameterForm::Kesh), "KV-R400", keshSample, "txtGateway3", "300", "255"},
      {make(ParameterForm::C76), "KV-C760", j58Sample, "txtHOrigin", "95", "89"},
      {make(ParameterForm::C76), "KV-C760", j58Sample, "txtVOrigin", "89", "89"},
      {make(ParameterForm::J58), "KV-J580", j58Sample, "txtPrintToStop", "90", "89"},
      {make(ParameterForm::J58), "KV-J580", j58Sample, "txtStopPrint", "300", "255"},
      {make(ParameterForm::J58_Vuvedaz), "KV-J580", j58Sample, "txtVOrigin", "90", "89"},
  };
  for (const Case &c : cases) {
    open(c.model);
    auto form = show(c.factory, c.sample());
    SCOPED_TRACE(form->objectName().toStdString() + " " + c.box);
    typeAndLeave(*form, c.box, c.typed);
    EXPECT_EQ(text(*form, c.box), QString(c.shown));
  }
}

// A box's width limits typing only: a wider stored value is shown whole, left alone when the box
// is merely passed through, and written back as read.
TEST_F(BvmKeshJ58Forms, OriginBoxesLimitTypingToTwoCharactersExceptInJ58) {
  // `typed` is what remains in the vertical origin box after the keys 1234: two characters in C76
  // and J58_Vuvedaz, four in J58.
  struct Case { FormFactory factory; const char *typed; };
  for (const Case &c : {Case{make(ParameterForm::C76), "12"}, Case{make(ParameterForm::J58_Vuvedaz), "12"},
                        Case{make(ParameterForm::J58), "1234"}}) {
    open("KV-J580");
    ParamBlock b = j58Sample();
    // Both three digits wide and above the limit of 89, so neither the typing width nor the range
    // check may touch it until the user edits the box.
    j58::HOrigin.setValue(b, 150);
    const ParamBlock read = sealed(b);
    auto form = show(c.factory, read);
    SCOPED_TRACE(form->objectName().toStdString());
    auto *box = get<QLineEdit>(*form, "txtHOrigin");
    EXPECT_EQ(box->text(), QString("150"));
    emit box->editingFinished();  // left without an edit: not brought into range
    EXPECT_EQ(box->text(), QString("150"));
    QTest::keyClick(box, Qt::Key_Backspace);  // shortening a wide value is typing too
    EXPECT_EQ(box->text(), QString("15"));
    auto *vertical = get<QLineEdit>(*form, "txtVOrigin");
    vertical->clear();
    QTest::keyClicks(vertical, "1234");
    EXPECT_EQ(vertical->text(), QString(c.typed));
    // The typing above left 12 or 1234 in the box. Putting the stored 88 back leaves the
    // horizontal origin as the one field that differs from the block read.
    vertical->setText(QString::number(j58::VOrigin.value(read)));  // back as it was
    clickSet(*form);
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    ParamBlock want = read;
    // The expected block takes the shortened 15 and is sealed again, because the changed byte
    // changes the sum.
    j58::HOrigin.setValue(want, 15);
    EXPECT_TRUE(sent == sealed(want)) << bytesDiff(sent, sealed(want));
  }
}

// The list has a sixth entry without text at index 5. A stored 5 selects it and is written back as
// 5; it must not be taken for a value the list lacks.
TEST_F(BvmKeshJ58Forms, J58DensityFiveIsTheEmptyEntry) {
  open("KV-J580");
  ParamBlock b = j58Sample();
  j58::Density.setValue(b, 5);
  auto form = show(make(ParameterForm::J58), sealed(b));
  auto *list = get<QComboBox>(*form, "cmbDensity");
  EXPECT_EQ(list->count(), 6);
  EXPECT_EQ(list->currentIndex(), 5);
  EXPECT_EQ(list->currentText(), QString());
  EXPECT_EQ(form->windowTitle(), ctx->LangText("KOVA_ParaSet"));
  EXPECT_FALSE(form->findChild<QComboBox *>("cmbHeatAdj"));
  clickSet(*form);
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[57], 5);

  open("KV-J580");
  // The other end of the list: the stored value counts from 0 while the text counts from 1, so 0
  // shows as "1".
  j58::Density.setValue(b, 0);
  auto again = show(make(ParameterForm::J58), sealed(b));
  EXPECT_EQ(current(*again, "cmbDensity"), QString("1"));
}

// The caption is 108 pixels wide in English and 65 in the other two languages tried. The box
// beside it has to follow, keeping a gap of 5 pixels.
TEST_F(BvmKeshJ58Forms, J58StopPrintCaptionWidthFollowsTheLanguage) {
  struct Case { const char *arg; int id; int width; };
  for (const Case &c : {Case{"-EN", 1033, 108}, Case{"-CN", 2052, 65}, Case{"-JP", 1041, 65}}) {
    for (const FormFactory &factory : {make(ParameterForm::J58), make(ParameterForm::J58_Vuvedaz)}) {
      open("KV-J580", c.arg, c.id);
      auto form = show(factory, j58Sample());
      SCOPED_TRACE(form->objectName().toStdString() + " " + c.arg);
      auto *label = get<QLabel>(*form, "lblStopPrint1");
      EXPECT_EQ(label->width(), c.width);
      EXPECT_EQ(label->text(), ctx->LangText("FormParaSet_J58_lblStopPrint1"));
      // The gap runs from the caption's right edge to the box's left edge, so changing the width
      // without moving the box fails here.
      EXPECT_EQ(get<QLineEdit>(*form, "txtStopPrint")->x() - (label->x() + label->width()), 5);
    }
  }
}

// Pins control names and language keys that do not follow the pattern of their form. The odd
// spellings are the real lookup names: renaming a control or key on one side alone would break the
// match.
TEST_F(BvmKeshJ58Forms, KeysAndExceptionsOfEachForm) {
  open("KV-J580");
  auto v = show(make(ParameterForm::J58_Vuvedaz), j58Sample());
  EXPECT_EQ(get<QGroupBox>(*v, "RadioGroup1")->title(), ctx->LangText("FormParaSet_J58_gpbPowerProtect"));
  // On radio groups the first item stands for a stored 1, here the sample's PowerProtect.
  EXPECT_TRUE(get<QRadioButton>(*v, "RadioGroup1_Item1")->isChecked());
  // List entries count their keys from 1 and their stored values from 0, so a SensorLocation of 1
  // is Item2, and the DetectMode of 2 further down is Item3.
  EXPECT_EQ(current(*v, "cmbSenserLoaction"), ctx->LangText("FormParaSet_J58_cmbSenserLoaction_Item2"));
  EXPECT_EQ(v->windowTitle(), ctx->LangText("_ParaSet"));

  open("KV-C760");
  auto c76 = show(make(ParameterForm::C76), j58Sample());
  EXPECT_EQ(get<QLabel>(*c76, "lblDetectMode")->text(), ctx->LangText("FormParaSet_C76_lblDetectMode"));
  EXPECT_EQ(current(*c76, "cmbDetectMode"), ctx->LangText("FormParaSet_C76_cmbDetectMode_Item3"));
  // C76 has its own key for the detect mode but takes the origin caption from J58.
  EXPECT_EQ(get<QLabel>(*c76, "lblHOrigin")->text(), ctx->LangText("FormParaSet_J58_lblHOrigin"));
  EXPECT_FALSE(c76->findChild<QComboBox *>("cmbCodepage"));

  open("KV-R400");
  auto k = show(make(ParameterForm::Kesh), keshSample());
  EXPECT_EQ(get<QGroupBox>(*k, "gpbLanguage")->title(), ctx->LangText("FormParaSet_Lum_gpbLanguage"));
  EXPECT_EQ(get<QLabel>(*k, "lblCodepage")->text(), ctx->LangText("FormParaSet_Kesh_lblCodepage"));
  EXPECT_EQ(get<QComboBox>(*k, "cmbDensity")->count(), 5);
  EXPECT_EQ(current(*k, "cmbCodepage"), QString("PC852(Latin 2)"));
  // The plain Kesh form has neither of these lists; the speed list belongs to the Kesh_Vuvedaz and
  // Kesh_Tavo forms.
  EXPECT_FALSE(k->findChild<QComboBox *>("cmbInternationalCharacter"));
  EXPECT_FALSE(k->findChild<QComboBox *>("cmbPrintSpeed"));
}

// The sample stores address mode 1, which locks the address boxes; position 0 unlocks them and is
// stored as 0 in byte 84. The edited fourth octet must then arrive in byte 91.
TEST_F(BvmKeshJ58Forms, KeshAddressBoxesFollowTheAddressMode) {
  open("KV-R400");
  auto form = show(make(ParameterForm::Kesh_Vuvedaz), keshSample());  // assigned automatically
  EXPECT_EQ(current(*form, "cmbDHCP"), ctx->LangText("FormParaSet_Kesh_cmbDHCP_Item2"));
  EXPECT_FALSE(get<QLineEdit>(*form, "txtIP1")->isEnabled());
  get<QComboBox>(*form, "cmbDHCP")->setCurrentIndex(0);
  EXPECT_TRUE(get<QLineEdit>(*form, "txtSubnet4")->isEnabled());
  typeAndLeave(*form, "txtIP4", "99");
  clickSet(*form);
  ParamBlock sent{};
  ASSERT_TRUE(writtenBlock(&sent));
  EXPECT_EQ(sent[84], 0);
  EXPECT_EQ(sent[91], 99);
  // Speed and heat adjustment were not touched and must come back as read; the last two checks are
  // the bytes of -20.
  EXPECT_EQ(sent[126], 3);
  EXPECT_EQ(sent[128], uint8_t(-20 & 0xFF));
  EXPECT_EQ(sent[129], 255);
}

TEST_F(BvmKeshJ58Forms, OnlyChineseHidesOrLocksTheLanguageAndKeepsItsBytes) {
  // The list must be in place before open() builds the context from the same application path.
  app.setModelList("OnlyChinese", "KV-T200,KV-J580,KV-B200,");
  struct Case { FormFactory factory; const char *model; ParamBlock (*sample)(); int codepageAt; bool hidden; };
  // `codepageAt` is the byte holding the code page, 55 in the Kesh and BVM layouts and 58 in J58.
  // `hidden` tells whether the form hides the whole language group or just disables the list and
  // its caption.
  const Case cases[] = {{make(ParameterForm::Kesh_Tavo), "KV-T200", keshSample, 55, true},
                        {make(ParameterForm::BVM), "KV-B200", bvmSample, 55, true},
                        {make(ParameterForm::J58), "KV-J580", j58Sample, 58, false},
                        {make(ParameterForm::J58_Vuvedaz), "KV-J580", j58Sample, 58, false}};
  for (const Case &c : cases) {
    open(c.model);
    ParamBlock b = c.sample();
    b[c.codepageAt] = 99;  // no row holds it: shown as "Default" if it were shown
    auto form = show(c.factory, sealed(b), QString(c.model) == "KV-B200" ? 0 : -1);
    SCOPED_TRACE(form->objectName().toStdString());
    if (c.hidden) {
      EXPECT_TRUE(get<QGroupBox>(*form, "gpbLanguage")->isHidden());
    } else {
      EXPECT_FALSE(get<QComboBox>(*form, "cmbCodepage")->isEnabled());
      EXPECT_FALSE(get<QLabel>(*form, "lblCodepage")->isEnabled());
    }
    clickSet(*form);
    ParamBlock sent{};
    ASSERT_TRUE(writtenBlock(&sent));
    // The value has no entry in the list, so it survives only if the form leaves the byte alone
    // and does not encode what the locked or hidden list holds.
    EXPECT_EQ(sent[c.codepageAt], 99);
  }
}

namespace {
// The forms against an in-process labelsim over real TCP.
class BvmKeshJ58Labelsim : public LabelsimFormTestBase {
 protected:
  void start(const labelsim::Profile &profile, const QString &model, int kind) { startPrinter(profile, model, kind); }
  // Takes the block by value, so sealing leaves the caller's bytes as they were.
  static QByteArray sealedCopy(QByteArray b) {
    labelsim::sealBlock(b);
    return b;
  }
  // Read, edit, Set, then a second form reads the edits back; every other byte stays.
  void roundTrip(ParameterForm which, const std::function<void(BlockForm &)> &edit,
                 const std::function<void(QByteArray &)> &expect, const std::function<void(BlockForm &)> &check) {
    // The printer's own block is the baseline. The callbacks then run in a fixed order: `edit` on
    // the first form, `expect` on a copy of these bytes, and `check` on the second form.
    const QByteArray before = sim->paramBlock();
    {
      BlockForm form(*ctx, *blockform::BlockFormSpec(which));
      form.show();
      // A failed assertion returns from this helper, so Set is not pressed on a form that has read
      // nothing.
      ASSERT_TRUE(form.readSucceeded()) << messages.texts().join("; ").toStdString();
      edit(form);
      form.findChild<QPushButton *>("btnSet")->click();
      ASSERT_FALSE(messages.shown.isEmpty());
      EXPECT_EQ(messages.shown.last().text, ctx->LangText("_ParaSet_OK"));
    }
    // The printer does not answer a write, so the success message can appear before the block is
    // stored. The wait compares with the old block, which means `edit` has to change at least one
    // byte.
    ASSERT_TRUE(waitForStore(before)) << sim->log().join("\n").toStdString();
    QByteArray want = before;
    expect(want);
    // `expect` changes plain field bytes; sealing the copy afterwards gives the sum the printer
    // should now hold.
    EXPECT_EQ(sim->paramBlock(), sealedCopy(want));
    // A new form has no state from the first one, so what `check` sees has come back from the
    // printer.
    BlockForm again(*ctx, *blockform::BlockFormSpec(which));
    again.show();
    ASSERT_TRUE(again.readSucceeded());
    check(again);
  }
  static QComboBox *list(QWidget &f, const char *n) { return f.findChild<QComboBox *>(n); }
  static QLineEdit *box(QWidget &f, const char *n) { return f.findChild<QLineEdit *>(n); }

};
}  // namespace

TEST_F(BvmKeshJ58Labelsim, BvmDetectsTheSetReadsEditsAndReadsBack) {
  for (const char *set : {"TSPL", "ESC"}) {
    SCOPED_TRACE(set);
    const int kind = QString(set) == "TSPL" ? 1 : 0;
    // The context starts on the opposite command set, so reading works only after the form's probe
    // has corrected it; the check after the round trip confirms the change.
    start(labelsim::layoutBlockProfile("BVM", set, labelsim::Firmware::At100), "KV-B200", 1 - kind);
    roundTrip(
        ParameterForm::BVM,
        [](BlockForm &f) {
          EXPECT_EQ(list(f, "cmbInternationalCharacter")->currentText(), QString("Denmark I"));
          EXPECT_EQ(box(f, "txtVoltageBetweenLabelGap")->text(), QString("1.6"));
          EXPECT_EQ(list(f, "cmbHeatAdj")->currentText(), QString("-10"));
          list(f, "cmbJudgePaperMode")->setCurrentIndex(2);  // receipt
          box(f, "txtVoltageBetweenLabelGap")->setText("2.2");
        },
        [](QByteArray &b) {
          b[59] = 2;
          b[58] = 0;
          // 2731 splits into 171 and 10, low byte first, and reads back as 2.2003 V, shown as 2.2.
          b[62] = char(2731 & 0xFF);  // 2.2 V x 4096 / 3.3 = 2730.67
          b[63] = char(2731 >> 8);
        },
        [](BlockForm &f) {
          EXPECT_EQ(list(f, "cmbJudgePaperMode")->currentIndex(), 2);
          EXPECT_EQ(box(f, "txtVoltageBetweenLabelGap")->text(), QString("2.2"));
        });
    EXPECT_EQ(CommandSetNumber(ctx->current.ProtocolKind), kind);
    sim->stop();
  }
}

TEST_F(BvmKeshJ58Labelsim, KeshReadsEditsAndReadsBack) {
  start(labelsim::layoutBlockProfile("Kesh", "ESC", labelsim::Firmware::Below1030), "KV-R400", 0);
  roundTrip(
        ParameterForm::Kesh_Vuvedaz,
      [](BlockForm &f) {
        EXPECT_EQ(list(f, "cmbJudgePaperMode")->currentIndex(), 2);
        EXPECT_EQ(box(f, "txtIP4")->text(), QString("50"));
        EXPECT_EQ(list(f, "cmbHeatAdj")->currentText(), QString("10"));
        list(f, "cmbJudgePaperMode")->setCurrentIndex(0);
        box(f, "txtIP4")->setText("60");
        box(f, "txtStopPrint")->setText("45");
      },
      [](QByteArray &b) {
        // Position 0 of the Kesh list stores mode 1, which brings paper type 1 with it. Bytes 91
        // and 104 are the fourth address octet and the stop-print value.
        b[59] = 1;
        b[58] = 1;
        b[91] = 60;
        b[104] = 45;
      },
      [](BlockForm &f) {
        EXPECT_EQ(box(f, "txtIP4")->text(), QString("60"));
        EXPECT_EQ(box(f, "txtStopPrint")->text(), QString("45"));
      });
}

TEST_F(BvmKeshJ58Labelsim, J58ReadsEditsAndReadsBack) {
  start(labelsim::layoutBlockProfile("J58", "TSPL", labelsim::Firmware::At100), "KV-J580", 1);
  roundTrip(
        ParameterForm::J58,
      [](BlockForm &f) {
        EXPECT_EQ(list(f, "cmbDensity")->currentText(), QString("3"));
        EXPECT_EQ(list(f, "cmbBaudRate")->currentText(), QString("115200"));
        EXPECT_EQ(box(f, "txtVOrigin")->text(), QString("7"));
        list(f, "cmbDensity")->setCurrentIndex(5);
        box(f, "txtHOrigin")->setText("20");
      },
      [](QByteArray &b) {
        // Index 5, the entry without text, is stored as it stands, and byte 12 is the horizontal
        // origin.
        b[57] = 5;
        b[12] = 20;
      },
      [](BlockForm &f) {
        EXPECT_EQ(list(f, "cmbDensity")->currentIndex(), 5);
        EXPECT_EQ(box(f, "txtHOrigin")->text(), QString("20"));
      });
}

// The firmware either side of the thresholds the form choice asks about.
TEST_F(BvmKeshJ58Labelsim, ProfilesReportFirmwareEitherSideOfTheThresholds) {
  // The "At" profiles must count as reaching the version, so the comparison includes equality; the
  // "Below" profiles must not.
  struct Case { const char *layout; labelsim::Firmware fw; const char *version; bool atLeast; };
  const Case cases[] = {{"J58", labelsim::Firmware::Below100, "1.0.0", false},
                        {"J58", labelsim::Firmware::At100, "1.0.0", true},
                        {"Kesh", labelsim::Firmware::Below1030, "1.03.0", false},
                        {"Kesh", labelsim::Firmware::At1030, "1.03.0", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    start(labelsim::layoutBlockProfile(c.layout, "TSPL", c.fw), "KV-J580", 1);
    const QString version = c.version;
    const Result<bool> r = ctx->RunNow<Result<bool>>(
        ctx->current, [version](PrinterLink &link) { return IsFirmwareAtLeast(link, version); });
    // The value is looked at only when the query succeeded, so a failed query counts as false.
    EXPECT_EQ(r.ok() && r.value(), c.atLeast);
    sim->stop();
  }
}
