/*
 * Builds a modal settings dialog from a FormSpec table, reads the printer's parameter block into
 * it and writes the edited block back. The constructor creates the controls; the first show fills
 * lists, applies locks, reads block_ and decodes it into the controls. Set encodes the controls
 * into a copy, adopts it as block_ and sends it. readOk_ bars writing without a successful read,
 * and locked_ names the widgets whose bytes must go back as read. Controls are found by object
 * name, so the names in the table tie all steps together.
 */
#include "paraset/forms/block_form.h"

#include "app/app_context.h"
#include "app/services.h"
#include "ops/param_forms.h"
#include "paraset/form_dispatch.h"
#include "paraset/forms/combo_choice_box.h"
#include "ui/exchange_runner.h"
#include "paraset/option_lists.h"
#include "ui/widget_helpers.h"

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

namespace blockform {

// The pointers refer to this spec's own controls and dangle once its sections change.
QList<const ControlSpec *> FormSpec::controls() const {
  QList<const ControlSpec *> all;
  for (const SectionSpec &s : sections)
    for (const ControlSpec &c : s.controls) all << &c;
  return all;
}

const ControlSpec *FormSpec::find(const QString &name) const {
  for (const ControlSpec *c : controls())
    if (c->name == name) return c;
  return nullptr;
}

// Arranges the controls by the given field names, leaving out those without a field, so decode and
// encode may rely on one. A field named twice in the order still yields its controls once.
QList<const ControlSpec *> FormSpec::ordered(const QStringList &fieldOrder) const {
  QList<const ControlSpec *> out;
  const QList<const ControlSpec *> all = controls();
  for (const QString &field : fieldOrder) {
    QList<const ControlSpec *> same;
    for (const ControlSpec *c : all)
      if (c->field && QString::fromLatin1(c->field->name) == field && !out.contains(c)) same << c;
    // Several controls can share a field, such as the four boxes of an address; they follow in
    // octet order, and equal ones keep their table order.
    std::stable_sort(same.begin(), same.end(), [](auto *a, auto *b) { return a->octet < b->octet; });
    out += same;
  }
  // A control the order forgets is still decoded and written, never silently dropped.
  for (const ControlSpec *c : all)
    if (c->field && !out.contains(c)) out << c;
  return out;
}

// Keys without text, such as the arrows, pass, as do digits, backspace (8), Enter (13) and Delete
// (127); a minus or a point does not. Text that arrives without key presses never comes here, so
// the value checks are still needed.
bool PassesNumberKeyFilter(int key, const QString &text) {
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || text.isEmpty()) return true;
  const char16_t c = text.at(0).unicode();
  return c == 8 || c == 13 || (c >= '0' && c <= '9') || c == 127;
}

}  // namespace blockform

using namespace blockform;

namespace {
// "gpbAutoPosition_Item0", "gpbAutoPosition_Item1"
QString radioName(const QString &group, int i) { return group + QLatin1Char('_') + "Item" + QString::number(i); }

// Decides between a line edit and a drop-down list in buildControl; the buttons of a Radio section
// are made in build instead.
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
// Voltage is left out because CheckValue accepts whole numbers only.
bool isNumericBox(Rule r) { return r == Rule::Length || r == Rule::Number || r == Rule::Octet; }
}  // namespace

BlockForm::BlockForm(AppContext &ctx, const FormSpec &table, QWidget *parent)
    : QDialog(parent), ctx_(ctx), spec_(table) {
  setObjectName(table.className);
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Closing only hides the form and its owner keeps it; shown_ stays set, so showing it again does
  // not read the printer again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  build();
}

