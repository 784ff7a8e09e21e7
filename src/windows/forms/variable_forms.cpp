/*
 * Shows and edits printer settings that are read and written as named variables, for the ZQA and
 * ZQU families. The controls are built first; the first show sets texts and lists, reads the
 * printer and lets the family's read rules fill the controls. What the controls then hold is
 * remembered as the baseline. On Set, the write rules turn the controls back into values, changed
 * ones are checked, and the replies, baseline and current values together decide what is sent.
 * Rules find controls by object name, so a renamed control breaks its rule.
 */
#include "windows/forms/variable_forms.h"

#include "windows/common/widget_helpers.h"

#include "windows/common/combo_choice_box.h"
#include "windows/common/typing_limit.h"

#include "base/ansi_codepage.h"
#include "ops/app_context.h"
#include "base/services.h"
#include "settings/option_lists.h"
#include "ops/param_forms.h"
#include "printer/variable_lines.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/window_texts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using Kind = VariableRule::Kind;

// A combo box selects its first entry when it is filled, so the selection is cleared after
// addItems. Index -1 matters later: writeValue takes it as nothing to send.
QComboBox *listBox(QWidget *parent, const char *name, const QStringList &entries) {
  auto *box = named<QComboBox>(parent, name);
  box->setEditable(false);
  box->addItems(entries);
  box->setCurrentIndex(-1);
  return box;
}

// A titled group of two radio choices side by side, named "<group>_0" and "<group>_1".
QGroupBox *radioGroup(QWidget *parent, const char *name) {
  auto *group = named<QGroupBox>(parent, name);
  // The ids 0 and 1 are the choice numbers readRule checks and writeValue reads back; with no
  // button checked the group reports -1. The group's own name, such as "g5Buttons", is how
  // radios() finds it.
  auto *buttons = new QButtonGroup(group);
  buttons->setObjectName(QString::fromLatin1(name) + "Buttons");
  auto *row = new QHBoxLayout(group);
  for (int i = 0; i < 2; ++i) {
    auto *b = named<QRadioButton>(group, QString::fromLatin1(name) + "_" + QString::number(i));
    buttons->addButton(b, i);
    row->addWidget(b);
  }
  return group;
}

// The rule of a variable.
// By value: the rules list is made afresh for each call.
VariableRule ruleOf(VariableFamily family, const char *variable) {
  // A name without a rule gives a default-made rule and no error, so a misspelt variable shows
  // only in the limits or entries built from it.
  for (const VariableRule &r : ReadRules(family))
    if (QLatin1String(r.variable) == QLatin1String(variable)) return r;
  return {};
}

// A box that takes `limit` characters from the keyboard but shows whatever the printer holds.
void limitTyping(QLineEdit *box, int limit) { box->setValidator(new TypingLimit(box, limit)); }

// A box for a short number asks for room for its characters and one more, not an edit box's
// usual width: the twelve boxes of the three addresses at that width made the form wider than a
// small screen.
void shortBox(QLineEdit *box, int characters) {
  // For 3 characters this is the width of "0000" in the box's font plus 12 pixels.
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(characters + 1, QLatin1Char('0'))) + 12);
}

QString familyName(VariableFamily family) { return family == VariableFamily::ZQA ? "ZQA" : "ZQU"; }
}  // namespace

VariableSettingsForm::VariableSettingsForm(AppContext &ctx, VariableFamily family, QWidget *parent)
    : QDialog(parent), ctx_(ctx), family_(family) {
  setObjectName("T_frmParaSet_" + familyName(family));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  buildControls();
}

