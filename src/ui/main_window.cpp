/*
 * Builds the main window, fills its printer list from the stored entries and starts printer
 * functions for the selected one. The first show starts the application context, applies the
 * language texts and loads the list. From then on SelectionStep is the link between list and
 * printer: it copies the selected row into ctx_.current and creates the session's printer object,
 * which the button handlers then work with. selectedIndex_ remembers the last row taken, so that
 * handlers can bring a lost selection back before they act. Dialogs that replace the printer
 * object are followed by a step that creates it again.
 */
#include "ui/main_window.h"

#include "app/app_context.h"
#include "app/services.h"
#include "protocol/printer_functions.h"
#include "ui/printer_manage.h"
#include "ui/window_texts.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {
// The printer list acts on mouse clicks, including clicks on empty space below the rows;
// the view's own handling of the click comes first.
class PrinterListView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // May stay unset; the release handler tests it first, because calling an empty std::function
  // throws.
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // The base class must run first so that onClick finds the selection as this click left it.
    QTreeWidget::mouseReleaseEvent(event);
    if (onClick) onClick();
  }
};

// The object name is set here for every button; the minimum size is a default that the constructor
// lowers for the buttons outside the function group.
QPushButton *makeButton(QWidget *parent, const char *name) {
  auto *b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumSize(200, 40);
  return b;
}

// Built once, on the first call, and shared afterwards. The Button1 entry pairs that object name
// with a text key that does not follow from the name.
const WindowTextRules &mainRules() {
  static const WindowTextRules rules{"FormMain_Label", {{"Button1", "FormMain_Label_btnDLF"}}, {}};
  return rules;
}
}  // namespace