void BlockForm::build() {
  auto *columns = new QHBoxLayout;
  QList<QVBoxLayout *> cols;
  // Creates the columns up to the one asked for: a first request for column 2 also makes 0 and 1,
  // which keeps the indexes valid.
  auto column = [&](int i) {
    while (cols.size() <= i) {
      cols << new QVBoxLayout;
      columns->addLayout(cols.last());
    }
    return cols[i];
  };
  auto *rows = new QVBoxLayout;

  for (const SectionSpec &s : spec_.sections) {
    // Uses just the section's first control and names the buttons after the section. decode and
    // encode look them up by the control's name, so the table must give both the same name.
    if (s.kind == SectionSpec::Radio) {
      const ControlSpec &c = s.controls.front();
      auto *group = named<QGroupBox>(this, s.name);
      auto *line = new QHBoxLayout(group);
      for (int i = 0; i < 2; ++i) {
        auto *rb = named<QRadioButton>(group, radioName(s.name, i));
        rb->setText(c.items.value(i));
        line->addWidget(rb);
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
      // The first control opens a row even when marked sameRow, as there is no line to join yet. A
      // control that joins a row does not get its label, only its after text and hint.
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
  // Not every form has this list, hence the test.
  if (auto *dhcp = child<QComboBox>("cmbDHCP"))
    connect(dhcp, &QComboBox::currentIndexChanged, this, [this](int) { cmbDHCPChange(); });
}

QWidget *BlockForm::buildControl(const ControlSpec &c, QWidget *parent) {
  if (isBox(c.rule)) {
    auto *box = named<QLineEdit>(parent, c.name);
    // A maxLength of 0 sets neither a limit nor a width. Otherwise the box is one digit wider than
    // its limit: 3 characters get the width of four zeros plus 12 pixels.
    if (c.maxLength > 0) {
      box->setMaxLength(c.maxLength);
      box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(c.maxLength + 1, '0')) + 12);
    }
    if (c.keyFilter) box->installEventFilter(this);
    // A negative upper means no limit, and such a box is not checked on leaving; encode still
    // checks it before a write.
    if (isNumericBox(c.rule) && c.upper >= 0)
      connect(box, &QLineEdit::editingFinished, this, [this, box] { CheckValue(box); });
    return box;
  }
  auto *list = named<QComboBox>(parent, c.name);
  list->addItems(c.items);
  // A list without items starts with nothing selected; FormShow fills the speed and code page
  // lists later.
  list->setCurrentIndex(c.items.isEmpty() ? -1 : 0);
  return list;
}

// The position in the result equals the switch value: 0 is Item0, 1 is Item1.
QList<QRadioButton *> BlockForm::radios(const QString &group) const {
  return {child<QRadioButton>(radioName(group, 0)), child<QRadioButton>(radioName(group, 1))};
}

// Maps object names to language keys where the table gives its own. Radio captions are covered
// here, while the entries of drop-down lists are set by InitLanguage.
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

void BlockForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The form reads the printer once, when it is first shown (not when restored).
  if (shown_ || event->spontaneous()) return;
  // Set before FormShow runs, so that another show event during the read cannot start a second
  // one.
  shown_ = true;
  FormShow();
}

// The order matters: lists must be filled before SplitSetting, which selects entries by position
// or text, and the locks must stand before the form can be written.
void BlockForm::FormShow() {
  if (!spec_.fontAfterLists) ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  InitLanguage();
  for (const ControlSpec *c : spec_.controls()) {
    if (c->fill == Fill::None) continue;
    ComboChoiceBox box(child<QComboBox>(c->name));
    if (c->fill == Fill::Speeds) FillSpeeds(box, ctx_.current.PrinterName, ctx_.modelLists);
    else FillCodepages(box);
  }
  if (spec_.fontAfterLists) ApplyFormFont(this, ctx_.language.font(), ctx_.messages());

  if (ctx_.InList("OnlyChinese")) {
    if (spec_.onlyChinese == OnlyChinese::HideLanguage) {
      if (auto *group = child<QGroupBox>("gpbLanguage")) {
        group->hide();  // the layout closes the gap and the form shrinks
        // Locking the group covers the controls inside it, as isLocked looks at the parents too.
        Lock(group, true);
      }
    } else if (spec_.onlyChinese == OnlyChinese::DisableCodepage) {
      if (auto *label = child<QLabel>("lblCodepage")) label->setEnabled(false);
      if (auto *list = child<QComboBox>("cmbCodepage")) Lock(list, true);
    }
  }
  ModelSteps();
  SettleLayout(this);  // the form takes the size of what it shows now, before anything is read

  // After a failed read the zeros remain, and SplitSetting shows them.
  block_.fill(0);
  // A class without an entry in the table is read without the probe.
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
  // Runs after a failed read as well, so the controls still get a defined state; the disabled Set
  // button keeps those values from the printer.
  SplitSetting();
}

void BlockForm::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  for (const ControlSpec *c : spec_.controls()) {
    if (c->itemKeys.isEmpty()) continue;
    // Radio controls have item keys but no drop-down list and are skipped here; their texts came
    // with the rules above.
    if (auto *list = child<QComboBox>(c->name))
      for (int i = 0; i < c->itemKeys.size() && i < list->count(); ++i)
        if (!c->itemKeys[i].isEmpty()) list->setItemText(i, ctx_.LangText(c->itemKeys[i]));
  }
}