void VariableSettingsForm::buildControls() {
  const bool zqu = family_ == VariableFamily::ZQU;

  auto *gpbBT = named<QGroupBox>(this, "gpbBT");
  auto *bt = new QGridLayout(gpbBT);
  auto *txtBTName = named<QLineEdit>(gpbBT, "txtBTName");
  limitTyping(txtBTName, ruleOf(family_, "bt_name").maxLength);
  auto *txtBTPWD = named<QLineEdit>(gpbBT, "txtBTPWD");
  limitTyping(txtBTPWD, ruleOf(family_, "bt_pwd").maxLength);
  // These boxes are watched for losing focus, when eventFilter checks their text against the write
  // rules.
  for (QLineEdit *box : {txtBTName, txtBTPWD}) {
    box->installEventFilter(this);
    textBoxes_ << box;
  }
  bt->addWidget(named<QLabel>(gpbBT, "lblBTName"), 0, 0);
  bt->addWidget(txtBTName, 0, 1);
  bt->addWidget(named<QLabel>(gpbBT, "lblBTNameLen"), 0, 2);
  bt->addWidget(named<QLabel>(gpbBT, "lblBTPWD"), 1, 0);
  bt->addWidget(txtBTPWD, 1, 1);
  bt->addWidget(named<QLabel>(gpbBT, "lblBTPWDLen"), 1, 2);

  auto *gpbEthernet = named<QGroupBox>(this, "gpbEthernetSetting");
  auto *eth = new QGridLayout(gpbEthernet);
  // The order counts: cmbDHCPChange takes index 0, "ON", as the one choice that closes the address
  // boxes.
  auto *cmbDHCP = listBox(gpbEthernet, "cmbDHCP", {"ON", "OFF"});
  eth->addWidget(named<QLabel>(gpbEthernet, "lblDHCP"), 0, 0);
  eth->addWidget(cmbDHCP, 0, 1, 1, 7);
  const char *rowLabels[] = {"lblIPAddress", "lblSubnet", "lblDefautGateway"};
  const char *rowPrefixes[] = {"txtIP", "txtSubnet", "txtGateway"};
  // Each address takes one grid row: numbers in columns 1, 3, 5 and 7, dots in 2, 4 and 6, which
  // is why the DHCP list above spans seven columns. The boxes are numbered from 1 (txtIP1 to
  // txtIP4), and the other methods rebuild these names from prefix and number.
  for (int row = 0; row < 3; ++row) {
    eth->addWidget(named<QLabel>(gpbEthernet, rowLabels[row]), row + 1, 0);
    for (int i = 1; i <= 4; ++i) {
      auto *box = named<QLineEdit>(gpbEthernet, QString::fromLatin1(rowPrefixes[row]) + QString::number(i));
      if (zqu) limitTyping(box, 3);
      shortBox(box, 3);
      box->installEventFilter(this);
      numberBoxes_ << box;
      eth->addWidget(box, row + 1, 2 * i - 1);
      if (i < 4) eth->addWidget(new QLabel(".", gpbEthernet), row + 1, 2 * i);
    }
  }

  auto *gpbCOM = named<QGroupBox>(this, "gpbCOM");
  auto *com = new QGridLayout(gpbCOM);
  // The lists as designed: entries of the rules' table (speeds and code pages are filled later).
  VariableFormContext designed;
  designed.family = family_;
  auto entries = [&](const char *variable) { return VariableEntries(ruleOf(family_, variable), designed); };
  const struct {
    const char *label, *box;
    QStringList entries;
  } comRows[] = {{"lblBaudrate", "cmbBaudrate", entries("com_baud")},
                 {"lblDataBits", "cmbDataBits", entries("com_wordlength")},
                 {"lblStopBits", "cmbStopBits", entries("com_stopbits")},
                 {"lblParity", "cmbParity", entries("com_parity")}};
  int comRow = 0;
  for (const auto &r : comRows) {
    // Two label and list pairs share a grid row. The third pair, comRow 2, lands in row 1 at
    // columns 0 and 1; the fourth in row 1 at columns 2 and 3.
    com->addWidget(named<QLabel>(gpbCOM, r.label), comRow / 2, (comRow % 2) * 2);
    com->addWidget(listBox(gpbCOM, r.box, r.entries), comRow / 2, (comRow % 2) * 2 + 1);
    ++comRow;
  }

  auto *gpbOther = named<QGroupBox>(this, "gpbOther");
  auto *other = new QGridLayout(gpbOther);
  auto *txtTearOff = named<QLineEdit>(gpbOther, "txtTearOff");
  limitTyping(txtTearOff, ruleOf(family_, "tear_off").maxLength);
  shortBox(txtTearOff, 4);  // "-120"
  // For ZQU, CheckValue applies the address-part rule to the box that was left, so the tear-off
  // box must not be among that family's number boxes.
  if (!zqu) {
    txtTearOff->installEventFilter(this);
    numberBoxes_ << txtTearOff;
  }
  auto *label3 = named<QLabel>(gpbOther, "Label3");
  // FormShow overwrites this text for ZQA, where the limit depends on the model.
  label3->setText("(-120~+120)");
  other->addWidget(named<QLabel>(gpbOther, "lblTearOff"), 0, 0);
  other->addWidget(txtTearOff, 0, 1);
  other->addWidget(label3, 0, 2);
  // The Chinese entries only hold the place until InitLanguage puts in the texts of the chosen
  // language. The speed list stays empty until FormShow fills it for the current printer.
  const struct {
    const char *label, *box;
    QStringList entries;
  } otherRows[] = {
      {"lblPrintMode", "cmbPrintMode", {"撕纸", "剥离", "裁切"}},
      {"lblJudgePaperMode", "cmbJudgePaperMode", {"标签纸", "连续纸", "黑标纸"}},
      {"lblDensity", "cmbDensity", entries("density")},
      {"lblHeatAdj", "cmbHeatAdj", entries("heat_adj")},
      {"lblPrintSpeed", "cmbPrintSpeed", {}},
      {"lblProtocol", "cmbProtocol", entries("ppl")},
  };
  int otherRow = 1;
  for (const auto &r : otherRows) {
    other->addWidget(named<QLabel>(gpbOther, r.label), otherRow, 0);
    other->addWidget(listBox(gpbOther, r.box, r.entries), otherRow, 1, 1, 2);
    ++otherRow;
  }

  auto *gpbLanguage = named<QGroupBox>(this, "gpbLanguage");
  auto *lang = new QHBoxLayout(gpbLanguage);
  lang->addWidget(named<QLabel>(gpbLanguage, "lblCodepage"));
  lang->addWidget(listBox(gpbLanguage, "cmbCodepage", {"TSC", "ZPL"}), 1);

  auto *choices = new QVBoxLayout;
  for (const char *g : {"gpbReprintWhenError", "gpbAutoPosition", "RadioGroup1", "g5"})
    choices->addWidget(radioGroup(this, g));
  // ZQA has no such group. A rule that names it may stand only among the ZQU rules, because
  // readRule and writeValue use the group without a null check.
  if (zqu) choices->addWidget(radioGroup(this, "gpbPrintType"));
  choices->addStretch();

  lblNotRead_ = named<QLabel>(this, "lblNotRead");
  lblNotRead_->setWordWrap(true);
  lblNotRead_->hide();

  auto *btnSet = named<QPushButton>(this, "btnSet");
  auto *btnClose = named<QPushButton>(this, "btnClose");
  lblState_ = named<QLabel>(this, "lblExchangeState");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblState_);
  buttons->addStretch();
  buttons->addWidget(btnSet);
  buttons->addWidget(btnClose);

  auto *left = new QVBoxLayout;
  left->addWidget(gpbBT);
  left->addWidget(gpbEthernet);
  left->addWidget(gpbCOM);
  left->addStretch();
  auto *right = new QVBoxLayout;
  right->addWidget(gpbOther);
  right->addWidget(gpbLanguage);
  right->addWidget(lblNotRead_);
  right->addStretch();
  right->addLayout(buttons);
  auto *main = new QHBoxLayout;
  main->addLayout(left, 3);
  main->addLayout(choices, 2);
  main->addLayout(right, 3);
  SetWindowLayout(this, main, {666, 435});

  // activated comes only from a choice by the user, not from a selection made in code. Values read
  // from the printer therefore do not set off these handlers, which would otherwise replace a
  // density or sensor setting just read.
  connect(cmbDHCP, &QComboBox::activated, this, [this](int) { cmbDHCPChange(); });
  connect(combo("cmbJudgePaperMode"), &QComboBox::activated, this, [this](int) { cmbJudgePaperModeChange(); });
  connect(combo("cmbProtocol"), &QComboBox::activated, this, [this](int) { cmbProtocolChange(); });
  connect(btnSet, &QPushButton::clicked, this, &VariableSettingsForm::btnSetClick);
  connect(btnClose, &QPushButton::clicked, this, &VariableSettingsForm::btnCloseClick);
}

