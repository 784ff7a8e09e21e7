/*
 * Collects file paths in a list and sends them in order to one printer memory, which is fixed when
 * the window is built. Before anything is sent, the start of each readable file is searched for
 * the name it stores under, and a name the memory already lists needs the user's consent. The
 * transfer then runs inside RunExchange while a tick reads the shared progress counters and paints
 * them. As long as downloading_ is set, a request to close becomes a request to cancel and the
 * window stays.
 */
#include "windows/storage/tspl_download_window.h"
#include "windows/storage/storage_window_helpers.h"

#include "base/input_file.h"
#include "ops/app_context.h"
#include "base/services.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace {
// The bar counts thousandths of the bytes instead of bytes, so its int range fits whatever the
// file sizes: 500 of 2000 bytes sent give 500 * 1000 / 2000 = 250.
constexpr int kProgressSteps = 1000;
constexpr int kProgressTickMs = 50;
// How much of a file is looked at for the name it is stored under.
constexpr qint64 kNameLookahead = 64 * 1024;
}  // namespace

const WindowTextRules &TsplDownloadWindow::textRules() {
  // The progress line is the window's own.
  static const WindowTextRules rules{
      "FormDownloadFile_TSPL", {{"btnClose", "_Close"}, {"lblProgress", ""}}, "FormDownloadFile_TSPL_Cpation"};
  return rules;
}