// Kept apart from the enabled state, which changes for other reasons too, such as the DHCP choice;
// only the set tells encode to leave a field alone.
void BlockForm::Lock(QWidget *w, bool locked) {
  w->setEnabled(!locked);
  if (locked) locked_.insert(w);
  else locked_.remove(w);
}

// Climbs from the control to the form, so a lock on any enclosing group counts. A control that
// does not exist counts as unlocked.
bool BlockForm::isLocked(const ControlSpec &c) const {
  for (QWidget *w = child<QWidget>(c.name); w && w != this; w = w->parentWidget())
    if (locked_.contains(w)) return true;
  return false;
}

void BlockForm::SplitSetting() {
  for (const ControlSpec *c : spec_.ordered(spec_.decodeOrder)) {
    decode(*c);
    // Called directly because the list sends no change signal when decoding selects the entry it
    // already showed, and the address boxes would keep their old state.
    if (c->name == "cmbDHCP") cmbDHCPChange();
  }
}

void BlockForm::decode(const ControlSpec &c) {
  const FieldDesc &f = *c.field;
  switch (c.rule) {
    case Rule::List: {
      ComboChoiceBox box(child<QComboBox>(c.name));
      // The first entry stands for min: with min 1, a value of 3 selects position 2. A value
      // outside the list shows the first entry.
      const int pos = f.value(block_) - f.min;
      box.setCurrentIndex(pos >= 0 && pos < box.count() ? pos : 0);
      break;
    }
    case Rule::Codepage: {
      ComboChoiceBox box(child<QComboBox>(c.name));
      // Matched by name, not position, since the list's order is unrelated to the code page
      // numbers.
      SelectByText(box, CodepageName(QString::number(f.value(block_))));
      break;
    }
    case Rule::Heat: {
      ComboChoiceBox box(child<QComboBox>(c.name));
      // The entry is found by its signed number as text, for instance "-10", and encode reads that
      // text back.
      SelectByText(box, QString::number(f.value(block_)));
      break;
    }
    case Rule::Switch:
      radios(c.name)[f.value(block_) != 0 ? 1 : 0]->setChecked(true);
      break;
    case Rule::Length:
    case Rule::Number:
      // Lengths appear in millimetres, as value() has already divided the dots: 400 shows as 50.
      child<QLineEdit>(c.name)->setText(QString::number(f.value(block_)));
      break;
    case Rule::Octet:
      child<QLineEdit>(c.name)->setText(QString::number(f.octet(block_, c.octet)));
      break;
    case Rule::Text:
    case Rule::TrimmedText:
      child<QLineEdit>(c.name)->setText(f.text(block_));
      break;
    case Rule::Voltage:
      child<QLineEdit>(c.name)->setText(QString::number(f.volts(block_), 'f', 1));
      break;
  }
}

// False means only that the text is not a whole number, which has then been reported. Numbers out
// of range are corrected in the box without a message: with an upper limit of 255, 300 becomes
// 255, and -5 becomes 0. Digits too many for an int count as not a number.
bool BlockForm::CheckValue(QLineEdit *box) {
  const ControlSpec *c = spec_.find(box->objectName());
  const QString text = box->text().trimmed();
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) {
    ctx_.ShowError(text.isEmpty() ? ctx_.LangText("_Err_ImportNull")
                                  : ctx_.LangText("FormParaSet_MSGNotNumber").arg(box->text()));
    return false;
  }
  if (c && c->upper >= 0 && v > c->upper) box->setText(QString::number(c->upper));
  else if (v < 0) box->setText("0");
  return true;
}