QComboBox *VariableSettingsForm::combo(const char *name) const { return findChild<QComboBox *>(name); }
QLineEdit *VariableSettingsForm::edit(const QString &name) const { return findChild<QLineEdit *>(name); }
// Takes the name of the group box and looks up the button group that radioGroup named after it;
// null if this family's window has none.
QButtonGroup *VariableSettingsForm::radios(const char *name) const {
  return findChild<QButtonGroup *>(QString::fromLatin1(name) + "Buttons");
}

// The four parts in reading order, as typed. All four boxes must exist, since each is used
// unchecked.
QStringList VariableSettingsForm::addressBoxes(const char *prefix) const {
  QStringList texts;
  for (int i = 1; i <= 4; ++i) texts << edit(QString::fromLatin1(prefix) + QString::number(i))->text();
  return texts;
}

void VariableSettingsForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A window gets a show event each time it is shown again; a second read would overwrite what the
  // user has typed. The flag is set before FormShow, so a show event that arrives during the read
  // does not start another.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

WindowTextRules VariableSettingsForm::textRules() const {
  // Built once and shared by both families, so nothing in it may depend on family_. The family
  // enters only through the returned form name, for example "FormParaSet_ZQA".
  static const QHash<QString, QString> keys = {
      {"gpbBT", "_BTSet"},
      {"lblBTName", "_BTName"},
      {"lblBTPWD", "_BTPWD"},
      {"lblBTNameLen", "FormParaSet_ZQU_lblBTNameLen"},
      {"lblBTPWDLen", "FormParaSet_Lum_lblBTPWDLen"},
      {"gpbReprintWhenError", "FormParaSet_Lum_gpbReprintWhenError"},
      {"gpbReprintWhenError_0", "_Disable"},
      {"gpbReprintWhenError_1", "_Enable"},
      {"g5", "FormParaSet_ZQU_i9"},
      {"g5_0", "_Disable"},
      {"g5_1", "_Enable"},
      {"gpbCOM", "FormParaSet_Lum_gpbCOMPortSet"},
      {"lblDensity", "FormParaSet_Lum_lblDensity"},
      {"gpbEthernetSetting", "FormParaSet_Lum_gpbEthernetSetting"},
      {"lblDHCP", "FormParaSet_Lum_lblDHCP"},
      {"lblIPAddress", "FormParaSet_Lum_lblIPAddress"},
      {"lblSubnet", "FormParaSet_Lum_lblSubnet"},
      {"lblDefautGateway", "FormParaSet_Lum_lblDefautGateway"},
      {"gpbAutoPosition", "FormParaSet_Lum_gpbAutoPosition"},
      {"gpbAutoPosition_0", "_Off"},
      {"gpbAutoPosition_1", "_On"},
      {"gpbOther", "FormParaSet_Lum_gpbOther"},
      {"gpbLanguage", "FormParaSet_Lum_gpbLanguage"},
      {"lblJudgePaperMode", "FormParaSet_Lum_lblJudgePaperMode"},
      {"lblHeatAdj", "FormParaSet_Kesh_lblHeatAdj"},
      {"lblPrintSpeed", "FormParaSet_Kesh_lblPrintSpeed"},
      {"lblProtocol", "FormParaSet_ZQU_lblProtocol"},
      {"RadioGroup1", "FormParaSet_ZQA_SST"},
      {"RadioGroup1_0", "FormParaSet_ZQA_SST_1"},
      {"RadioGroup1_1", "FormParaSet_ZQA_SST_2"},
      {"lblDataBits", "FormParaSet_ZQU_lblDataBits"},
      {"lblBaudrate", "FormParaSet_ZQU_lblBaudRate"},
      {"lblStopBits", "FormParaSet_ZQU_lblStopBits"},
      {"lblParity", "FormParaSet_ZQU_lblParity"},
      {"lblCodepage", "FormParaSet_ZQU_lblCodepage"},
      {"lblTearOff", "FormParaSet_ZQU_lblTearOff"},
      {"lblPrintMode", "FormParaSet_ZQU_lblPrintMode"},
      {"gpbPrintType", "FormParaSet_Lum_gpbPrintType"},
      {"gpbPrintType_0", "_PrintType1"},
      {"gpbPrintType_1", "_PrintType2"},
      {"btnSet", "_Set"},
      {"btnClose", "_Close"},
      {"Label3", ""},  // the window writes the tear-off range itself
      {"lblExchangeState", ""},  // and says itself when it reads
      {"lblNotRead", ""},        // and what it could not read
  };
  return {QStringLiteral("FormParaSet_%1").arg(familyName(family_)), keys, "_ParaSet"};
}

