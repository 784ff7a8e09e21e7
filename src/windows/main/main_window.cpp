/*
 * The window keeps the printer list in a tree view and runs printer functions on the selected
 * entry. Building it only makes widgets and connections; the first show starts the application
 * context, sets the texts and loads the list. Selecting a row copies it into ctx_.current,
 * rearranges the function buttons and has a printer object made, and the button handlers then work
 * on that object. They first restore a lost selection, then run an operation and show its failure.
 * selectedIndex_, steppedItem_ and commandSets_ tie the rows to that session state and must follow
 * changes to the list.
 */
#include "windows/main/main_window.h"

#include "base/program_settings.h"
#include "base/services.h"
#include "labeltool_version.h"
#include "link/port_enumerator.h"
#include "link/port_string.h"
#include "link/same_printer.h"
#include "ops/app_context.h"
#include "ops/printer_functions.h"
#include "ops/printer_queries.h"
#include "windows/common/qt_services.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"
#include "windows/main/device_texts.h"
#include "windows/main/printer_manage.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {
// The printer-list entry a row stands for, as the list holds it.
PrinterEntry EntryOf(const QTreeWidgetItem *item) {
  // Column 3 is left out because it holds the state text made by UpdatePrinterStates, not a part
  // of the entry. The fields are read with OutsideText because LoadPrinterList wrote them with
  // SetOutsideText.
  return {OutsideText(item, 0), OutsideText(item, 1), OutsideText(item, 2)};
}

// A click on empty space below the rows clears the view's selection; the list reselects its
// entry after the view's own handling of the click.
class PrinterListView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QTreeWidget::mouseReleaseEvent(event);
    // Calling an empty std::function throws, so a view without a handler keeps just the base
    // behaviour.
    if (onClick) onClick();
  }
};

// The object name is more than a label: ArrangeFunctionButtons finds a function button by
// comparing it with FunctionButtonState::name, so renaming one here alone drops it from the grid.
QPushButton *makeButton(QWidget *parent, const char *name) {
  auto *b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumSize(200, 40);
  return b;
}

// The rules are built at the first call and live until the program ends, so handing out a
// reference is fine. Button1 and Button2 are paired with text keys that do not follow from their
// object names.
const WindowTextRules &mainRules() {
  static const WindowTextRules rules{
      "FormMain_Label", {{"Button1", "FormMain_Label_btnDLF"}, {"Button2", "FormMain_Label_btnDLFile"}}, {}};
  return rules;
}
}  // namespace

const WindowTextRules &MainWindow::textRules() { return mainRules(); }