// Writes one control into b, not into block_. On false the user has been told and, for a box, the
// focus is back in it.
bool BlockForm::encode(const ControlSpec &c, ParamBytes &b) {
  const FieldDesc &f = *c.field;
  switch (c.rule) {
    case Rule::List: {
      // A list with nothing selected reports -1 and is taken as its first entry.
      const int pos = std::max(child<QComboBox>(c.name)->currentIndex(), 0);
      f.setValue(b, pos + f.min);
      return true;
    }
    case Rule::Codepage:
      f.setValue(b, CodepageNumber(child<QComboBox>(c.name)->currentText()).toInt());
      return true;
    case Rule::Heat:
      f.setValue(b, child<QComboBox>(c.name)->currentText().toInt());
      return true;
    case Rule::Switch:
      f.setValue(b, radios(c.name)[1]->isChecked() ? 1 : 0);
      return true;
    case Rule::Length:
    case Rule::Number:
    case Rule::Octet: {
      auto *box = child<QLineEdit>(c.name);
      // The same check as on leaving the box, so a value the form cannot hold never wraps.
      if (!CheckValue(box)) {
        box->setFocus();
        return false;
      }
      // Read again from the box, because CheckValue may just have replaced the text with the
      // limit.
      const int v = box->text().trimmed().toInt();
      if (c.rule == Rule::Octet) f.setOctet(b, c.octet, v);
      else f.setValue(b, v);
      return true;
    }
    case Rule::Text:
    case Rule::TrimmedText: {
      auto *box = child<QLineEdit>(c.name);
      const QString text = c.rule == Rule::TrimmedText ? box->text().trimmed() : box->text();
      for (QChar ch : text)
        if (ch.unicode() > 0xFF) {  // one byte per character: it would reach the printer as another one
          ctx_.ShowError(ctx_.LangText("FormParaSet_MSGBadCharacter").arg(QString(ch)));
          box->setFocus();
          return false;
        }
      f.setText(b, text);
      return true;
    }
    case Rule::Voltage: {
      auto *box = child<QLineEdit>(c.name);
      bool ok = false;
      const double v = box->text().trimmed().toDouble(&ok);
      if (!ok) {
        ctx_.ShowError(box->text().trimmed().isEmpty() ? ctx_.LangText("_Err_ImportNull")
                                                       : ctx_.LangText("FormParaSet_MSGNotNumber").arg(box->text()));
      } else if (!f.setVolts(b, v)) {
        ctx_.ShowError(ctx_.LangText("FormParaSet_MSGVoltageRange"));
        ok = false;
      }
      if (!ok) box->setFocus();
      return ok;
    }
  }
  return false;
}

// Encodes into a copy, so when a later control is refused block_ keeps none of the earlier ones.
// Bytes that belong to no control are carried over as they were read.
bool BlockForm::ReplacePrintSetting() {
  ParamBytes next = block_;
  for (const ControlSpec *c : spec_.ordered(spec_.encodeOrder)) {
    if (isLocked(*c)) continue;  // locked for this model: its bytes go back as read
    if (!encode(*c, next)) return false;
  }
  block_ = next;
  return true;
}

// By the time of the write block_ holds the edits, even if the write then fails. Another Set
// encodes the controls over it again, while locked fields still carry the bytes that were read.
void BlockForm::btnSetClick() {
  if (!readOk_) return;  // no block was read: nothing may be written
  if (!ReplacePrintSetting()) return;  // reported; the form stays open with the edits
  // The exchange works on its own copy, independent of the form's block_.
  const ParamBlock block = block_;
  const Status r = RunExchange<Status>(this, ctx_, [block](PrinterLink &link) { return WriteParamBlock(link, block); });
  if (r.ok()) {
    ctx_.ShowInfo(ctx_.LangText("_ParaSet_OK"));
    accept();
    return;
  }
  // A cancel needs no message; the form stays open with the edits.
  if (r.cancelled()) return;
  // A port that did not open has said so in its own words; every failure ends in the form's
  // "not set", and the form stays open with the edits.
  if (r.failure().shape == Failure::Shape::CodeColonText) ctx_.ShowFailure(r.failure());
  ctx_.ShowError(ctx_.LangText("_Err_ParaSet"));
}

void BlockForm::btnCloseClick() { reject(); }

// The spec says which entry opens the address boxes: with addressBoxesOnFirst, entry 0 enables
// them and the others disable them; without it, the reverse. Disabling is not a lock, so encode
// still writes the values of these boxes.
void BlockForm::cmbDHCPChange() {
  auto *dhcp = child<QComboBox>("cmbDHCP");
  if (!dhcp) return;
  const bool first = dhcp->currentIndex() == 0;
  const bool enable = spec_.addressBoxesOnFirst ? first : !first;
  for (const ControlSpec *c : spec_.controls())
    if (c->rule == Rule::Octet)
      if (auto *box = child<QLineEdit>(c->name)) box->setEnabled(enable);
}

// Only boxes with keyFilter set are watched. Returning true swallows the key, so the box never
// sees it.
bool BlockForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (!PassesNumberKeyFilter(key->key(), key->text())) return true;
  }
  return QDialog::eventFilter(watched, event);
}