void VariableSettingsForm::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);

  // Replaces all entries of a list by the texts of the given keys, in the order given.
  auto replaceEntries = [this](const char *box, const QStringList &entryKeys) {
    QStringList texts;
    for (const QString &k : entryKeys) texts << ctx_.LangText(k);
    ComboChoiceBox(combo(box)).setItems(texts);
  };
  replaceEntries("cmbJudgePaperMode", {"_PaperType_Label", "_PaperType_BlackMark", "_PaperType_Receipt"});
  replaceEntries("cmbPrintMode", {"FormParaSet_ZQU_cmbPrintMode_Item1", "FormParaSet_ZQU_cmbPrintMode_Item2",
                                  "FormParaSet_ZQU_cmbPrintMode_Item3"});

  // The protocol list may come from the model-list file, final empty piece included.
  const QString protocols = ctx_.modelLists.text("ZQUParaSetProList");
  // Without this setting the list keeps the entries buildControls took from the rules.
  if (!protocols.isEmpty()) ComboChoiceBox(combo("cmbProtocol")).setItems(protocols.split(','));
}

// The order matters: captions are set first because showNotRead quotes them, lists are filled
// before the replies select entries in them, and the baseline is taken last.
void VariableSettingsForm::FormShow() {
  InitLanguage();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());

  const bool onlyChinese = ctx_.InList("OnlyChinese");
  if (onlyChinese) findChild<QGroupBox *>("gpbLanguage")->hide();
  // Hiding the language group shortens only the ZQA window, from 422 to 375; ZQU stays at 435.
  QSize designed(666, family_ == VariableFamily::ZQA ? (onlyChinese ? 422 - 47 : 422) : 435);
  SetDesignedSize(this, designed);

  if (family_ == VariableFamily::ZQA) {
    // The limit is kept for CheckValue, so the range shown and the range enforced agree: 90 gives
    // "-90~+90".
    tearOffLimit_ = ctx_.InList("IsTealOff90") ? 90 : 120;
    const QString limit = QString::number(tearOffLimit_);
    findChild<QLabel *>("Label3")->setText("-" + limit + "~+" + limit);
  } else {
    combo("cmbProtocol")->setEnabled(!ctx_.InList("ProtocolDisable"));
  }
  ComboChoiceBox speeds(combo("cmbPrintSpeed"));
  FillSpeeds(speeds, ctx_.current.PrinterName, ctx_.modelLists);

  ExchangeOptions options;
  options.lockInputs = true;
  options.busyText = ctx_.LangText("_Reading");
  options.stateLabel = lblState_;
  // The exchange gets a copy of the family and no pointer to the form, so the reading code cannot
  // reach the controls through it.
  const VariableFamily family = family_;
  const Result<VariableFormRead> r = RunExchange<Result<VariableFormRead>>(
      this, ctx_, [family](PrinterLink &link) { return ops::ReadVariableForm(link, family); }, options);
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    rememberShown();  // nothing was read: only what the user then changes may be written
    return;
  }
  // The highest density depends on the protocol the printer just reported, so the list can be
  // filled only after the read. It has to be filled before ParaReadGDS, which can select only
  // among entries that exist.
  ComboChoiceBox density(combo("cmbDensity"));
  FillNumbers(density, ContextAfterRead(family_, ctx_.current.PrinterName, ctx_.modelLists, r->ppl).densityTop);
  ParaReadGDS(r->replies);
  showNotRead(r->notRead());
}

