#include "windows/forms/block_form.h"

#include "ops/app_context.h"
#include "base/services.h"
#include "ops/param_forms.h"
#include "settings/form_dispatch.h"
#include "windows/common/combo_choice_box.h"
#include "windows/common/typing_limit.h"
#include "windows/common/exchange_runner.h"
#include "settings/option_lists.h"
#include "windows/common/widget_helpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace blockform;

namespace {
// Boxes for at most this many characters take their room from their typing limit alone.
constexpr int kShortBoxLength = 5;

// "gpbAutoPosition_Item0", "gpbAutoPosition_Item1"
QString radioName(const QString &group, int i) { return group + QLatin1Char('_') + "Item" + QString::number(i); }

bool isBox(Rule r) {
  switch (r) {
    case Rule::Length:
    case Rule::Number:
    case Rule::Octet:
    case Rule::Text:
    case Rule::TrimmedText:
    case Rule::Voltage:
      return true;
    default:
      return false;
  }
}
bool isNumericBox(Rule r) { return r == Rule::Length || r == Rule::Number || r == Rule::Octet; }

// The row layout that holds `w`, searched through the form's nested layouts.
QBoxLayout *rowOf(QLayout *layout, QWidget *w) {
  if (!layout) return nullptr;
  if (layout->indexOf(w) >= 0) return qobject_cast<QBoxLayout *>(layout);
  for (int i = 0; i < layout->count(); ++i)
    if (QBoxLayout *found = rowOf(layout->itemAt(i)->layout(), w)) return found;
  return nullptr;
}

}  // namespace

BlockForm::BlockForm(AppContext &ctx, const FormSpec &table, QWidget *parent)
    : QDialog(parent), ctx_(ctx), spec_(table) {
  setObjectName(table.className);
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_DeleteOnClose, false);
  build();
}

void BlockForm::build() {
  auto *columns = new QHBoxLayout;
  QList<QVBoxLayout *> cols;
  auto column = [&](int i) {
    while (cols.size() <= i) {
      cols << new QVBoxLayout;
      columns->addLayout(cols.last());
    }
    return cols[i];
  };
  auto *rows = new QVBoxLayout;

  for (const SectionSpec &s : spec_.sections) {
    if (s.kind == SectionSpec::Radio) {
      const ControlSpec &c = s.controls.front();
      auto *group = named<QGroupBox>(this, s.name);
      auto *line = new QHBoxLayout(group);
      for (int i = 0; i < 2; ++i) {
        auto *rb = named<QRadioButton>(group, radioName(s.name, i));
        rb->setText(c.items.value(i));
        line->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, [this, name = s.name] { chosen_.insert(name); });
      }
      radios(s.name).front()->setChecked(true);
      column(s.column)->addWidget(group);
      continue;
    }
    if (s.kind == SectionSpec::Row) {
      for (const ControlSpec &c : s.controls) {
        auto *line = new QHBoxLayout;
        line->setSpacing(3);  // the box sits just right of its caption, the note just right of the box
        if (!c.label.isEmpty()) line->addWidget(named<QLabel>(this, c.label));
        line->addWidget(buildControl(c, this));
        if (!c.after.isEmpty()) line->addWidget(named<QLabel>(this, c.after));
        if (!c.hint.isEmpty()) line->addWidget(new QLabel(c.hint, this));
        line->addStretch();
        rows->addLayout(line);
      }
      continue;
    }
    auto *group = named<QGroupBox>(this, s.name);
    auto *grid = new QGridLayout(group);
    QHBoxLayout *line = nullptr;
    int r = -1;
    for (const ControlSpec &c : s.controls) {
      if (!c.sameRow || !line) {
        ++r;
        line = new QHBoxLayout;
        line->setSpacing(3);
        grid->addLayout(line, r, 1);
        if (!c.label.isEmpty()) grid->addWidget(named<QLabel>(group, c.label), r, 0);
      }
      line->addWidget(buildControl(c, group));
      if (!c.after.isEmpty()) line->addWidget(named<QLabel>(group, c.after));
      if (!c.hint.isEmpty()) line->addWidget(new QLabel(c.hint, group));
    }
    column(s.column)->addWidget(group);
  }
  for (QVBoxLayout *c : cols) c->addStretch();

  btnSet_ = named<QPushButton>(this, "btnSet");
  btnClose_ = named<QPushButton>(this, "btnClose");
  // Enter in a box must not write the printer.
  for (QPushButton *b : {btnSet_, btnClose_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  lblState_ = named<QLabel>(this, "lblExchangeState");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblState_);
  buttons->addStretch();
  buttons->addWidget(btnSet_);
  buttons->addWidget(btnClose_);

  auto *main = new QVBoxLayout;
  main->addLayout(columns);
  main->addLayout(rows);
  main->addLayout(buttons);
  SetWindowLayout(this, main);  // a hidden group leaves no gap: the form shrinks to what it shows

  connect(btnSet_, &QPushButton::clicked, this, &BlockForm::btnSetClick);
  connect(btnClose_, &QPushButton::clicked, this, &BlockForm::btnCloseClick);
  if (auto *dhcp = child<QComboBox>("cmbDHCP"))
    connect(dhcp, &QComboBox::currentIndexChanged, this, [this](int) { cmbDHCPChange(); });
}