// A negative systemLanguageId means that the language is taken from the system locale. Nothing
// here loads the printer list or calls ctx_.Start; both wait for FirstShow, so the captions set
// here are provisional.
MainWindow::MainWindow(AppContext &ctx, const QStringList &arguments, int systemLanguageId,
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
  view->onClick = [this] { ReselectIfNone(); };
  lvPrinterList_ = view;
  lvPrinterList_->setObjectName("lvPrinterList");
  // Columns 0 to 2 hold name, port kind and port string; column 3 holds the attached and
  // listed-twice state.
  lvPrinterList_->setColumnCount(4);
  lvPrinterList_->setHeaderHidden(true);
  lvPrinterList_->setRootIsDecorated(false);
  lvPrinterList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPrinterList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPrinterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvPrinterList_->setColumnWidth(0, 120);
  lvPrinterList_->setColumnWidth(1, 80);
  lvPrinterList_->setColumnWidth(2, 140);
  lvPrinterList_->setColumnWidth(3, 100);
  lvPrinterList_->setTextElideMode(Qt::ElideNone);
  // The selected row in white on navy, every other row in black on white (a palette, not a
  // style sheet: style sheets cost start-up time).
  QPalette rows = lvPrinterList_->palette();
  // Setting the inactive group as well keeps the selected row white on navy while another window
  // has the focus.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    rows.setColor(group, QPalette::Base, Qt::white);
    rows.setColor(group, QPalette::Text, Qt::black);
    rows.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
    rows.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  lvPrinterList_->setPalette(rows);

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
  Button2_ = makeButton(gpbFunction_, "Button2");
  Button2_->setVisible(false);
  btnTemplateManager_ = makeButton(gpbFunction_, "btnTemplateManager");
  btnTemplateManager_->setVisible(false);
  btnPrinterInformation_->setText(QStringLiteral("打印机信息"));
  btnPrintText_->setText(QStringLiteral("打印测试文本"));
  btnPrintConfigInfo_->setText(QStringLiteral("配置信息打印"));
  btnStartLearn_->setText(QStringLiteral("标签自动学习"));
  btnParameterSetting_->setText(QStringLiteral("参数设置"));
  btnModelTest_->setText(QStringLiteral("打印模块测试"));
  btnFactorySetting_->setText(QStringLiteral("还原出厂设置"));
  Button1_->setText(QStringLiteral("字库下载"));
  Button2_->setText(QStringLiteral("文件管理"));
  btnTemplateManager_->setText(QStringLiteral("模板管理"));

  btnQuit_ = makeButton(this, "btnQuit");
  btnQuit_->setText(QStringLiteral("退出"));
  btnDFU_ = makeButton(this, "btnDFU");
  btnCommandTest_ = makeButton(this, "btnCommandTest");
  btnLabelSensorPrintImage_ = makeButton(this, "btnLabelSensorPrintImage");
  for (QPushButton *hidden : {btnDFU_, btnCommandTest_, btnLabelSensorPrintImage_}) hidden->setVisible(false);

  auto *top = new QHBoxLayout;
  auto *listColumn = new QVBoxLayout;
  listColumn->addWidget(lblPrinterList_);
  listColumn->addWidget(lvPrinterList_);
  lvPrinterList_->setMinimumSize(445, 170);
  auto *manageColumn = new QVBoxLayout;
  // An empty space as high as the list's caption makes the first button start about level with the
  // list instead of with the caption.
  manageColumn->addSpacing(lblPrinterList_->sizeHint().height());
  for (QPushButton *b : {btnAddPrinter_, btnModifyPrinter_, btnDeletePrinter_, btnConnectTest_}) {
    // This replaces the 200 by 40 minimum that makeButton gave, which suits the function grid but
    // not this narrow column.
    b->setMinimumSize(110, 32);
    manageColumn->addWidget(b);
  }
  manageColumn->addStretch();
  top->addLayout(listColumn, 1);
  top->addLayout(manageColumn);

  bottomRow_ = new QHBoxLayout;
  bottomRow_->addWidget(btnDFU_);
  bottomRow_->addWidget(btnCommandTest_);
  bottomRow_->addWidget(btnLabelSensorPrintImage_);
  bottomRow_->addStretch();
  btnQuit_->setMinimumSize(110, 32);
  bottomRow_->addWidget(btnQuit_);

  auto *main = new QVBoxLayout;
  main->addLayout(top);
  main->addWidget(gpbFunction_);
  main->addLayout(bottomRow_);
  SetWindowLayout(this, main, {498, 549});  // fixed border; the size follows the grid rows and the texts

  // A mouse click and the arrow keys both move the current entry: both select it.
  connect(lvPrinterList_, &QTreeWidget::currentItemChanged, this, [this] { StepIfChanged(); });
  connect(btnAddPrinter_, &QPushButton::clicked, this, &MainWindow::btnAddPrinterClick);
  connect(btnModifyPrinter_, &QPushButton::clicked, this, &MainWindow::btnModifyPrinterClick);
  connect(btnDeletePrinter_, &QPushButton::clicked, this, &MainWindow::btnDeletePrinterClick);
  connect(btnConnectTest_, &QPushButton::clicked, this, &MainWindow::btnConnectTestClick);
  connect(btnQuit_, &QPushButton::clicked, this, &QWidget::close);
  // USB and serial printers come and go; the state column follows them.
  connect(ctx_.services.ports, &PortEnumerator::devicesChanged, this, &MainWindow::UpdatePrinterStates);
  // Four function buttons share this path. Factory reset branches off because its question has to
  // come between opening the port and sending the command, while RunPrinterFunction does both in
  // one run.
  auto runFunction = [this](PrinterFunction f) {
    ReselectIfNone();
    if (f == PrinterFunction::FactoryReset) {
      FactoryReset();
      return;
    }
    const ops::OpeningOutcome r =
        run<ops::OpeningOutcome>([f](PrinterLink &l) { return ops::RunPrinterFunction(l, f); });
    // A command set is kept whenever the outcome holds one, even if the status is a failure: what
    // was learned about the printer stays valid for the buttons and the next action.
    if (r.commandSet) SetCommandSet(*r.commandSet);
    if (!r.status.ok()) ctx_.ShowFailure(r.status.failure());
  };
  // These lambdas capture runFunction by value because it is a local of the constructor; a
  // reference to it would dangle by the time a button is clicked.
  connect(btnPrintConfigInfo_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::ConfigPrint); });
  connect(btnStartLearn_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::StartLearn); });
  connect(btnModelTest_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::ModelTest); });
  connect(btnFactorySetting_, &QPushButton::clicked, this, [=] { runFunction(PrinterFunction::FactoryReset); });
  connect(btnPrinterInformation_, &QPushButton::clicked, this, &MainWindow::btnPrinterInformationClick);
  connect(btnPrintText_, &QPushButton::clicked, this, &MainWindow::btnPrintTextClick);
  connect(btnDFU_, &QPushButton::clicked, this, &MainWindow::btnDFUClick);
  connect(btnCommandTest_, &QPushButton::clicked, this, &MainWindow::btnCommandTestClick);
  connect(btnParameterSetting_, &QPushButton::clicked, this, &MainWindow::btnParameterSettingClick);
  connect(Button1_, &QPushButton::clicked, this, &MainWindow::Button1Click);
  connect(Button2_, &QPushButton::clicked, this, &MainWindow::Button2Click);
  connect(btnTemplateManager_, &QPushButton::clicked, this, &MainWindow::OpenTemplateManager);
  connect(btnLabelSensorPrintImage_, &QPushButton::clicked, this, [this] {
    ReselectIfNone();
    const Status r = run<Status>(ops::LabelSensorGraph);
    if (!r.ok()) ctx_.ShowFailure(r.failure());
  });
  // The order matters: SetUpServiceMode decides layout_, which ArrangeFunctionButtons reads. The
  // arrangement also needs the buttons and both layouts to exist, so it comes last; selecting the
  // first entry arranges them again for that printer.
  SetUpServiceMode();
  ArrangeFunctionButtons();
}