void VariableSettingsForm::ParaReadGDS(const QList<VariableReply> &replies) {
  btMacReply_.clear();
  replies_.clear();
  // The rules set the order, not the replies. This matters for the code page list: the protocol
  // rule fills it, so a rule that selects a code page has to come later. A rule without a reply
  // leaves its control alone, and of several replies for one variable the first counts.
  for (const VariableRule &rule : ReadRules(family_)) {
    for (const VariableReply &reply : replies) {
      if (reply.variable != QLatin1String(rule.variable)) continue;
      // Kept as it came, before a missing value becomes an empty text for the control, so that
      // planning the writes can still tell the two apart.
      replies_.insert(reply.variable, reply.value());
      // The controls of a variable not read show what an empty reply shows; what the printer
      // holds is not written back unless the user changes the control.
      readRule(rule, reply.value().value_or(QString()));
      break;
    }
  }
  // Taken only after the last rule, because the value of an address depends on what the DHCP list
  // shows.
  rememberShown();
}

QString VariableSettingsForm::captionOf(const VariableRule &rule) const {
  static const QHash<QString, QString> addressRows = {
      {"txtIP", "lblIPAddress"}, {"txtSubnet", "lblSubnet"}, {"txtGateway", "lblDefautGateway"}};
  const QString control = QString::fromLatin1(rule.control);
  QString caption;
  // A radio setting has its caption as the group title. Elsewhere the three-letter prefix of the
  // control is swapped for "lbl", so "cmbDensity" leads to "lblDensity". An address names a row of
  // boxes and needs the small table above.
  if (rule.kind == Kind::TwoChoice) {
    if (const auto *group = findChild<QGroupBox *>(control)) caption = group->title();
  } else {
    const QString label = rule.kind == Kind::Address ? addressRows.value(control) : "lbl" + control.mid(3);
    if (const auto *l = findChild<QLabel *>(label)) caption = l->text();
  }
  // Captions may end in an ASCII or a full-width colon, which would look wrong inside the joined
  // list: "Density:" becomes "Density". If nothing is left, the control's name is used.
  caption = caption.trimmed();
  while (caption.endsWith(':') || caption.endsWith(QChar(0xFF1A))) caption.chop(1);
  return caption.isEmpty() ? control : caption;
}