// Only builds widgets, layouts and connections; whatever needs the started context waits for
// FirstShow. A negative systemLanguageId means that the caller has none, and the id is then
// derived from the system locale's name. The widgets are owned through their Qt parents, so
// nothing is deleted by hand.
T_frmMain_Label::T_frmMain_Label(AppContext &ctx, const QStringList &arguments, int systemLanguageId,
                                 QWidget *parent)
    : QWidget(parent),
      ctx_(ctx),
      arguments_(arguments),
      systemLanguageId_(systemLanguageId < 0 ? WindowsLanguageId(QLocale::system().name()) : systemLanguageId) {
  setObjectName("FormMain_Label");
  // Designed captions; the language texts replace them when the window is shown.
  lblPrinterList_ = new QLabel(QStringLiteral("打印机列表："), this);
  lblPrinterList_->setObjectName("lblPrinterList");
  auto *view = new PrinterListView(this);
  // Runs on each mouse release in the list. Selecting a row from code does not come through here,
  // so such code has to call SelectionStep itself.
  view->onClick = [this] { SelectionStep(); };
  lvPrinterList_ = view;
  lvPrinterList_->setObjectName("lvPrinterList");
  lvPrinterList_->setColumnCount(3);
  lvPrinterList_->setHeaderHidden(true);
  lvPrinterList_->setRootIsDecorated(false);
  lvPrinterList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPrinterList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPrinterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvPrinterList_->setColumnWidth(0, 120);
  lvPrinterList_->setColumnWidth(1, 80);
  lvPrinterList_->setColumnWidth(2, 140);
  lvPrinterList_->setTextElideMode(Qt::ElideNone);
  lvPrinterList_->setStyleSheet(
      "QTreeWidget { background: white; color: black; }"
      "QTreeWidget::item:selected { background: navy; color: white; }");

  btnAddPrinter_ = makeButton(this, "btnAddPrinter");
  btnModifyPrinter_ = makeButton(this, "btnModifyPrinter");
  btnDeletePrinter_ = makeButton(this, "btnDeletePrinter");
  btnConnectTest_ = makeButton(this, "btnConnectTest");
  btnAddPrinter_->setText(QStringLiteral("添加打印机"));
  btnModifyPrinter_->setText(QStringLiteral("修改打印机"));
  btnDeletePrinter_->setText(QStringLiteral("删除打印机"));
  btnConnectTest_->setText(QStringLiteral("连接测试"));

  gpbFunction_ = new QGroupBox(QStringLiteral("功能"), this);
  gpbFunction_->setObjectName("gpbFunction");
  functionGrid_ = new QGridLayout(gpbFunction_);
  functionGrid_->setHorizontalSpacing(24);
  functionGrid_->setVerticalSpacing(20);
  btnPrinterInformation_ = makeButton(gpbFunction_, "btnPrinterInformation");
  btnPrintText_ = makeButton(gpbFunction_, "btnPrintText");
  btnPrintConfigInfo_ = makeButton(gpbFunction_, "btnPrintConfigInfo");
  btnStartLearn_ = makeButton(gpbFunction_, "btnStartLearn");
  btnParameterSetting_ = makeButton(gpbFunction_, "btnParameterSetting");
  btnModelTest_ = makeButton(gpbFunction_, "btnModelTest");
  btnFactorySetting_ = makeButton(gpbFunction_, "btnFactorySetting");
  Button1_ = makeButton(gpbFunction_, "Button1");
  btnPrinterInformation_->setText(QStringLiteral("打印机信息"));
  btnPrintText_->setText(QStringLiteral("打印测试文本"));
  btnPrintConfigInfo_->setText(QStringLiteral("配置信息打印"));
  btnStartLearn_->setText(QStringLiteral("标签自动学习"));
  btnParameterSetting_->setText(QStringLiteral("参数设置"));
  btnModelTest_->setText(QStringLiteral("打印模块测试"));
  btnFactorySetting_->setText(QStringLiteral("还原出厂设置"));
  Button1_->setText(QStringLiteral("字库下载"));

  btnQuit_ = makeButton(this, "btnQuit");
  btnQuit_->setText(QStringLiteral("退出"));
  btnDFU_ = makeButton(this, "btnDFU");
  btnCommandTest_ = makeButton(this, "btnCommandTest");
  btnLabelSensorPrintImage_ = makeButton(this, "btnLabelSensorPrintImage");
  // The three buttons are laid out and connected like the others but start hidden.
  for (QPushButton *hidden : {btnDFU_, btnCommandTest_, btnLabelSensorPrintImage_}) hidden->setVisible(false);

  auto *top = new QHBoxLayout;
  auto *listColumn = new QVBoxLayout;
  listColumn->addWidget(lblPrinterList_);
  listColumn->addWidget(lvPrinterList_);
  lvPrinterList_->setMinimumSize(345, 170);
  auto *manageColumn = new QVBoxLayout;
  // Leaves the height of the list's label free, so that the first button starts about level with
  // the list and not with its label.
  manageColumn->addSpacing(lblPrinterList_->sizeHint().height());
  for (QPushButton *b : {btnAddPrinter_, btnModifyPrinter_, btnDeletePrinter_, btnConnectTest_}) {
    b->setMinimumSize(110, 32);
    manageColumn->addWidget(b);
  }
  manageColumn->addStretch();
  top->addLayout(listColumn, 1);
  top->addLayout(manageColumn);

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(btnDFU_);
  bottom->addWidget(btnCommandTest_);
  bottom->addWidget(btnLabelSensorPrintImage_);
  bottom->addStretch();
  btnQuit_->setMinimumSize(110, 32);
  bottom->addWidget(btnQuit_);

  auto *main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(gpbFunction_);
  main->addLayout(bottom);
  main->setSizeConstraint(QLayout::SetFixedSize);  // fixed border; the size follows the grid rows

  // One dialog serves both adding and modifying; PrepareAdd or PrepareModify sets it up before
  // each exec.
  manage_ = new T_frmPrinterManage(ctx_, this);

  connect(btnAddPrinter_, &QPushButton::clicked, this, &T_frmMain_Label::btnAddPrinterClick);
  connect(btnModifyPrinter_, &QPushButton::clicked, this, &T_frmMain_Label::btnModifyPrinterClick);
  connect(btnDeletePrinter_, &QPushButton::clicked, this, &T_frmMain_Label::btnDeletePrinterClick);
  connect(btnConnectTest_, &QPushButton::clicked, this, &T_frmMain_Label::btnConnectTestClick);
  connect(btnQuit_, &QPushButton::clicked, this, &QWidget::close);
  // The common path of the four direct functions: bring the selection back, open, ask if needed,
  // run. A failed Open ends it before any question is put. Only FactoryReset asks; for the others
  // the left side of the || is already true. A declined question still reaches Run, with confirmed
  // false. msgRestore_ is read at the click, after FirstShow has filled it.
  auto runFunction = [this](PrinterFunction f) {
    ReselectIfNone();
    PrinterFunctions functions(ctx_);
    if (!functions.Open().ok) return;
    const bool confirmed = f != PrinterFunction::FactoryReset || ctx_.Confirm(msgRestore_);
    functions.Run(f, confirmed);
  };
  // The [=] copies runFunction into the connection; a reference would dangle once the constructor
  // returns.
  connect(btnPrintConfigInfo_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::ConfigPrint); });
  connect(btnStartLearn_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::StartLearn); });
  connect(btnModelTest_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::ModelTest); });
  connect(btnFactorySetting_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::FactoryReset); });
  connect(btnPrinterInformation_, &QPushButton::clicked, this, &T_frmMain_Label::btnPrinterInformationClick);
  connect(btnPrintText_, &QPushButton::clicked, this, &T_frmMain_Label::btnPrintTextClick);
  connect(btnDFU_, &QPushButton::clicked, this, &T_frmMain_Label::btnDFUClick);
  connect(btnCommandTest_, &QPushButton::clicked, this, &T_frmMain_Label::btnCommandTestClick);
  connect(btnParameterSetting_, &QPushButton::clicked, this, &T_frmMain_Label::btnParameterSettingClick);
  connect(btnLabelSensorPrintImage_, &QPushButton::clicked, this, [this] {
    ReselectIfNone();
    PrinterFunctions(ctx_).LabelSensorGraph();
  });
  // Button1_ has not been hidden yet, so this first arrangement places all eight buttons;
  // SelectionStep arranges them again for the selected printer.
  ArrangeFunctionButtons();
}