MainWindow::~MainWindow() = default;

// One dialog for the program's life, made when it is first needed (it adds nothing to start-up).
PrinterDialog &MainWindow::printerManage() {
  // The main window is the parent, so Qt deletes the dialog with it. Until the first add or modify
  // manage_ stays null, which RestorePrinterObject has to check.
  if (!manage_) manage_ = new PrinterDialog(ctx_, this);
  return *manage_;
}

int MainWindow::entryCount() const { return lvPrinterList_->topLevelItemCount(); }

// The start-up work runs before the base call, so the window appears with its texts, list and
// final size already in place. Later hiding and showing skips it and leaves the position alone.
void MainWindow::setVisible(bool visible) {
  if (visible && !shownOnce_) {
    // Set before FirstShow, so that a nested show during the start-up work cannot begin it a
    // second time.
    shownOnce_ = true;
    FirstShow();
    SettleLayout(this);
    // The layout must be settled first, since rect() has to have the final size. For a 498 by 549
    // window on an available area of 1920 by 1040 at the origin, the centres are (959, 519) and
    // (248, 274), so it moves to (711, 245).
    if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
  }
  QWidget::setVisible(visible);
}

// ctx_.Start comes first because the lines after it read the language, folders and texts from the
// context. LoadPrinterList also selects an entry, so a printer object is requested, and a failure
// may be shown, before the window is visible.
void MainWindow::FirstShow() {
  ctx_.Start(arguments_, systemLanguageId_);
  qtTexts_ = InstallQtTranslation(ctx_.language.id());
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  ApplyWindowTexts(this, mainRules(), ctx_.language);
  // The version is joined to the preceding literal at compile time, so LABELTOOL_VERSION must be a
  // string literal.
  setWindowTitle(ctx_.LangText("FormMain_Label_Caption") + "  V" LABELTOOL_VERSION);
  ApplyServiceModeTexts();
  msgRestore_ = ctx_.LangText("FormMain_Label_MSGRestore");
  LoadPrinterList();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
}