void VariableSettingsForm::showNotRead(const QList<VariableReply> &notRead) {
  QStringList names;
  for (const VariableReply &reply : notRead) {
    for (const VariableRule &rule : ReadRules(family_)) {
      // The BtMac reply has no control in the window, so there is no caption to name.
      if (reply.variable != QLatin1String(rule.variable) || rule.kind == Kind::BtMac) continue;
      QString name = captionOf(rule);
      // A reply that is no value of the setting is shown with what came.
      if (reply.answer.state == VariableAnswer::State::WrongShape) name += " (\"" + reply.answer.value + "\")";
      names << name;
    }
  }
  // Variables with the same caption are named once. Names that carry a different wrong reply stay
  // apart, since the reply is part of the text.
  names.removeDuplicates();
  lblNotRead_->setText(names.isEmpty() ? QString() : ctx_.LangText("FormParaSet_NotRead").arg(names.join(", ")));
  lblNotRead_->setVisible(!names.isEmpty());
}

void VariableSettingsForm::rememberShown() {
  afterRead_.clear();
  // The baseline is what the controls would write, not what the printer sent. If a two-choice
  // setting gets an unknown word, the choice other than matchChoice is shown; comparing with the
  // raw reply would count that as a change by the user, comparing with this does not.
  for (const VariableRule &rule : WriteRules(family_)) afterRead_.insert(rule.variable, writeValue(rule));
}

void VariableSettingsForm::readRule(const VariableRule &rule, const QString &reply) {
  switch (rule.kind) {
    case Kind::BtMac:
      btMacReply_ = reply;
      break;
    case Kind::BtName:
      TypingLimit::show(edit(rule.control), BluetoothNameFromReply(reply));  // whole, however long
      break;
    case Kind::Text:
      TypingLimit::show(edit(rule.control), reply);
      break;
    case Kind::TwoChoice: {
      // Only the exact matchWord selects matchChoice; everything else, an empty reply included,
      // selects the other button. With matchChoice 1, the word gives button 1 and any other reply
      // gives button 0.
      const int choice = reply == QLatin1String(rule.matchWord) ? rule.matchChoice : 1 - rule.matchChoice;
      radios(rule.control)->button(choice)->setChecked(true);
      break;
    }
    case Kind::SelectText: {
      ComboChoiceBox box(combo(rule.control));
      SelectByText(box, reply);
      break;
    }
    case Kind::Protocol: {
      ComboChoiceBox box(combo(rule.control));
      SelectByText(box, reply);
      ComboChoiceBox codepages(combo("cmbCodepage"));
      // Which code pages are offered depends on the protocol just selected, so this list is filled
      // again here.
      if (combo(rule.control)->currentText() == "TSC") FillTsplCodepages(codepages);
      else FillOtherCodepages(codepages);
      break;
    }
    case Kind::SelectCode: {
      ComboChoiceBox box(combo(rule.control));
      SelectByCode(box, reply);
      break;
    }
    case Kind::Word: {
      ComboChoiceBox box(combo(rule.control));
      VariableWord(&box, reply, 0, rule.wordList);
      // Selecting in code does not emit activated, so the address boxes have to be opened or
      // closed by hand.
      if (QLatin1String(rule.control) == QLatin1String("cmbDHCP")) cmbDHCPChange();
      break;
    }
    case Kind::Address:
      // A reply that does not yield four parts leaves the boxes as they are.
      if (const auto boxes = AddressBoxesFromReply(reply)) {
        for (int i = 0; i < 4; ++i)
          edit(QString::fromLatin1(rule.control) + QString::number(i + 1))->setText((*boxes)[i]);
      }
      break;
  }
}