QWidget *BlockForm::buildControl(const ControlSpec &c, QWidget *parent) {
  if (isBox(c.rule)) {
    auto *box = named<QLineEdit>(parent, c.name);
    if (c.maxLength > 0) {
      // The limit holds for typing only: a wider stored value is shown and written back whole.
      box->setValidator(new TypingLimit(box, c.maxLength));
      box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(c.maxLength + 1, '0')) + 12);
      // A short value's box asks for no more than that room: the four boxes of an address
      // at an edit box's usual width made the form wider than a small screen.
      if (c.maxLength <= kShortBoxLength) box->setMaximumWidth(box->minimumWidth());
    }
    if (c.keyFilter) box->installEventFilter(this);
    const bool textRule = c.rule == Rule::Text || c.rule == Rule::TrimmedText;
    if ((isNumericBox(c.rule) && c.upper >= 0) || textRule)
      connect(box, &QLineEdit::editingFinished, this, [this, box] { CheckValue(box); });
    return box;
  }
  auto *list = named<QComboBox>(parent, c.name);
  list->addItems(c.items);
  list->setCurrentIndex(c.items.isEmpty() ? -1 : 0);
  // Picking an entry is a change even when it is the entry shown (a stored value no entry
  // stands for shows the first one).
  connect(list, &QComboBox::activated, this, [this, name = c.name](int) { chosen_.insert(name); });
  return list;
}

QList<QRadioButton *> BlockForm::radios(const QString &group) const {
  return {child<QRadioButton>(radioName(group, 0)), child<QRadioButton>(radioName(group, 1))};
}

WindowTextRules BlockForm::textRules() const {
  WindowTextRules rules{spec_.windowKey(),
                        {{"btnSet", "_Set"}, {"btnClose", "_Close"}, {"lblExchangeState", ""}},  // the state is the form's own
                        spec_.titleKey};
  for (const SectionSpec &s : spec_.sections) {
    if (!s.key.isEmpty()) rules.exceptions.insert(s.name, s.key);
    for (const ControlSpec &c : s.controls) {
      if (!c.labelKey.isEmpty()) rules.exceptions.insert(c.label, c.labelKey);
      if (!c.afterKey.isEmpty()) rules.exceptions.insert(c.after, c.afterKey);
      if (s.kind == SectionSpec::Radio)
        for (int i = 0; i < 2; ++i) rules.exceptions.insert(radioName(s.name, i), c.itemKeys.value(i));
    }
  }
  return rules;
}

QStringList BlockForm::languageKeys() {
  QStringList keys = WindowTextKeys(this, textRules());
  for (const ControlSpec *c : spec_.controls())
    for (const QString &k : c->itemKeys)
      if (!k.isEmpty()) keys << k;
  return keys;
}

void BlockForm::WidenStopCaptionInEnglish() {
  // The English caption needs the wider label; the box and its note follow 5 pixels apart.
  auto *caption = child<QLabel>("lblStopPrint1");
  if (!caption) return;
  caption->setFixedWidth(ctx_.language.id() == "1033" ? 108 : 65);
  caption->setWordWrap(true);
  if (QBoxLayout *row = rowOf(layout(), caption)) row->setSpacing(5);
}

void BlockForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The form reads the printer once, when it is first shown (not when restored).
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  FormShow();
}