TsplDownloadWindow::TsplDownloadWindow(AppContext &ctx, tspl::Memory memory, QWidget *parent)
    : ToolWindow(ctx, parent), memory_(memory) {
  setObjectName("FormDownloadFile_TSPL");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lblImagesList_ = named<QLabel>(this, "lblImagesList");
  lblImagesList_->setText(QStringLiteral("文件列表："));
  lstTempletsList_ = named<QListWidget>(this, "lstTempletsList");
  btnAdd_ = named<QPushButton>(this, "btnAdd");
  btnAdd_->setText(QStringLiteral("添加"));
  btnDel_ = named<QPushButton>(this, "btnDel");
  btnDel_->setText(QStringLiteral("删除"));
  btnDownload_ = named<QPushButton>(this, "btnDownload");
  btnDownload_->setText(QStringLiteral("下载"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  lblProgress_ = named<QLabel>(this, "lblProgress");
  pbDownload_ = named<QProgressBar>(this, "pbDownload");
  pbDownload_->setRange(0, kProgressSteps);
  pbDownload_->setValue(0);

  auto *listColumn = new QVBoxLayout;
  listColumn->addWidget(lblImagesList_);
  listColumn->addWidget(lstTempletsList_, 1);
  auto *side = new QVBoxLayout;
  for (QPushButton *b : {btnAdd_, btnDel_, btnDownload_}) side->addWidget(b);
  side->addStretch();
  side->addWidget(btnClose_);
  auto *top = new QHBoxLayout;
  top->addLayout(listColumn, 1);
  top->addLayout(side);
  auto *main = new QVBoxLayout(this);
  main->addLayout(top, 1);
  main->addWidget(lblProgress_);
  main->addWidget(pbDownload_);
  resize(489, 214);

  connect(btnAdd_, &QPushButton::clicked, this, &TsplDownloadWindow::btnAddClick);
  acceptFileDrops(btnAdd_, std::numeric_limits<int>::max(), [this](const QStringList &files) { AddFiles(files); });
  connect(btnDel_, &QPushButton::clicked, this, &TsplDownloadWindow::btnDelClick);
  connect(btnDownload_, &QPushButton::clicked, this, &TsplDownloadWindow::btnDownloadClick);
  connect(btnClose_, &QPushButton::clicked, this, &TsplDownloadWindow::btnCloseClick);
}

TsplDownloadWindow::~TsplDownloadWindow() = default;

void TsplDownloadWindow::FormShow() {
}

void TsplDownloadWindow::InitLanguage() { ApplyWindowTexts(this, textRules(), ctx_.language); }

QStringList TsplDownloadWindow::files() const {
  QStringList out;
  for (int i = 0; i < lstTempletsList_->count(); ++i) out << lstTempletsList_->item(i)->text();
  return out;
}

void TsplDownloadWindow::btnAddClick() { AddFiles(chooseFiles(FileKind::Templates)); }

void TsplDownloadWindow::AddFiles(const QStringList &paths) {
  // Absolute paths keep an entry valid if the working directory changes before the download. A
  // path added twice is listed, and passed on, twice.
  for (const QString &path : paths) lstTempletsList_->addItem(QFileInfo(path).absoluteFilePath());
  if (!paths.isEmpty()) lstTempletsList_->setCurrentRow(lstTempletsList_->count() - 1);
}

void TsplDownloadWindow::btnDelClick() {
  const auto selected = lstTempletsList_->selectedItems();
  if (selected.isEmpty()) return;
  // takeItem() only detaches the row and hands its item to the caller, so the item has to be
  // deleted here.
  delete lstTempletsList_->takeItem(lstTempletsList_->row(selected.first()));
}

void TsplDownloadWindow::ShowProgress() {
  const qint64 total = progress_.bytesTotal;
  const qint64 sent = progress_.bytesSent;
  // Multiplying before dividing keeps the fraction that integer division would lose. A total of
  // zero, as set before each run, gives an empty bar instead of a division by zero.
  pbDownload_->setValue(total > 0 ? static_cast<int>(std::min(sent, total) * kProgressSteps / total) : 0);
  const int current = progress_.currentFile;
  const QStringList list = files();
  // An index of -1 means no file has started, and the label is left alone. The name is looked up
  // in the list widget, not in the paths being sent, so the list must not change during a run.
  if (current >= 0 && current < list.size())
    lblProgress_->setText(ctx_.LangText("FormDownloadFile_TSPL_Progress")
                              .arg(current + 1)
                              .arg(list.size())
                              .arg(QFileInfo(list[current]).fileName()));
}

void TsplDownloadWindow::btnDownloadClick() {
  // The window goes on handling clicks during the exchange, so this can be entered again before
  // the first call has returned.
  if (downloading_) return;
  const QStringList paths = files();
  if (paths.isEmpty()) {
    ctx_.ShowInfo(ctx_.LangText("FormDownloadFile_TSPL_NoFiles"));
    return;
  }
  // A file stored under a name the memory lists replaces that file: asked for each, and one
  // refusal sends nothing at all. A file that cannot be read is left to the download's checks.
  for (const QString &path : paths) {
    // Only a regular file is opened here: a FIFO or a device named like a file would hold the window.
    if (CheckInputFile(path, kLargestPrinterFile)) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // When no name is found in this first part of the file, nothing is asked and the file stays in
    // the batch.
    const std::optional<QString> name = tspl::DownloadName(file.read(kNameLookahead));
    if (name && !MayReplace(ctx_, listedNames_, *name)) return;
  }
  // A new token for each run, so that a cancel meant for the last download cannot stop this one.
  // It has to be in place before the options take it, because btnCloseClick() and done() cancel
  // through cancel_.
  cancel_ = CancelToken();
  // A tick may come before the sender starts: it must not show the last download's figures.
  progress_.bytesTotal = 0;
  progress_.bytesSent = 0;
  progress_.currentFile = -1;
  progress_.filesSent = 0;
  pbDownload_->setValue(0);
  lblProgress_->clear();
  ExchangeOptions options;
  options.lockInputs = true;
  options.cancel = cancel_;
  options.keepEnabled = {btnClose_};
  options.offerCancel = false;  // Close asks whether to stop
  options.onTick = [this] { ShowProgress(); };
  options.tickMs = kProgressTickMs;
  // The work gets the memory and the paths as copies and does not touch the widgets. Only
  // progress_ is shared by pointer, which holds because the window outlives the call.
  const tspl::Memory memory = memory_;
  ops::TsplDownloadProgress *progress = &progress_;
  downloading_ = true;
  const Status r = RunExchange<Status>(
      this, ctx_, [memory, paths, progress](PrinterLink &link) { return ops::TsplDownloadFiles(link, memory, paths, progress); },
      options);
  downloading_ = false;
  // A last reading, since the final tick may have come before the last bytes were counted.
  ShowProgress();
  if (r.ok()) {
    lblProgress_->clear();
    ctx_.ShowInfo(ctx_.LangText("_DownloadSuccess"));
  } else if (r.cancelled()) {
    ctx_.ShowInfo(ctx_.LangText("FormDownloadFile_TSPL_Stopped").arg(progress_.filesSent.load()).arg(paths.size()));
  } else {
    ctx_.ShowFailure(r.failure());
  }
}

void TsplDownloadWindow::btnCloseClick() {
  if (!downloading_) {
    reject();
    return;
  }
  // Agreeing only asks for the stop: the window stays open, and btnDownloadClick() reports the
  // outcome once the exchange returns.
  if (ctx_.Confirm(ctx_.LangText("FormDownloadFile_TSPL_CancelTip"))) cancel_.cancel();
}

void TsplDownloadWindow::done(int result) {
  // A running download ends first: a close asked for meanwhile stops it before its next piece.
  if (downloading_) {
    // btnDownloadClick() is still on the stack here and its work writes to progress_, so the
    // dialog must not finish yet. The close itself is dropped and has to be asked for again after
    // the download has ended.
    cancel_.cancel();
    return;
  }
  QDialog::done(result);
}