// Gives the value in the printer's form, or nullopt when the control has nothing to send. It
// serves for the baseline and for the current state alike, so comparing two results tells whether
// the user changed something.
std::optional<QString> VariableSettingsForm::writeValue(const VariableRule &rule) const {
  switch (rule.kind) {
    case Kind::BtMac:
      return std::nullopt;
    case Kind::BtName:
    case Kind::Text:
      return edit(rule.control)->text();
    case Kind::TwoChoice: {
      const int choice = radios(rule.control)->checkedId();
      if (choice < 0) return std::nullopt;  // no choice made: the printer keeps its value
      return QString::fromLatin1(choice == 0 ? rule.firstWord : rule.secondWord);
    }
    case Kind::SelectText:
    case Kind::Protocol:
    case Kind::SelectCode:
    case Kind::Word: {
      const QComboBox *box = combo(rule.control);
      if (box->currentIndex() < 0) return std::nullopt;  // nothing selected: nothing to send
      if (rule.kind == Kind::SelectCode) return CodeOfEntry(box->currentText());
      // The word is picked by position, so the entries shown may be translated, but their order
      // must match that of the rule's word list.
      if (rule.kind == Kind::Word) return VariableWordList(rule.wordList).value(box->currentIndex());
      return box->currentText();
    }
    case Kind::Address:
      // Addresses have a value only while the DHCP choice allows writing them. If the printer was
      // read with DHCP on, their baseline is nullopt; when the user picks "OFF" they gain a value
      // and count as changed, even if no box was edited.
      if (!AddressesWrittenWithDhcp(dhcpShown())) return std::nullopt;
      return AddressValue(addressBoxes(rule.control));
  }
  return std::nullopt;
}

QList<VariableWrite> VariableSettingsForm::PlannedWrites() const {
  QHash<QString, VariableState> states;
  // Each state holds the printer's reply, the baseline and the current value, in that order;
  // PlanVariableWrites derives the writes from these.
  for (const VariableRule &rule : WriteRules(family_))
    states.insert(rule.variable, {replies_.value(rule.variable), afterRead_.value(rule.variable), writeValue(rule)});
  return PlanVariableWrites(family_, states);
}

bool VariableSettingsForm::touched(const VariableRule &rule) const {
  // Both sides are optional, so going from no value to a value counts as a change, as does the
  // reverse.
  return writeValue(rule) != afterRead_.value(rule.variable);
}

QString VariableSettingsForm::problemOf(const VariableRule &rule, const QString &value) const {
  const auto refusal = RefuseText(value, rule.maxLength);
  if (!refusal) return {};
  QString text = ctx_.LangText(refusal->key());
  // arg() replaces the lowest-numbered placeholder left in the text, so the arguments must come in
  // the order %1, %2.
  for (const QString &arg : refusal->args(value, rule.maxLength)) text = text.arg(arg);
  return text;
}

bool VariableSettingsForm::valuesAccepted() const {
  // What the user changed is checked; what goes back as read is the printer's own.
  for (const VariableRule &rule : WriteRules(family_)) {
    const std::optional<QString> value = writeValue(rule);
    // A control without a value sends nothing, so there is nothing to check. The first problem
    // ends the loop, so the user sees one message at a time.
    if (!value || !touched(rule)) continue;
    const QString problem = problemOf(rule, *value);
    if (!problem.isEmpty()) {
      ctx_.ShowError(problem);
      return false;
    }
  }
  return true;
}

Status VariableSettingsForm::ReplacePrintSetting() {
  // Checked here as well, so that no caller can send values that were not accepted.
  if (!valuesAccepted()) return Failure::of(Failure::Cause::Invalid, "_Err_LineShape");
  // The writes are worked out from the controls before the exchange starts, and the lambda carries
  // its own copy of them.
  const QList<VariableWrite> writes = PlannedWrites();
  return RunExchange<Status>(this, ctx_, [writes](PrinterLink &link) { return ops::WriteVariableForm(link, writes); });
}