// Rebuilds the rows from the file and selects the entry at `select`. The dialog handlers call it
// after OK, so it also makes the printer object for the new or changed entry.
void MainWindow::LoadPrinterList(int select) {
  // A list that cannot be read is said so and left alone: it is never replaced by the default line.
  const PrinterListFile::Loaded loaded = ctx_.printerList().loadEntries(ctx_.CompanyPrinterNames.value(0));
  if (!loaded.errorKey.isEmpty()) ctx_.ShowError(ctx_.LangText(loaded.errorKey) + ":\n" + loaded.error);
  const QList<PrinterEntry> &entries = loaded.entries;
  {
    // Filling the list is not a selection; the chosen entry below is.
    const QSignalBlocker quiet(lvPrinterList_);
    // clear() deletes the rows, and a new row may get the address of an old one. Without this
    // reset StepIfChanged could take it for the entry already handled and leave ctx_.current on
    // the old printer.
    steppedItem_ = nullptr;
    lvPrinterList_->clear();
    for (const PrinterEntry &e : entries) {
      auto *item = new QTreeWidgetItem(lvPrinterList_);
      const QStringList fields{e.name, e.portKind, e.portString};
      for (int c = 0; c < fields.size(); ++c) SetOutsideText(item, c, fields[c]);
    }
  }
  UpdatePrinterStates();
  // An index past the end falls back to the last row: with three entries both kLastEntry and 5
  // select row 2. An empty list gives -1, which SelectRow ignores.
  SelectRow(select == kLastEntry || select >= entryCount() ? entryCount() - 1 : select);
  // Usually the signal from SelectRow has done the step and this call finds nothing new. It is
  // needed when the row was already current, because then no change is signalled.
  StepIfChanged();
  UpdateEnabledState();
}

// An index outside the list is ignored, so callers may pass -1 for an empty list. Current entry
// and highlight are separate in Qt; setting both keeps them on the same row.
void MainWindow::SelectRow(int index) {
  if (index < 0 || index >= entryCount()) return;
  QTreeWidgetItem *item = lvPrinterList_->topLevelItem(index);
  lvPrinterList_->setCurrentItem(item);
  item->setSelected(true);
}

// selectedIndex_ still names the last entry stepped to after a click on empty space has cleared
// the highlight. Handlers call this first so that the user sees which printer the action is for.
void MainWindow::ReselectIfNone() {
  if (lvPrinterList_->selectedItems().isEmpty()) SelectRow(selectedIndex_);
}

// Reached both from the view's signal and directly after loading or deleting; steppedItem_ makes
// the two routes count as one step, so the printer object is not made twice.
void MainWindow::StepIfChanged() {
  QTreeWidgetItem *item = lvPrinterList_->currentItem();
  if (!item || item == steppedItem_) return;
  // Recorded before the step, because SelectionStep may call SelectRow, whose signal could lead
  // back here.
  steppedItem_ = item;
  SelectionStep(item);
}