T_frmMain_Label::~T_frmMain_Label() = default;

int T_frmMain_Label::entryCount() const { return lvPrinterList_->topLevelItemCount(); }

void T_frmMain_Label::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Show events come again whenever the window is shown after being hidden. The flag is set before
  // the call, so a show event that arrives while FirstShow is still running cannot start it a
  // second time.
  if (!shownOnce_) {
    shownOnce_ = true;
    FirstShow();
  }
}

// Start has to come first, since the icon folder, the language texts and the printer list used
// below are all taken from ctx_. The two messages are fetched once here and kept for the later
// confirmation questions.
void T_frmMain_Label::FirstShow() {
  ctx_.Start(arguments_, systemLanguageId_);
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  ApplyWindowTexts(this, mainRules(), ctx_.language);
  setWindowTitle(ctx_.LangText("FormMain_Label_Caption") + "  " + ctx_.language.version());
  msgDeletePrinter_ = ctx_.LangText("FormMain_Label_MSGDeletePrinter");
  msgRestore_ = ctx_.LangText("FormMain_Label_MSGRestore");
  LoadPrinterList();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
}

void T_frmMain_Label::LoadPrinterList() {
  lvPrinterList_->clear();
  QString error;
  // value(0) gives an empty name when there are no company printer names, where an index access
  // would be out of range. An error is shown but does not stop the load: whatever entries came
  // back still fill the list.
  const auto entries = ctx_.printerList().load(ctx_.CompanyPrinterNames.value(0), &error);
  if (!error.isEmpty()) ctx_.ShowError(ctx_.LangText("_Err_SavePrinterList") + ":\n" + error);
  for (const PrinterEntry &e : entries) {
    // The tree owns the item from its construction on. Column 0 (name) and column 2 (port string)
    // are what SelectionStep reads back, so their order must not change.
    auto *item = new QTreeWidgetItem(lvPrinterList_, QStringList{e.name, e.portKind, e.portString});
    Q_UNUSED(item);
  }
  // Always ends on row 0, with selectedIndex_ and the printer object following it. A caller that
  // wants another row selects it afterwards and runs SelectionStep again. On an empty list
  // SelectRow does nothing.
  SelectRow(0);
  SelectionStep();
  UpdateEnabledState();
}

