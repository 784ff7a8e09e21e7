/*
 * Lists the files in one of a TSPL printer's two memories and lets the user download, print or
 * delete them. A press of one of the action buttons goes to MouseClick, which gets the command
 * bytes from CommandFor, sends them and, except after printing, reads the list again through
 * RefreshTemplet. Exchanges with the printer go through run, which locks the inputs meanwhile. The
 * combo box index is the chosen memory, so its items must stand in the order of the tspl::Memory
 * values.
 */
#include "windows/storage/template_manager_window.h"

#include "ops/app_context.h"
#include "ops/tspl_memory_ops.h"
#include "storage/storage_figures.h"
#include "windows/storage/storage_window_helpers.h"
#include "windows/storage/tspl_download_window.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using tspl::Memory;

namespace {
const QString kDelBothTipKey = QStringLiteral("FormTempletManage_DelBothTip");
}

const WindowTextRules &TemplateManagerWindow::textRules() {
  // The space line is the pattern text until a space reply fills it.
  static const WindowTextRules rules{"FormTempletManage", {{"btnClose", "_Close"}, {"lblSpaceFigures", ""}}, {}};
  return rules;
}

TemplateManagerWindow::TemplateManagerWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {
  setObjectName("FormTempletManage");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lblTempletList_ = named<QLabel>(this, "lblTempletList");
  lblTempletList_->setText(QStringLiteral("模板列表："));
  lstImagesList_ = named<QListWidget>(this, "lstImagesList");
  lblTempletSavePosition_ = named<QLabel>(this, "lblTempletSavePosition");
  lblTempletSavePosition_->setText(QStringLiteral("模板位置："));
  cmbTempletSavePosition_ = named<QComboBox>(this, "cmbTempletSavePosition");
  btnDownload_ = named<QPushButton>(this, "btnDownload");
  btnDownload_->setText(QStringLiteral("下载"));
  btnPrint_ = named<QPushButton>(this, "btnPrint");
  btnPrint_->setText(QStringLiteral("打印"));
  btnDelCurrent_ = named<QPushButton>(this, "btnDelCurrent");
  btnDelCurrent_->setText(QStringLiteral("删除选定模板"));
  btnDelPosiAll_ = named<QPushButton>(this, "btnDelPosiAll");
  btnDelPosiAll_->setText(QStringLiteral("删除当前位置模板"));
  btnDelAll_ = named<QPushButton>(this, "btnDelAll");
  btnDelAll_->setText(QStringLiteral("删除所有模板"));
  btnRefresh_ = named<QPushButton>(this, "btnRefresh");
  btnRefresh_->setText(QStringLiteral("刷新"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  lblSpaceInfo_ = named<QLabel>(this, "lblSpaceInfo");
  figures_ = AddStorageFigures(this);
  // Both bulk deletes stay off until ShowNames has had at least one entry to list.
  btnDelPosiAll_->setEnabled(false);
  btnDelAll_->setEnabled(false);

  auto *side = new QVBoxLayout;
  side->addWidget(lblTempletSavePosition_);
  side->addWidget(cmbTempletSavePosition_);
  side->addSpacing(8);
  for (QPushButton *b : {btnDownload_, btnPrint_, btnDelCurrent_, btnDelPosiAll_, btnDelAll_, btnRefresh_})
    side->addWidget(b);
  side->addStretch();
  side->addWidget(btnClose_);
  auto *listColumn = new QVBoxLayout;
  listColumn->addWidget(lblTempletList_);
  listColumn->addWidget(lstImagesList_, 1);
  auto *top = new QHBoxLayout;
  top->addLayout(listColumn, 1);
  top->addLayout(side);
  auto *main = new QVBoxLayout(this);
  main->addLayout(top, 1);
  main->addWidget(lblSpaceInfo_);
  auto *figuresRow = new QHBoxLayout;
  figuresRow->addWidget(figures_.label);
  figuresRow->addWidget(figures_.bar, 1);
  main->addLayout(figuresRow);
  resize(379, 411);

  // The five buttons share one handler, and the captured pointer is what CommandFor tells them
  // apart by. Refresh has no command to send and goes straight to RefreshTemplet.
  for (QPushButton *b : {btnDownload_, btnPrint_, btnDelCurrent_, btnDelPosiAll_, btnDelAll_})
    connect(b, &QPushButton::clicked, this, [this, b] { MouseClick(b); });
  connect(btnRefresh_, &QPushButton::clicked, this, &TemplateManagerWindow::RefreshTemplet);
  connect(cmbTempletSavePosition_, &QComboBox::currentIndexChanged, this, &TemplateManagerWindow::RefreshTemplet);
  // QDialog::reject ends in done(), where the port is released.
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

TemplateManagerWindow::~TemplateManagerWindow() = default;

void TemplateManagerWindow::FormShow() {
  RefreshTemplet();  // holds the port first
}

void TemplateManagerWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  // The pattern is kept unfilled because each space reading fills it anew; the label text could
  // not serve as the pattern once it holds figures.
  spacePattern_ = ctx_.LangText("FormTempletManage_lblSpaceInfo");
  lblSpaceInfo_->setText(spacePattern_);
  // Filling the list and choosing item 0 is not a change of memory.
  const QSignalBlocker quiet(cmbTempletSavePosition_);
  // Cleared first, so that another call does not double the two entries.
  cmbTempletSavePosition_->clear();
  cmbTempletSavePosition_->addItem(ctx_.LangText("FormTempletManage_cmbTempletSavePosition_Item2"));  // FLASH
  cmbTempletSavePosition_->addItem(ctx_.LangText("FormTempletManage_cmbTempletSavePosition_Item1"));  // DRAM
  // The enum value is used as an index here and compared with the index in memory(); reordering
  // the items without the enum would aim deletes at the wrong memory.
  cmbTempletSavePosition_->setCurrentIndex(static_cast<int>(tspl::Memory::Flash));
}

// An index other than Dram's counts as Flash, including the -1 of an empty box.
tspl::Memory TemplateManagerWindow::memory() const {
  return cmbTempletSavePosition_->currentIndex() == static_cast<int>(tspl::Memory::Dram) ? tspl::Memory::Dram
                                                                                       : tspl::Memory::Flash;
}

// ShowNames writes the items with SetOutsideText, so they are read back with its counterpart
// instead of item->text(). Empty entries are kept; DeleteAllQuestion drops them.
QStringList TemplateManagerWindow::names() const {
  QStringList out;
  for (int i = 0; i < lstImagesList_->count(); ++i) out << OutsideText(lstImagesList_->item(i));
  return out;
}

// Empty both when nothing is selected and when the selected entry is itself empty; CommandFor
// treats the two alike.
QString TemplateManagerWindow::selectedName() const {
  const auto selected = lstImagesList_->selectedItems();
  return selected.isEmpty() ? QString() : OutsideText(selected.first());
}

// R has to be written out at each call, since it cannot be deduced from a lambda passed as a
// std::function.
template <class R>
R TemplateManagerWindow::run(const std::function<R(PrinterLink &)> &op) {
  ExchangeOptions options;
  options.lockInputs = true;  // the memory cannot change under a running exchange
  return RunExchange<R>(this, ctx_, op, options);
}

void TemplateManagerWindow::ShowNames(const QStringList &names) {
  lstImagesList_->clear();
  // An item made with the list as its parent adds itself to the list and belongs to it, so the
  // next clear() deletes it.
  for (const QString &name : names) SetOutsideText(new QListWidgetItem(lstImagesList_), name);
  btnDelPosiAll_->setEnabled(!names.isEmpty());
  btnDelAll_->setEnabled(!names.isEmpty());
}

void TemplateManagerWindow::RefreshTemplet() {
  // Read once, so the listing, the space line and the figures all speak of the same memory.
  const tspl::Memory m = memory();
  const auto r = run<Result<ops::TsplMemoryView>>([m](PrinterLink &link) { return ops::TsplRefresh(link, m); });
  if (!r.ok()) {
    // A list that could not be read again is not shown as if it were still there.
    ShowNames({});
    ShowStorageFigures(figures_, ctx_, std::nullopt);
    ctx_.ShowFailure(r.failure());
    return;
  }
  ShowNames(r->names);
  // The names and the space are separate results: the list can be good while the space reading
  // failed, and it then stays shown.
  if (r->space.ok()) {
    lblSpaceInfo_->setText(storage::TsplSpaceLine(spacePattern_, r->space.value(), m));
    ShowStorageFigures(figures_, ctx_, storage::TsplFigures(r->space.value(), m));
  } else {
    // The line keeps what it showed; the figures, which may belong to the other memory, are not read.
    ShowStorageFigures(figures_, ctx_, std::nullopt);
    ctx_.ShowFailure(r->space.failure());
  }
}

// The return value has three meanings for MouseClick. No value ends the press with nothing sent or
// read again; an empty array sends nothing but still reads the list again; bytes are sent first. A
// new button must choose among these.
std::optional<QByteArray> TemplateManagerWindow::CommandFor(QPushButton *button) {
  const tspl::Memory m = memory();
  if (button == btnDownload_) {
    // The memory is fixed when the window opens. exec() blocks until that window closes, and its
    // result is ignored: the empty array has the list read again whether or not something was
    // stored.
    TsplDownloadWindow download(ctx_, m, this);
    download.setListedNames(names());  // what a download would replace
    download.exec();
    return QByteArray();
  }
  if (button == btnDelPosiAll_ || button == btnDelAll_) {
    // The question names what goes: every file of both memories, or those listed here.
    const QString question =
        button == btnDelAll_ ? ctx_.LangText(kDelBothTipKey) : DeleteAllQuestion(ctx_, names());
    // A declined question also returns the empty array, so the list is read again though nothing
    // was deleted.
    if (!AskBeforeTouching(ctx_, question)) return QByteArray();
    // Only the second command depends on the chosen memory; the first covers both, whatever the
    // box shows.
    return button == btnDelAll_ ? tspl::KillBothMemoriesCommand() : tspl::KillAllCommand(m);
  }
  // Print and delete selected need a name; an empty entry of the list names nothing.
  const QString name = selectedName();
  if (name.isEmpty()) {
    ctx_.ShowInfo(ctx_.LangText("FormTempletManage_NoSelection"));
    return std::nullopt;
  }
  if (button == btnDelCurrent_ && !AskBeforeTouching(ctx_, DeleteOneQuestion(ctx_, name))) return QByteArray();
  // Either builder may refuse the name and give no value. The refusal is shown with the name as
  // its detail, and the missing value then stops MouseClick before it sends.
  const auto command = button == btnPrint_ ? tspl::RunCommand(name) : tspl::KillCommand(m, name);
  if (!command) ctx_.ShowFailure(Failure::of(Failure::Cause::Invalid, tspl::NameRefusal(name)).withDetail(name));
  return command;
}

void TemplateManagerWindow::MouseClick(QPushButton *button) {
  const std::optional<QByteArray> command = CommandFor(button);
  if (!command) return;
  if (!command->isEmpty()) {
    const QByteArray bytes = *command;
    const Status sent = run<Status>([bytes](PrinterLink &link) { return ops::TsplSendCommand(link, bytes); });
    // A failed send is reported, and unless the port was unreachable or the user cancelled,
    // control still goes on to the refresh below.
    if (!sent.ok()) {
      ctx_.ShowFailure(sent.failure());
      // Without a port there is nothing to list; a failed write may still have changed the memory.
      if (sent.failure().cause == Failure::Cause::Unreachable || sent.cancelled()) return;
    }
  }
  // Printing leaves the stored files as they were, so the list is not read again. A finished
  // download or a declined delete, with its empty command, also arrives here.
  if (button != btnPrint_) RefreshTemplet();
}

// Accept, reject and the close box all pass through here, so the port is released on each way out.
// It is released before the base class ends the dialog, and the status is dropped, so a failed
// release does not keep the window open.
void TemplateManagerWindow::done(int result) {
  run<Status>(ops::TsplReleasePort);
  QDialog::done(result);
}