void BlockForm::FormShow() {
  if (!spec_.fontAfterLists) ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  InitLanguage();
  const QString &model = ctx_.current.PrinterName;
  for (const ControlSpec *c : spec_.controls()) {
    if (isBox(c->rule)) continue;
    entries_.insert(c->name, Entries(*c, model, ctx_.modelLists));
    if (c->fill == Fill::None) continue;
    ComboChoiceBox box(child<QComboBox>(c->name));
    box.setItems(entries_.value(c->name));
    box.setCurrentIndex(0);
  }
  if (spec_.fontAfterLists) ApplyFormFont(this, ctx_.language.font(), ctx_.messages());

  // What this model may not change: shown (or hidden with its group), and written back as read.
  locked_ = LockedControls(spec_, model, ctx_.modelLists);
  if (ctx_.InList("OnlyChinese")) {
    if (spec_.onlyChinese == OnlyChinese::HideLanguage) {
      if (auto *group = child<QGroupBox>("gpbLanguage")) group->hide();  // the layout closes the gap
    } else if (spec_.onlyChinese == OnlyChinese::DisableCodepage) {
      if (auto *label = child<QLabel>("lblCodepage")) label->setEnabled(false);
    }
  }
  for (const QString &name : locked_)
    if (auto *w = child<QWidget>(name)) w->setEnabled(false);
  if (spec_.wideStopCaptionInEnglish) WidenStopCaptionInEnglish();
  SettleLayout(this);  // the form takes the size of what it shows now, before anything is read

  block_.fill(0);
  bool probe = false;
  for (const ParameterFormInfo &info : ParameterForms())
    if (spec_.className == QLatin1String(info.className)) probe = info.probesCommandSet;
  ExchangeOptions options;
  options.lockInputs = true;
  options.busyText = ctx_.LangText("_Reading");
  options.stateLabel = lblState_;
  const Result<FormBlock> r = RunExchange<Result<FormBlock>>(
      this, ctx_, [probe](PrinterLink &link) { return ops::ReadFormBlock(link, probe); }, options);
  readOk_ = r.ok();
  if (readOk_) {
    block_ = r->block;
    // What the printer was found to speak belongs to it from now on (the main window keeps it).
    ctx_.current.ProtocolKind = r->commandSet;
  }
  // Without a block from the printer there is nothing to write back: the zero block would
  // wipe every setting the form does not show.
  btnSet_->setEnabled(readOk_);
  if (!r.ok()) ctx_.ShowFailure(r.failure());
  SplitSetting();
}

void BlockForm::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  for (const ControlSpec *c : spec_.controls()) {
    if (c->itemKeys.isEmpty()) continue;
    if (auto *list = child<QComboBox>(c->name))
      for (int i = 0; i < c->itemKeys.size() && i < list->count(); ++i)
        if (!c->itemKeys[i].isEmpty()) list->setItemText(i, ctx_.LangText(c->itemKeys[i]));
  }
}

void BlockForm::SplitSetting() {
  chosen_.clear();
  for (const ControlSpec *c : spec_.ordered(spec_.decodeOrder)) {
    decode(*c);
    if (c->name == "cmbDHCP") cmbDHCPChange();
  }
}

int BlockForm::position(const ControlSpec &c) const {
  if (c.rule == Rule::Switch) return radios(c.name)[1]->isChecked() ? 1 : 0;
  return child<QComboBox>(c.name)->currentIndex();
}

bool BlockForm::touched(const ControlSpec &c) const {
  if (isBox(c.rule)) return child<QLineEdit>(c.name)->text() != shownText_.value(c.name);
  return chosen_.contains(c.name) || position(c) != shownPosition_.value(c.name, -1);
}

void BlockForm::decode(const ControlSpec &c) {
  if (isBox(c.rule)) {
    const QString text = DecodeText(c, block_);
    TypingLimit::show(child<QLineEdit>(c.name), text);
    shownText_.insert(c.name, text);
    return;
  }
  // A stored value that no entry stands for shows the first entry; untouched, it goes back as read.
  const int pos = std::max(DecodePosition(c, entries_.value(c.name, c.items), block_), 0);
  if (c.rule == Rule::Switch) radios(c.name)[pos]->setChecked(true);
  else ComboChoiceBox(child<QComboBox>(c.name)).setCurrentIndex(pos);
  shownPosition_.insert(c.name, position(c));
}