// Changes only the view; ctx_.current, selectedIndex_ and the printer object stay as they are
// until SelectionStep runs. An index out of range is ignored, so callers may pass entryCount() - 1
// for an empty list.
void T_frmMain_Label::SelectRow(int index) {
  if (index < 0 || index >= entryCount()) return;
  QTreeWidgetItem *item = lvPrinterList_->topLevelItem(index);
  lvPrinterList_->setCurrentItem(item);
  item->setSelected(true);
}

// Needs no SelectionStep after it: the row it brings back is the one that ctx_.current was last
// filled from.
void T_frmMain_Label::ReselectIfNone() {
  if (lvPrinterList_->selectedItems().isEmpty()) SelectRow(selectedIndex_);
}

void T_frmMain_Label::SelectionStep() {
  const auto selected = lvPrinterList_->selectedItems();
  // With nothing selected the last row is marked again and the step ends there, leaving the
  // current printer and its object untouched.
  if (selected.isEmpty()) {
    SelectRow(selectedIndex_);
    return;
  }
  QTreeWidgetItem *item = selected.first();
  selectedIndex_ = lvPrinterList_->indexOfTopLevelItem(item);
  CurrentPrinter &cur = ctx_.current;
  cur.PrinterName = item->text(0);
  cur.SdkModel = ctx_.SdkModelFor(cur.PrinterName);
  cur.PortString = item->text(2);
  btnStartLearn_->setEnabled(!ctx_.InList("NIsbtnStartLearn"));
  Button1_->setVisible(ctx_.InList("IsbtnDLF") || ctx_.InList("x1"));
  // Must follow the setVisible call above, because the arrangement depends on whether Button1_ is
  // hidden.
  ArrangeFunctionButtons();
  const int r = ctx_.session.PrinterCreate(cur.SdkModel);
  if (r != 0) ctx_.ShowCodeError("_Err_CreatePrinter", r);
}

void T_frmMain_Label::ArrangeFunctionButtons() {
  QPushButton *const order[] = {btnPrinterInformation_, btnPrintText_,     btnPrintConfigInfo_, btnStartLearn_,
                          btnParameterSetting_,   btnModelTest_,     btnFactorySetting_,  Button1_};
  // All buttons leave the grid before any is placed, so that no button keeps a cell from an
  // earlier arrangement.
  for (QPushButton *b : order) functionGrid_->removeWidget(b);
  int slot = 0;
  for (QPushButton *b : order) {
    // isHidden is also false for a button whose window has not been shown yet, where isVisible
    // could not tell the two cases apart. Only Button1_ gives up its place when hidden.
    if (b->isHidden() && b == Button1_) continue;
    // Two buttons to a row: slot 5 goes to row 2, column 1.
    functionGrid_->addWidget(b, slot / 2, slot % 2);
    ++slot;
  }
  // Half the number of placed buttons, rounded up: 7 give 3 + 1 = 4 rows and 8 give 4 + 0 = 4.
  gridRows_ = slot / 2 + (slot % 2);
}

void T_frmMain_Label::UpdateEnabledState() {
  const bool any = entryCount() > 0;
  // The last remaining entry cannot be deleted, so this needs two or more; btnDeletePrinterClick
  // checks the same limit.
  btnDeletePrinter_->setEnabled(entryCount() > 1);
  btnModifyPrinter_->setEnabled(any);
  btnConnectTest_->setEnabled(any);
  btnAddPrinter_->setEnabled(!ctx_.CompanyPrinterNames.isEmpty());
  gpbFunction_->setEnabled(any);
}

void T_frmMain_Label::btnAddPrinterClick() {
  ReselectIfNone();
  manage_->PrepareAdd();
  if (manage_->exec() == QDialog::Accepted && manage_->isOk()) {
    lvPrinterList_->clear();
    // Reads the stored list again instead of adding a row, so the dialog must have saved the entry
    // by now. The new entry is taken to be the last one, and the step below moves from row 0 to
    // it.
    LoadPrinterList();
    SelectRow(entryCount() - 1);
    SelectionStep();
  } else {
    RestorePrinterObject();
  }
  UpdateEnabledState();
}