void VariableSettingsForm::btnSetClick() {
  // A value that would break its line, or that the box or the code page cannot hold, is refused
  // before the port is touched; the window stays open so that it can be corrected.
  if (!valuesAccepted()) return;
  // The check above comes first because valuesAccepted already shows its own message; without it,
  // a refused value would be reported a second time here as a failed write.
  const Status r = ReplacePrintSetting();
  if (r.ok()) {
    accept();
    return;
  }
  // Not set: said so, and the window stays open with what the user typed.
  if (!r.cancelled()) ctx_.ShowError(ctx_.FailureText(r.failure()) + "\n" + ctx_.LangText("_Err_ParaSet"));
}

void VariableSettingsForm::btnCloseClick() { close(); }

// The DHCP setting as the box shows it, in the printer's words ("on"/"off"; empty with none chosen).
QString VariableSettingsForm::dhcpShown() const {
  // writeValue calls this for address rules and is called back here for the DHCP rule. That ends
  // only because the DHCP rule is not itself an address rule.
  for (const VariableRule &rule : WriteRules(family_))
    if (QLatin1String(rule.variable) == QLatin1String(kDhcpVariable)) return writeValue(rule).value_or(QString());
  return {};
}

void VariableSettingsForm::cmbDHCPChange() {
  // The boxes are open unless DHCP is on (also while nothing is chosen); they are written only
  // with DHCP off.
  const bool manual = combo("cmbDHCP")->currentIndex() != 0;
  for (const char *prefix : {"txtIP", "txtSubnet", "txtGateway"})
    for (int i = 1; i <= 4; ++i) edit(QString::fromLatin1(prefix) + QString::number(i))->setEnabled(manual);
}

void VariableSettingsForm::cmbJudgePaperModeChange() {
  // Labels are found through the paper (transmissive), marks and plain paper by reflection.
  const int choice = combo("cmbJudgePaperMode")->currentIndex() == 0 ? 1 : 0;
  radios("RadioGroup1")->button(choice)->setChecked(true);
}

// The first protocol gets a density list up to 15 with "8" selected, the others one up to 30 with
// "15". The density chosen before is not carried over, so picking a protocol can also make the
// density count as changed.
void VariableSettingsForm::cmbProtocolChange() {
  ComboChoiceBox density(combo("cmbDensity"));
  const bool first = combo("cmbProtocol")->currentIndex() == 0;
  FillNumbers(density, first ? 15 : 30);
  SelectByText(density, first ? "8" : "15");
}

bool VariableSettingsForm::CheckImportNumber(QChar key) const {
  return PassesNumberKey(key, family_ == VariableFamily::ZQA);
}

void VariableSettingsForm::CheckValue(QLineEdit *left) {
  QLineEdit *box = family_ == VariableFamily::ZQA ? edit("txtTearOff") : left;
  if (!box) return;
  const NumberCheck check =
      family_ == VariableFamily::ZQA ? CheckTearOff(box->text(), tearOffLimit_) : CheckAddressPart(box->text());
  // Text that is no number is reported and left in the box for the user to correct.
  if (!check.valid) {
    ctx_.messages().plain(QStringLiteral("'%1' is not a valid integer value").arg(box->text()));
    return;
  }
  // Written back only when the check changed the text, so a good value is not set again.
  if (check.text != box->text()) box->setText(check.text);
}

bool VariableSettingsForm::eventFilter(QObject *watched, QEvent *event) {
  auto *box = qobject_cast<QLineEdit *>(watched);
  if (box && textBoxes_.contains(box) && event->type() == QEvent::FocusOut) {
    // A Bluetooth box the user changed is checked when it is left.
    for (const VariableRule &rule : WriteRules(family_)) {
      // The rule is found through the name of its control. Leaving the box only reports the
      // problem and keeps the text; it is valuesAccepted that stops a Set.
      if (box->objectName() != QLatin1String(rule.control) || !touched(rule)) continue;
      const QString problem = problemOf(rule, box->text());
      if (!problem.isEmpty()) ctx_.ShowError(problem);
    }
  }
  if (box && numberBoxes_.contains(box)) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      // Tab and Escape carry a control character as their text. Without this exception the number
      // filter would swallow them, and the user could neither leave the box nor close the window
      // from the keyboard.
      const bool navigation =
          key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape;
      // Keys without text, such as the arrows, pass. Returning true drops the key before the box
      // sees it.
      if (!navigation && !key->text().isEmpty() && !CheckImportNumber(key->text().at(0))) return true;
    } else if (event->type() == QEvent::FocusOut) {
      CheckValue(box);
    }
  }
  return QDialog::eventFilter(watched, event);
}