QString BlockForm::problemText(const BoxProblem &p, const QString &text) const {
  switch (p.kind) {
    case BoxProblem::Empty: return ctx_.LangText("_Err_ImportNull");
    case BoxProblem::NotNumber: return ctx_.LangText("FormParaSet_MSGNotNumber").arg(text);
    case BoxProblem::OutOfRange: return {};  // brought into range
    case BoxProblem::TooLong: return ctx_.LangText("FormParaSet_MSGTooLong").arg(text).arg(p.limit);
    case BoxProblem::Blank: return ctx_.LangText("FormParaSet_MSGBlank").arg(text);
    case BoxProblem::BadCharacter: return ctx_.LangText("FormParaSet_MSGBadCharacter").arg(p.character);
    case BoxProblem::Voltage: return ctx_.LangText("FormParaSet_MSGVoltageRange");
  }
  return {};
}

// A form destroyed while shown hides itself in QDialog's destructor, after this class's members
// are gone; the focused box then loses focus and its check must not run any more.
BlockForm::~BlockForm() {
  for (QLineEdit *box : findChildren<QLineEdit *>()) disconnect(box, nullptr, this, nullptr);
}

bool BlockForm::CheckValue(QLineEdit *box) {
  const ControlSpec *c = spec_.find(box->objectName());
  if (!c || !touched(*c)) return true;  // what the printer holds is left as shown
  const auto problem = CheckBoxText(*c, box->text());
  if (!problem) return true;
  if (problem->kind == BoxProblem::OutOfRange) {
    box->setText(box->text().trimmed().toInt() < 0 ? QStringLiteral("0") : QString::number(problem->limit));
    return true;
  }
  ctx_.ShowError(problemText(*problem, box->text()));
  return false;
}

bool BlockForm::encode(const ControlSpec &c, ParamBytes &b) {
  if (!isBox(c.rule)) {
    EncodePosition(c, entries_.value(c.name, c.items), b, position(c));
    return true;
  }
  auto *box = child<QLineEdit>(c.name);
  // The same check as on leaving the box (the voltage box has it only here), so a value the
  // form cannot hold is never stored.
  bool ok = true;
  if (c.rule != Rule::Voltage) {
    ok = CheckValue(box);
  } else if (const auto problem = CheckBoxText(c, box->text())) {
    ctx_.ShowError(problemText(*problem, box->text()));
    ok = false;
  }
  if (!ok) {
    box->setFocus();
    return false;
  }
  EncodeText(c, b, box->text());
  return true;
}

bool BlockForm::ReplacePrintSetting() {
  ParamBytes next = block_;
  for (const ControlSpec *c : spec_.ordered(spec_.encodeOrder)) {
    // Locked for this model, or left as the read showed it: its bytes go back as read.
    if (IsLocked(spec_, *c, locked_) || !touched(*c)) continue;
    if (!encode(*c, next)) return false;
  }
  block_ = next;
  return true;
}

void BlockForm::btnSetClick() {
  if (!readOk_) return;  // no block was read: nothing may be written
  if (!ReplacePrintSetting()) return;  // reported; the form stays open with the edits
  const ParamBlock block = block_;
  const Status r = RunExchange<Status>(this, ctx_, [block](PrinterLink &link) { return WriteParamBlock(link, block); });
  if (r.ok()) {
    ctx_.ShowInfo(ctx_.LangText("_ParaSet_OK"));
    accept();
    return;
  }
  if (r.cancelled()) return;
  // A port that did not open has said so in its own words; every failure ends in the form's
  // "not set", and the form stays open with the edits.
  if (r.failure().shape == Failure::Shape::CodeColonText) ctx_.ShowFailure(r.failure());
  ctx_.ShowError(ctx_.LangText("_Err_ParaSet"));
}

void BlockForm::btnCloseClick() { reject(); }

void BlockForm::cmbDHCPChange() {
  auto *dhcp = child<QComboBox>("cmbDHCP");
  if (!dhcp) return;
  const bool first = dhcp->currentIndex() == 0;
  const bool enable = spec_.addressBoxesOnFirst ? first : !first;
  for (const ControlSpec *c : spec_.controls())
    if (c->rule == Rule::Octet)
      if (auto *box = child<QLineEdit>(c->name)) box->setEnabled(enable);
}

bool BlockForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (!PassesNumberKeyFilter(key->key(), key->text())) return true;
  }
  return QDialog::eventFilter(watched, event);
}