void T_frmMain_Label::btnModifyPrinterClick() {
  ReselectIfNone();
  // Null when the list is empty. The item is deleted by the clear() below and must not be used
  // after it.
  QTreeWidgetItem *item = lvPrinterList_->topLevelItem(selectedIndex_);
  if (!item) return;
  manage_->PrepareModify(selectedIndex_, PrinterEntry{item->text(0), item->text(1), item->text(2)});
  if (manage_->exec() == QDialog::Accepted && manage_->isOk()) {
    // LoadPrinterList sets selectedIndex_ back to 0, so the modified row has to be remembered
    // before the reload.
    const int keep = selectedIndex_;
    lvPrinterList_->clear();
    LoadPrinterList();
    SelectRow(keep);
    SelectionStep();
  } else {
    RestorePrinterObject();
  }
  UpdateEnabledState();
}

// A connection test in the dialog replaces the session's printer object with one for the
// printer chosen there; the selected printer gets its own object back.
void T_frmMain_Label::RestorePrinterObject() {
  // Only the branches without a reload call this; after an accepted dialog SelectionStep has
  // already created the object.
  if (!manage_->replacedPrinterObject() || entryCount() == 0) return;
  const int r = ctx_.session.PrinterCreate(ctx_.current.SdkModel);
  if (r != 0) ctx_.ShowCodeError("_Err_CreatePrinter", r);
}

void T_frmMain_Label::btnDeletePrinterClick() {
  ReselectIfNone();
  if (entryCount() <= 1) return;
  if (!ctx_.Confirm(msgDeletePrinter_)) return;
  // The rest is collected and saved first, and the row leaves the screen only once that has
  // succeeded.
  const int removed = selectedIndex_;
  QList<PrinterEntry> rest;
  for (int i = 0; i < entryCount(); ++i) {
    if (i == removed) continue;
    QTreeWidgetItem *it = lvPrinterList_->topLevelItem(i);
    rest << PrinterEntry{it->text(0), it->text(1), it->text(2)};
  }
  QString error;
  if (!ctx_.printerList().save(rest, &error)) {
    // The list on disk is unchanged; keep the entry on screen too.
    ctx_.ShowError(ctx_.LangText("_Err_SavePrinterList") + ":\n" + error);
    return;
  }
  // takeTopLevelItem hands the item over to the caller, hence the delete.
  delete lvPrinterList_->takeTopLevelItem(removed);
  // Selects the row that moved into the gap, or the new last one: removing row 2 of 3 gives min(2,
  // 1) = 1, removing row 0 gives 0.
  SelectRow(std::min(removed, entryCount() - 1));
  SelectionStep();
  UpdateEnabledState();
}

void T_frmMain_Label::btnPrinterInformationClick() {
  ReselectIfNone();
  // The temporary ends with this statement, so it no longer exists while the window below is open.
  // ProtocolKind is looked at only after a successful Open; SelectionStep does not set it.
  if (!PrinterFunctions(ctx_).Open().ok) return;
  if (ctx_.current.ProtocolKind == 0) {
    ctx_.ShowError(ctx_.LangText("_Err_ProtocolFunction"));
    return;
  }
  OpenPrinterInformation();
}

void T_frmMain_Label::btnPrintTextClick() {
  ReselectIfNone();
  if (!PrinterFunctions(ctx_).Open().ok) return;
  OpenTestText();
  // The test-text window may have replaced the printer object.
  ctx_.session.PrinterCreate(ctx_.current.SdkModel);
}

void T_frmMain_Label::btnDFUClick() {
  ReselectIfNone();
  // The printer's membership in this list decides between the update-file window and the direct
  // firmware update.
  if (ctx_.InList("IsbtnGDL")) {
    OpenUpdateFileDownload();
    return;
  }
  PrinterFunctions(ctx_).StartFirmwareUpdate();
}

// Windows that later parts of the program provide.
void T_frmMain_Label::OpenUpdateFileDownload() {}

void T_frmMain_Label::btnConnectTestClick() {
  ReselectIfNone();
  // Tries the port string that SelectionStep stored for the selected printer. The close at the end
  // runs after a failed open too.
  const int r = ctx_.session.PortOpen(ctx_.current.PortString);
  if (r != 0)
    ctx_.ShowCodeError("_Err_OpenPort", r);
  else
    ctx_.ShowInfo(ctx_.LangText("_ConnectOK"));
  ctx_.session.PortClose();
}