void MainWindow::SelectionStep(QTreeWidgetItem *item) {
  if (!item->isSelected()) SelectRow(lvPrinterList_->indexOfTopLevelItem(item));  // the highlight is the current entry
  selectedIndex_ = lvPrinterList_->indexOfTopLevelItem(item);
  CurrentPrinter &cur = ctx_.current;
  cur.PrinterName = OutsideText(item, 0);
  cur.SdkModel = ctx_.SdkModelFor(cur.PrinterName);
  cur.PortString = OutsideText(item, 2);
  // The command set is looked up by the entry's text, not its row number, so it survives reloading
  // and deleting other rows. An entry without a remembered one, such as one whose port was just
  // changed, starts as TSPL.
  cur.ProtocolKind = commandSets_.value(entryKey(selectedIndex_), CommandSet::Tspl);
  // Comes after the writes to ctx_.current, since the arrangement reads the protocol from there,
  // and before the printer object is made, so the buttons fit the entry even if that fails.
  ArrangeFunctionButtons();
  const Status r = run<Status>(ops::CreatePrinterObject);
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

QString MainWindow::entryKey(int index) const {
  const QTreeWidgetItem *item = lvPrinterList_->topLevelItem(index);
  // topLevelItem returns null for an index outside the list, which gives an empty key.
  return item ? EntryOf(item).line() : QString();
}

void MainWindow::SetCommandSet(CommandSet set) {
  // Compared before the assignment below overwrites the old value; an unchanged command set then
  // costs no rearranging. The set is remembered for the entry either way.
  const bool changed = ctx_.current.ProtocolKind != set;
  ctx_.current.ProtocolKind = set;
  commandSets_.insert(entryKey(selectedIndex_), set);
  if (changed) ArrangeFunctionButtons();  // the template manager's button follows the command set
}

// The one function that asks first: the opening steps find the printer and its command set, the
// user is asked with the port open, and then the reset is sent or the port only closed.
void MainWindow::FactoryReset() {
  if (!OpenForFunction()) return;
  if (!ctx_.Confirm(msgRestore_)) {
    // OpenForFunction left the port open for the question, so a "no" has to close it.
    run<Status>(ops::ClosePort);
    return;
  }
  // RunFunction is used instead of RunPrinterFunction because the opening steps were already done
  // above.
  const Status r = run<Status>([](PrinterLink &l) { return ops::RunFunction(l, PrinterFunction::FactoryReset); });
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

// A failure is shown here, so callers just return on false. On success the command set found is
// stored, which may move the function buttons before the caller goes on.
bool MainWindow::OpenForFunction() {
  const Result<CommandSet> r = run<Result<CommandSet>>(ops::OpenForFunction);
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    return false;
  }
  SetCommandSet(r.value());
  return true;
}

// Places the function buttons of the current layout for the selected printer: the shown ones
// slot by slot, the others hidden. The normal layout keeps its extra buttons hidden in the bottom
// row, before btnQuit; the service layout has only btnQuit there.
void MainWindow::ArrangeFunctionButtons() {
  // Every button that can change place must be in this list: it is used to clear the old places,
  // to find buttons by name and to hide those the layout does not use.
  const QList<QPushButton *> all = {btnPrinterInformation_, btnPrintText_, btnPrintConfigInfo_, btnStartLearn_,
                                    btnParameterSetting_,   btnModelTest_, btnFactorySetting_,  Button1_,
                                    Button2_, btnLabelSensorPrintImage_, btnCommandTest_, btnDFU_,
                                    btnTemplateManager_};
  for (QPushButton *b : all) {
    // A button may be in either layout from the previous arrangement; removing it from one that
    // does not hold it does nothing.
    functionGrid_->removeWidget(b);
    bottomRow_->removeWidget(b);
  }
  const QList<FunctionButtonState> buttons =
      FunctionButtons(layout_, [this](const QString &key) { return ctx_.InList(key); },
                      ctx_.current.ProtocolKind == CommandSet::Tspl);
  QList<QPushButton *> placed;
  int slot = 0;
  for (const FunctionButtonState &state : buttons) {
    QPushButton *b = nullptr;
    for (QPushButton *candidate : all)
      if (candidate->objectName() == state.name) b = candidate;
    // A name without a matching button is passed over without using a slot.
    if (!b) continue;
    placed << b;
    if (state.shown) {
      // Slots fill row by row and hidden buttons leave no gap. In the service layout without
      // learning, fonts, files and sensor graph, six buttons take slots 0 to 5, and btnCommandTest
      // gets slot 6, which is row 3, column 0.
      functionGrid_->addWidget(b, slot / 2, slot % 2);
      ++slot;
    }
    b->setVisible(state.shown);  // after the move: a widget given a new parent starts hidden
    b->setEnabled(state.enabled);
  }
  int bottomIndex = 0;
  for (QPushButton *b : all) {
    if (placed.contains(b)) continue;
    // Inserting from index 0 upwards keeps these buttons ahead of the stretch and btnQuit.
    // Button2_ and btnTemplateManager_ go into no layout and are only hidden.
    if (b != Button2_ && b != btnTemplateManager_) bottomRow_->insertWidget(bottomIndex++, b);
    b->setVisible(false);
  }
  gridRows_ = FunctionGridRows(buttons);
}

// The layout the window starts with: "--service" on the command line, else the last choice.
void MainWindow::SetUpServiceMode() {
  // The argument list is passed by pointer and this runs before FirstShow, so ctx_.Start receives
  // the arguments as this call leaves them.
  const bool fromCommandLine = TakeServiceModeArgument(&arguments_);
  const ProgramSettings settings = ctx_.settings();
  // The command line can only turn the service layout on, never off, and this does not save it:
  // the stored choice changes only through SetServiceMode.
  layout_ = fromCommandLine || settings.serviceMode() ? MainLayout::Service : MainLayout::Normal;
  actServiceMode_ = new QAction(this);
  actServiceMode_->setObjectName("actServiceMode");
  actServiceMode_->setCheckable(true);
  actServiceMode_->setChecked(serviceMode());
  actServiceMode_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actServiceMode_->setShortcutContext(Qt::WindowShortcut);
  // An action has to be added to the window for its shortcut to work there; with the
  // ActionsContextMenu policy it also appears in the right-click menu.
  addAction(actServiceMode_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // triggered comes from the user's menu click or shortcut, not from setChecked, so the setChecked
  // in SetServiceMode does not call it again.
  connect(actServiceMode_, &QAction::triggered, this, &MainWindow::SetServiceMode);
}

// Separate from SetUpServiceMode because the action is made in the constructor, before the context
// has been started; FirstShow calls this afterwards.
void MainWindow::ApplyServiceModeTexts() {
  actServiceMode_->setText(ctx_.LangText("FormMain_Label_ServiceMode"));
}

// The new layout takes effect before it is saved. If saving fails, the error is shown and the
// layout still holds for this session.
void MainWindow::SetServiceMode(bool on) {
  layout_ = on ? MainLayout::Service : MainLayout::Normal;
  actServiceMode_->setChecked(on);
  ArrangeFunctionButtons();
  QString error;
  if (!ctx_.settings().setServiceMode(on, &error))
    ctx_.ShowError(ctx_.LangText("_Err_SaveSettings") + ":\n" + error);
}

void MainWindow::UpdateEnabledState() {
  const bool any = entryCount() > 0;
  // Deleting needs at least two entries, so the last printer cannot be removed.
  btnDeletePrinter_->setEnabled(entryCount() > 1);
  btnModifyPrinter_->setEnabled(any);
  btnConnectTest_->setEnabled(any);
  btnAddPrinter_->setEnabled(!ctx_.CompanyPrinterNames.isEmpty());
  // Disabling the box disables the buttons inside it without touching the enabled state
  // ArrangeFunctionButtons gave each one.
  gpbFunction_->setEnabled(any);
}

void MainWindow::btnAddPrinterClick() {
  ReselectIfNone();
  PrinterDialog &manage = printerManage();
  manage.PrepareAdd();
  if (manage.exec() == QDialog::Accepted && manage.isOk()) {
    // The list is read again from the file and its last entry selected, which is where a new
    // printer is expected.
    LoadPrinterList(kLastEntry);
  } else {
    RestorePrinterObject();
  }
  UpdateEnabledState();
}

void MainWindow::btnModifyPrinterClick() {
  ReselectIfNone();
  QTreeWidgetItem *item = lvPrinterList_->topLevelItem(selectedIndex_);
  // With an empty list there is no row at selectedIndex_, and so nothing to modify.
  if (!item) return;
  PrinterDialog &manage = printerManage();
  manage.PrepareModify(selectedIndex_, EntryOf(item));
  if (manage.exec() == QDialog::Accepted && manage.isOk()) {
    LoadPrinterList(selectedIndex_);
  } else {
    RestorePrinterObject();
  }
  UpdateEnabledState();
}

// A connection test in the dialog replaces the session's printer object with one for the
// printer chosen there; the selected printer gets its own object back.
void MainWindow::RestorePrinterObject() {
  // Called when the dialog ends without OK; after OK, LoadPrinterList makes the object by
  // selecting an entry. Nothing is done if the dialog was never made, replaced no object, or there
  // is no entry to go back to.
  if (!manage_ || !manage_->replacedPrinterObject() || entryCount() == 0) return;
  const Status r = run<Status>(ops::CreatePrinterObject);
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

void MainWindow::btnDeletePrinterClick() {
  ReselectIfNone();
  if (entryCount() <= 1) return;
  // Kept in a local because selectedIndex_ changes as soon as another row is selected further
  // down.
  const int removed = selectedIndex_;
  const PrinterEntry doomed = EntryOf(lvPrinterList_->topLevelItem(removed));
  if (!ctx_.Confirm(ctx_.LangText("FormMain_Label_MSGDeletePrinterNamed").arg(doomed.name, doomed.portString))) return;
  // The shortened list is built and saved while the row is still on screen, so a failed save needs
  // no undoing.
  QList<PrinterEntry> rest;
  for (int i = 0; i < entryCount(); ++i) {
    if (i == removed) continue;
    QTreeWidgetItem *it = lvPrinterList_->topLevelItem(i);
    rest << EntryOf(it);
  }
  QString error;
  if (!ctx_.printerList().save(rest, &error)) {
    // The list on disk is unchanged; keep the entry on screen too.
    ctx_.ShowError(ctx_.LangText("_Err_SavePrinterList") + ":\n" + error);
    return;
  }
  {
    const QSignalBlocker quiet(lvPrinterList_);
    // takeTopLevelItem hands ownership to the caller, hence the delete. The view may move its
    // current entry meanwhile; the blocker keeps that from counting as a selection before the list
    // is consistent.
    delete lvPrinterList_->takeTopLevelItem(removed);
    // The deleted row may be the one remembered here, and the pointer must not be compared with
    // later rows.
    steppedItem_ = nullptr;
  }
  UpdatePrinterStates();
  // The entry that moved up takes the selection, or the new last one: of three rows, deleting row
  // 0 selects row 0 and deleting row 2 selects row 1.
  SelectRow(std::min(removed, entryCount() - 1));
  StepIfChanged();
  UpdateEnabledState();
}

void MainWindow::btnPrinterInformationClick() {
  ReselectIfNone();
  const ops::OpeningOutcome opening = run<ops::OpeningOutcome>(ops::OpenForPrinterInfo);
  // Stored before the status is checked, so a command set found before a failure is not lost.
  if (opening.commandSet) SetCommandSet(*opening.commandSet);
  if (!opening.status.ok()) {
    ctx_.ShowFailure(opening.status.failure());
    return;
  }
  OpenPrinterInformation();
}

void MainWindow::btnPrintTextClick() {
  ReselectIfNone();
  if (!OpenForFunction()) return;
  OpenTestText();
  // The test-text window may have replaced the printer object; a failure shows at the next action.
  // The service layout goes on with the object as the window left it.
  if (!serviceMode()) run<Status>(ops::CreatePrinterObject);
}

// The service layout's file-manager button: the opening steps, then the window.
void MainWindow::Button2Click() {
  ReselectIfNone();
  if (!OpenForFunction()) return;
  OpenFileManager();
}

void MainWindow::btnDFUClick() {
  ReselectIfNone();
  // Printers in this model list get the program's own download window; the others are switched to
  // update mode and handed to a separate program.
  if (ctx_.InList("IsbtnGDL")) {
    OpenUpdateFileDownload();
    return;
  }
  // The external tool is started only after this succeeds, so a printer that could not be switched
  // does not bring it up.
  const Status r = run<Status>(ops::EnterUpdateMode);
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    return;
  }
  // The parts are joined without a separator, so AppFolder must end with one.
  const QString program = ctx_.AppFolder + "FWUpdate/Dfu Update Tool.exe";
  QString error;
  if (!ctx_.services.programs->start(program, &error)) ctx_.ShowError(ctx_.LangText("_Err_ProgramStart") + ":\n" + error);
}


void MainWindow::btnConnectTestClick() {
  ReselectIfNone();
  // There are three outcomes: success is confirmed, a cancelled test stays silent, and another
  // failure is shown with an offer to explain it. ShowWhyNotConnected opens only if that offer is
  // taken.
  const Status r = run<Status>(ops::ConnectionTest);
  if (r.ok())
    ctx_.ShowInfo(ctx_.LangText("_ConnectOK"));
  else if (!r.cancelled() && ctx_.messages().errorOffering(ctx_.LangText("_MSG_Title_Error"), ctx_.FailureText(r.failure()),
                                                           ctx_.LangText("_Doctor_Why")))
    ShowWhyNotConnected();
}

// Works in two passes because finding duplicates needs the whole list before a row can be
// described. It runs after loading and deleting and whenever devices change, and it touches only
// column 3.
void MainWindow::UpdatePrinterStates() {
  QList<PrinterEntry> entries;
  for (int i = 0; i < entryCount(); ++i) {
    const QTreeWidgetItem *it = lvPrinterList_->topLevelItem(i);
    entries << PrinterEntry{it->text(0), it->text(1), it->text(2)};
  }
  const QList<QList<int>> same = SamePrinterEntries(entries);
  for (int i = 0; i < entryCount(); ++i) {
    QTreeWidgetItem *it = lvPrinterList_->topLevelItem(i);
    QStringList state, why;
    const portio::PortSpec::Kind kind = portio::parsePortString(entries[i].portString).kind;
    if (kind == portio::PortSpec::Usb || kind == portio::PortSpec::Serial) {
      // The answer is optional: without one the row makes no claim about being attached. Other
      // port kinds, such as network printers, are not asked about at all.
      if (const std::optional<bool> attached = ctx_.services.ports->attached(entries[i].portString))
        state << ctx_.LangText(*attached ? "FormMain_Label_Attached" : "FormMain_Label_NotAttached");
    }
    if (!same[i].isEmpty()) {
      state << ctx_.LangText("FormMain_Label_ListedTwice");
      QStringList lines;
      // Indexes count from 0 and the lines shown to the user from 1, so a match list of 1 and 3
      // reads "2, 4".
      for (int j : same[i]) lines << QString::number(j + 1);
      why << ctx_.LangText("FormMain_Label_SamePrinterAs").arg(lines.join(", "));
    }
    it->setText(3, JoinParts(state));
    // Set even when there is nothing to say, which clears the tooltip of a row that is no longer
    // listed twice.
    it->setToolTip(3, why.join("\n"));
  }
}
