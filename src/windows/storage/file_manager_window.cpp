/*
 * Stores files in the printer and lists, prints and deletes what it holds. Choosing a file sets
 * its path, name and kind; the download button then checks it, asks before replacing, and hands a
 * job to Transfer, which runs it as an exchange while its ticks move the progress display. After
 * success the list and the storage figures are read again. state_ and transferRunning_ decide what
 * a press of the download button means, remaining_ carries the free space from GetSpace to the
 * next download, and templateNames_ has to stay row for row with the template list. The panes'
 * buttons lead to one handler per pane, which tells them apart by pointer.
 */
#include "windows/storage/file_manager_window.h"

#include "ops/app_context.h"
#include "base/services.h"
#include "ops/file_manager_ops.h"
#include "ops/picture_download.h"
#include "ops/transfer.h"
#include "storage/file_manager.h"
#include "storage/image_convert.h"
#include "printer/packet_transfer.h"
#include "storage/storage_figures.h"
#include "windows/storage/storage_window_helpers.h"
#include "windows/storage/transfer_window_helpers.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace {
// What the file dialog offers for each file type. Linux file systems tell letter case apart, so
// the picture patterns come in both.
const QString kPictureFilter =
    QStringLiteral("*.bmp *.jpg *.jpeg *.gif *.png *.BMP *.JPG *.JPEG *.GIF *.PNG");
const QString kTemplateFilter = QStringLiteral("*.prn *.PRN");

// With 1, a transfer of 120 packets is shown as 120 KB. The total and the running figure both use
// it, so they stay comparable.
constexpr int kKbPerPacket = 1;  // what the progress display counts for each packet

// Asks for the selection, not the current row, because a list can have a current row while nothing
// is selected. -1 means no selection, and callers must test for it before using list->item.
int selectedRow(const QListWidget *list) {
  const QList<QListWidgetItem *> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

// What the printer listed, shown with visible escapes and kept as it is for the requests.
void AddOutsideItems(QListWidget *list, const QStringList &texts) {
  // Constructing the item with the list as its parent also appends it, and the list owns it from
  // then on.
  for (const QString &text : texts) SetOutsideText(new QListWidgetItem(list), text);
}

// Returns the texts as the printer sent them, not as displayed, so they can go back to it in
// delete requests and be compared with stored names.
QStringList entries(const QListWidget *list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << OutsideText(list->item(i));
  return texts;
}

// The designed text is the built-in caption, in place until InitLanguage applies the texts of the
// chosen language.
QPushButton *captioned(QWidget *parent, const char *name, const char *designed) {
  auto *b = named<QPushButton>(parent, QString::fromLatin1(name));
  b->setText(QString::fromUtf8(designed));
  return b;
}

QLabel *label(QWidget *parent, const char *name, const char *designed) {
  auto *l = named<QLabel>(parent, QString::fromLatin1(name));
  l->setText(QString::fromUtf8(designed));
  return l;
}
}  // namespace

const WindowTextRules &FileManagerWindow::textRules() {
  static const WindowTextRules rules{"FormDLFile",
                                     {{"lblFT_File", "FormDLFile_lblDFUType"},
                                      {"lblFN_File", "FormDLFile_lblSelectFile"},
                                      {"lblProgressInfo_F", "FormDLF_ProgressInfo"},
                                      {"btnDLFile", "msgDL"},
                                      {"lblImage_File", "FormDLFile_cmbFileType_1"},
                                      {"lblTemplate_File", "FormDLFile_cmbFileType_2"},
                                      {"lblAutoTmp_File", "FormDLFile_cmbFileType_3"},
                                      // set by the window: the browse button, the progress
                                      // figures and the storage line
                                      {"Button7", ""},
                                      {"Label1", ""},
                                      {"Label2", ""},
                                      {"lblSpace_File", ""},
                                      {"lblSpaceFigures", ""},
                                      {"chkAckPacing", kAckPacingKey}},
                                     {}};
  return rules;
}

// Builds the window with its built-in texts; language texts and storage figures come later, in
// InitLanguage and GetSpace. scratchPath_ can be empty, which is reported only when a picture is
// to be converted.
FileManagerWindow::FileManagerWindow(AppContext &ctx, QWidget *parent)
    : ToolWindow(ctx, parent), scratchPath_(storage::ScratchBitmapPath(ctx.ScratchFolder)) {
  setObjectName("FormDLFile");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("文件管理"));

  gpbDLFiles_ = named<QGroupBox>(this, "gpbDLFiles");
  gpbDLFiles_->setTitle(QStringLiteral("文件下载"));
  lblFT_File_ = label(gpbDLFiles_, "lblFT_File", "文件类型：");
  cmbFileType_ = named<QComboBox>(gpbDLFiles_, "cmbFileType");
  cmbFileType_->addItems({QStringLiteral("图片"), QStringLiteral("模板"), QStringLiteral("自动模板")});
  cmbFileType_->setEnabled(false);  // pictures only, as designed
  lblImageTimes_ = label(gpbDLFiles_, "lblImageTimes", "放大倍数：");
  cmbImageTimes_ = named<QComboBox>(gpbDLFiles_, "cmbImageTimes");
  cmbImageTimes_->addItems({"1.0", "1.5", "2.0", "2.5", "3.0"});
  lblPPL_File_ = label(gpbDLFiles_, "lblPPL_File", "指令集：");
  cmbPPL_ = named<QComboBox>(gpbDLFiles_, "cmbPPL");
  cmbPPL_->addItems({"ZPL", "DPL", "EPL", "TSPL"});
  // Matches file type 0, pictures, which has a magnification but no command set; cmbFileTypeChange
  // swaps the two pairs for the other types.
  lblPPL_File_->setVisible(false);
  cmbPPL_->setVisible(false);
  lblFN_File_ = label(gpbDLFiles_, "lblFN_File", "文件名：");
  txtFilePath_ = named<QLineEdit>(gpbDLFiles_, "txtFilePath");
  txtFilePath_->setReadOnly(true);
  txtFilePath_->setEnabled(false);
  Button7_ = captioned(gpbDLFiles_, "Button7", "...");
  btnDLFile_ = captioned(gpbDLFiles_, "btnDLFile", "下载");
  chkAckPacing_ = AddPacingChoice(gpbDLFiles_, ctx_);
  lblProgressInfo_F_ = label(gpbDLFiles_, "lblProgressInfo_F", "Download:");
  ProgressBar2_ = named<QProgressBar>(gpbDLFiles_, "ProgressBar2");
  ProgressBar2_->setTextVisible(false);
  Label1_ = label(gpbDLFiles_, "Label1", "{0}");
  Label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2_ = label(gpbDLFiles_, "Label2", " KB / {1} KB");
  for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, ProgressBar2_, Label1_, Label2_})
    w->setVisible(false);
  lblSpace_File_ = named<QLabel>(this, "lblSpace_File");
  lblSpace_File_->setVisible(false);
  figures_ = AddStorageFigures(this);

  auto *download = new QGridLayout(gpbDLFiles_);
  download->addWidget(lblFT_File_, 0, 0);
  download->addWidget(cmbFileType_, 0, 1);
  download->addWidget(lblImageTimes_, 0, 2);
  download->addWidget(lblPPL_File_, 0, 2);  // the same place: one of the two is shown
  download->addWidget(cmbImageTimes_, 0, 3);
  download->addWidget(cmbPPL_, 0, 3);
  download->addWidget(lblFN_File_, 1, 0);
  download->addWidget(txtFilePath_, 1, 1, 1, 3);
  download->addWidget(Button7_, 1, 4);
  download->addWidget(btnDLFile_, 1, 5);
  auto *progress = new QHBoxLayout;
  progress->addWidget(lblProgressInfo_F_);
  progress->addWidget(ProgressBar2_, 1);
  progress->addWidget(Label1_);
  progress->addWidget(Label2_);
  download->addWidget(chkAckPacing_, 2, 1, 1, 5);
  download->addLayout(progress, 3, 0, 1, 6);
  download->setColumnStretch(1, 1);

  // One pane per kind of stored item: its label, its list and four buttons.
  auto pane = [this](QLabel **paneLabel, const char *labelName, const char *labelText, QListWidget **list,
                     const char *listName, QList<QPushButton *> buttons) {
    *paneLabel = label(this, labelName, labelText);
    *list = named<QListWidget>(this, QString::fromLatin1(listName));
    (*list)->setSelectionMode(QAbstractItemView::SingleSelection);
    (*list)->setMinimumSize(180, 200);
    // The label and the list are created in here and handed back through the double pointers. The
    // buttons are made beforehand, because the same button lists are needed again for disabling
    // and connecting them.
    auto *column = new QVBoxLayout;
    column->addWidget(*paneLabel);
    column->addWidget(*list, 1);
    for (QPushButton *b : buttons) column->addWidget(b);
    return column;
  };
  btnGetAllImage_ = captioned(this, "btnGetAllImage", "获取所有图片");
  btnPrintImage_ = captioned(this, "btnPrintImage", "打印选定图片");
  btnDelCurImage_ = captioned(this, "btnDelCurImage", "删除选定图片");
  btnDelAllImage_ = captioned(this, "btnDelAllImage", "删除所有图片");
  btnGetAllTmp_ = captioned(this, "btnGetAllTmp", "获取所有模板");
  btnPrintTmp_ = captioned(this, "btnPrintTmp", "打印选定模板");
  btnDelCurTmp_ = captioned(this, "btnDelCurTmp", "删除选定模板");
  btnDelAllTmp_ = captioned(this, "btnDelAllTmp", "删除所有模板");
  btnGetAutoTmp_ = captioned(this, "btnGetAutoTmp", "获取自动模板");
  btnPrintAutoTmp_ = captioned(this, "btnPrintAutoTmp", "打印自动模板");
  btnDeleteAutoTmp_ = captioned(this, "btnDeleteAutoTmp", "删除自动模板");
  btnSwitchAutoform_ = captioned(this, "btnSwitchAutoform", "开启自动标签模式");
  const QList<QPushButton *> imageButtons = {btnGetAllImage_, btnPrintImage_, btnDelCurImage_, btnDelAllImage_};
  const QList<QPushButton *> templateButtons = {btnGetAllTmp_, btnPrintTmp_, btnDelCurTmp_, btnDelAllTmp_};
  const QList<QPushButton *> autoButtons = {btnGetAutoTmp_, btnPrintAutoTmp_, btnDeleteAutoTmp_, btnSwitchAutoform_};
  auto *panes = new QHBoxLayout;
  panes->addLayout(pane(&lblImage_File_, "lblImage_File", "图片：", &lsbImage_, "lsbImage", imageButtons));
  panes->addLayout(pane(&lblTemplate_File_, "lblTemplate_File", "模板：", &lsbTemplate_, "lsbTemplate", templateButtons));
  panes->addLayout(pane(&lblAutoTmp_File_, "lblAutoTmp_File", "自动模板：", &lsbAutoTmp_, "lsbAutoTmp", autoButtons));
  // The template panes start disabled, as designed: pictures are what this window serves.
  lsbTemplate_->setEnabled(false);
  lsbAutoTmp_->setEnabled(false);
  for (QPushButton *b : templateButtons + autoButtons) b->setEnabled(false);

  auto *main = new QVBoxLayout(this);
  main->addWidget(gpbDLFiles_);
  main->addWidget(lblSpace_File_);
  auto *figuresRow = new QHBoxLayout;
  figuresRow->addWidget(figures_.label);
  figuresRow->addWidget(figures_.bar, 1);
  main->addLayout(figuresRow);
  main->addLayout(panes, 1);
  main->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
  setMinimumSize(614, 472);

  connect(Button7_, &QPushButton::clicked, this, &FileManagerWindow::Button7Click);
  // A dropped file goes through UseFile just as a browsed one does, so path, name and kind are set
  // together either way.
  acceptFileDrops(Button7_, 1, [this](const QStringList &files) { UseFile(files.first()); });
  connect(btnDLFile_, &QPushButton::clicked, this, &FileManagerWindow::btnDLFileClick);
  // These two signals also fire when code changes the index. FormShow and InitLanguage therefore
  // block them, or setting up the window would clear the chosen path and the lists.
  connect(cmbFileType_, &QComboBox::currentIndexChanged, this, &FileManagerWindow::cmbFileTypeChange);
  connect(cmbPPL_, &QComboBox::currentIndexChanged, this, &FileManagerWindow::cmbPPLChange);
  // Each button is captured by value and passed on as the sender, which the handler compares with
  // the members to find the action.
  for (QPushButton *b : imageButtons) connect(b, &QPushButton::clicked, this, [this, b] { DoActive_Bitmap(b); });
  for (QPushButton *b : templateButtons) connect(b, &QPushButton::clicked, this, [this, b] { DoActive_Label(b); });
  for (QPushButton *b : autoButtons) connect(b, &QPushButton::clicked, this, [this, b] { DoActive_AutoTmp(b); });
}

FileManagerWindow::~FileManagerWindow() = default;

QString FileManagerWindow::LangText(const char *key) const { return ctx_.LangText(QString::fromLatin1(key)); }

// Reads the storage figures first and then puts the choices back to their first rows. The blockers
// keep cmbFileTypeChange and cmbPPLChange from running for these resets.
void FileManagerWindow::FormShow() {
  GetSpace();
  const QSignalBlocker typeBlocker(cmbFileType_), pplBlocker(cmbPPL_);
  cmbImageTimes_->setCurrentIndex(0);
  cmbPPL_->setCurrentIndex(0);
  cmbFileType_->setCurrentIndex(0);
}

void FileManagerWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  const QSignalBlocker blocker(cmbFileType_);
  // Clearing the list loses its index, so the type is remembered and put back once the translated
  // names are in; -1 becomes 0.
  const int type = cmbFileType_->currentIndex();
  cmbFileType_->clear();
  cmbFileType_->addItems(
      {LangText("FormDLFile_cmbFileType_1"), LangText("FormDLFile_cmbFileType_2"), LangText("FormDLFile_cmbFileType_3")});
  cmbFileType_->setCurrentIndex(std::max(type, 0));
  downloadCaption_ = LangText("msgDL");
  cancelCaption_ = LangText("msgCC");
  switchOnCaption_ = LangText("FormDLFile_btnSwitchAutoform_On");
  switchOffCaption_ = LangText("FormDLFile_btnSwitchAutoform_Off");
  // Setting the state it already has only writes the caption again, now in the new language; a
  // window showing Cancel goes on showing it.
  SetDownloadState(state_);
}

// Returns true only when both figures were read. On failure remaining_ keeps its last value, and
// the next download is measured against that.
bool FileManagerWindow::GetSpace() {
  const auto figures = RunExchange<Result<ops::StorageSpace>>(this, ctx_, ops::GetSpace);
  if (!figures.ok()) {
    const Failure &f = figures.failure();
    // An unanswered figure leaves the line and the capacity as they were.
    if (f.key == storage::kErrNotNumber) ctx_.messages().plain(ctx_.LangText(f.key).arg(f.detail));
    else if (f.cause != Failure::Cause::NoAnswer) ctx_.ShowFailure(f);
    // A reply that is not a figure: the figures are not read, whatever they showed before.
    if (f.cause == Failure::Cause::BadAnswer) ShowStorageFigures(figures_, ctx_, std::nullopt);
    return false;
  }
  // The number limits the next download, while the printer's replies themselves go into the
  // storage line and the figures.
  remaining_ = figures->remaining;
  lblSpace_File_->setText(
      storage::StorageLine(LangText("FormDLF_SpaceInfo"), figures->remainingReply, figures->usedReply));
  lblSpace_File_->setVisible(true);
  ShowStorageFigures(figures_, ctx_, storage::FiguresFromReplies(figures->remainingReply, figures->usedReply));
  return true;
}

void FileManagerWindow::Button7Click() {
  const int type = cmbFileType_->currentIndex();
  // UseFile ignores an empty path, so leaving the file dialog without a choice keeps the earlier
  // file.
  UseFile(chooseFile(type == 0 ? FileKind::Pictures : FileKind::Templates, type == 0 ? kPictureFilter : kTemplateFilter));
}

void FileManagerWindow::UseFile(const QString &path) {
  if (path.isEmpty()) return;
  const int type = cmbFileType_->currentIndex();
  txtFilePath_->setText(path);
  // The name is kept apart from the path because templates are stored under a name made from it,
  // together with the command set.
  chosenName_ = QFileInfo(path).fileName();
  kind_ = type == 0 ? storage::kBitmapsKind : type == 1 ? storage::kLabelsKind : storage::kAutoformKind;
}

void FileManagerWindow::cmbFileTypeChange() {
  const int type = cmbFileType_->currentIndex();
  lblPPL_File_->setVisible(type != 0);
  cmbPPL_->setVisible(type != 0);
  lblImageTimes_->setVisible(type == 0);
  cmbImageTimes_->setVisible(type == 0);
  // The chosen file belonged to the previous type, so it has to be chosen again.
  txtFilePath_->clear();
  kind_ = type == 0 ? storage::kBitmapsKind : type == 1 ? storage::kLabelsKind : storage::kAutoformKind;
}

void FileManagerWindow::cmbPPLChange() {
  lsbImage_->clear();
  lsbTemplate_->clear();
  lsbAutoTmp_->clear();
  // Cleared together with the template list, since DoActive_Label uses a list row as an index into
  // these names.
  templateNames_.clear();
}

void FileManagerWindow::SetDownloadState(DownloadState state) {
  state_ = state;
  // Busy and Failed both show Cancel; only Idle offers a download.
  btnDLFile_->setText(state == DownloadState::Idle ? downloadCaption_ : cancelCaption_);
}

// The result is dropped: a port that could not be released is not reported to the user.
void FileManagerWindow::ReleasePort() { RunExchange<Status>(this, ctx_, ops::ReleasePort); }

// The download button while it says Cancel: a running transfer stops before its next packet
// (and ends the session itself); after a failed one the session ends here.
void FileManagerWindow::CancelDownload() {
  if (transferRunning_) {
    // The transfer stops before its next packet and leaves the printer ready; until it has,
    // there is nothing more to press.
    transferCancel_.cancel();
    btnDLFile_->setEnabled(false);
    return;
  }
  // Reached when no transfer is running, as after one that failed on the way. The window is ready
  // again before the session is ended.
  SetDownloadState(DownloadState::Idle);
  RunExchange<Status>(this, ctx_, ops::EndSession);
}

void FileManagerWindow::btnDLFileClick() {
  const bool picture = cmbFileType_->currentIndex() == 0;
  if (!picture && cmbPPL_->currentText().isEmpty()) {
    ctx_.ShowError(LangText("_Err_Select_PPL"));
    return;
  }
  // Outside Idle the button reads Cancel, so a press has to be handled here before anything can
  // start a second download.
  if (state_ != DownloadState::Idle) {
    CancelDownload();
    return;
  }
  const QString path = txtFilePath_->text();
  // For pictures and templates a missing file is passed over in silence; for the third kind the
  // empty path goes on to CheckFileToStore.
  if (path.isEmpty() && (kind_ == storage::kBitmapsKind || kind_ == storage::kLabelsKind)) return;
  if (const Status checked = ops::CheckFileToStore(path); !checked.ok()) {
    ctx_.ShowFailure(checked.failure());
    return;
  }
  // Something the printer lists under the same name is replaced only when the user says so.
  const QString storedName = picture ? storage::PicturePrinterSideName(path)
                             : kind_ == storage::kLabelsKind
                                 ? storage::TemplatePrinterSideName(chosenName_, cmbPPL_->currentText())
                                 : QString();
  // Only names already fetched into the window can be compared, so a list that was never read
  // gives no match. For templates the stored names are used, as the displayed ones can differ.
  const QStringList listed = picture ? entries(lsbImage_) : templateNames_;
  if (!MayReplace(ctx_, listed, storedName)) return;
  // Busy from here on, so each early return below has to set Idle again, or the button would stay
  // on Cancel with nothing to cancel.
  SetDownloadState(DownloadState::Busy);
  const storage::Pacing pacing = ChosenPacing(chkAckPacing_);
  const std::optional<qint64> remaining = remaining_;
  if (picture) {
    if (scratchPath_.isEmpty()) {
      ctx_.ShowFailure(Failure::of(Failure::Cause::Local, QStringLiteral("_E_IC"), 0, Failure::Shape::TextOnly)
                           .withDetail(QStringLiteral("No folder to convert the picture in.")));
      SetDownloadState(DownloadState::Idle);
      return;
    }
    // The magnifications are written with a decimal point, which toFloat reads the same in every
    // locale: "1.5" gives 1.5. The job captures this struct by copy and so reads no member of the
    // window while it runs.
    const ops::PictureDownload download{path, scratchPath_, cmbImageTimes_->currentText().toFloat(), remaining, pacing};
    Transfer(storage::kBitmapsKind, [download](PrinterLink &link, const ops::TransferHooks &hooks) {
      return ops::DownloadPicture(link, download, hooks);
    });
    return;
  }
  // Read only when it fits the storage the printer told.
  const Result<QByteArray> bytes = ops::ReadFileToStore(path, remaining);
  if (!bytes.ok()) {
    ShowDownloadFailure(bytes.failure());
    SetDownloadState(DownloadState::Idle);
    return;
  }
  const ops::StoredFileDownload download{kind_, storage::TemplatePrinterSideName(chosenName_, cmbPPL_->currentText()),
                                         bytes.value(), remaining, pacing};
  Transfer(kind_, [download](PrinterLink &link, const ops::TransferHooks &hooks) {
    return ops::DownloadStoredFile(link, download, hooks);
  });
}

void FileManagerWindow::ShowProgress(qint64 sent, qint64 packets) {
  if (sent < 0) return;  // the printer has not said "OK" yet
  // The hidden bar marks the first call of a transfer: range and total are set once, and later
  // calls move only the value. With 120 packets the range is 0 to 120, and 30 sent shows 30.
  // HideProgress must therefore run before each transfer, or the range of the last one would
  // remain.
  if (!ProgressBar2_->isVisible()) {
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy animation instead of a
    // value.
    ProgressBar2_->setRange(0, static_cast<int>(std::max<qint64>(packets, 1)));
    Label2_->setText(storage::FillPattern(LangText("FormDLF_DLI2"), QString(), QString::number(packets * kKbPerPacket)));
    for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, ProgressBar2_, Label1_, Label2_})
      w->setVisible(true);
  }
  ProgressBar2_->setValue(static_cast<int>(sent));
  Label1_->setText(QString::number(sent * kKbPerPacket));
}

void FileManagerWindow::HideProgress() {
  for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, ProgressBar2_, Label1_, Label2_}) w->setVisible(false);
}

void FileManagerWindow::ShowDownloadFailure(const Failure &f) {
  // No room: the sizes and the way out, under the warning title.
  if (f.key == ops::kErrStorageFull) ctx_.messages().error(LangText("_MSG_Title_Warn"), ctx_.FailureWords(f));
  else if (f.key == storage::kErrNotNumber) ctx_.messages().plain(ctx_.LangText(f.key).arg(f.detail));
  else ctx_.ShowFailure(f);
}

// Runs one download from start to final message. The job does the sending, while this method owns
// what surrounds it: the cancel token, the counter, the progress display, the button state and the
// refresh afterwards. kind must be the kind the job stores, since it decides which list is read
// again.
void FileManagerWindow::Transfer(const QString &kind, const StoredFileJob &job) {
  // A new token for each transfer, so that an earlier cancel does not stop this one.
  transferCancel_ = CancelToken();
  HideProgress();
  // Shared by the job, the tick and this method, so the counter lives as long as the last of them
  // needs it.
  auto counter = std::make_shared<ops::TransferCounter>();
  // Until the printer has said "OK" to the start nothing counts as sent.
  auto sent = [counter] { return counter->packets.load() < 0 ? qint64(-1) : counter->sent.load(); };
  ExchangeOptions options;
  options.cancel = transferCancel_;
  options.keepEnabled = {btnDLFile_};  // the transfer's own Cancel
  options.offerCancel = false;
  options.onTick = [this, sent, counter] { ShowProgress(sent(), counter->packets); };
  // True exactly while the exchange runs. The window stays live during it, so CancelDownload can
  // be called from inside this call and uses the flag to tell a running transfer from a failed
  // one.
  transferRunning_ = true;
  const auto result = RunExchange<Result<ops::StoredFileSent>>(
      this, ctx_,
      [job, counter](PrinterLink &link) {
        ops::TransferHooks hooks;
        hooks.counter = counter.get();
        return job(link, hooks);
      },
      options);
  transferRunning_ = false;
  // CancelDownload disabled the button when it asked the transfer to stop, so it is enabled again
  // whatever the outcome.
  btnDLFile_->setEnabled(true);
  // The last tick may have come before the last packet was counted; this shows the final figure.
  ShowProgress(sent(), counter->packets);
  if (result.cancelled()) {
    SetDownloadState(DownloadState::Idle);
    ShowCancelOutcome(ctx_, result.failure());
    // A partial file that may still be there is shown, so that it can be deleted.
    if (result.failure().key == ops::kCancelPartialKept) FetchKind(kind);
    return;
  }
  if (!result.ok()) {
    const Failure &f = result.failure();
    ShowDownloadFailure(f);
    // Refused before the printer was asked to store anything (no room, a picture it cannot take,
    // no width limit read): the window is ready for the next download. A transfer that failed on
    // the way keeps Cancel, which ends the session.
    const bool refused = !counter->asked;
    if (refused) HideProgress();
    SetDownloadState(refused ? DownloadState::Idle : DownloadState::Failed);
    return;
  }
  // What the printer holds now, then its storage.
  FetchKind(kind);
  // Also renews remaining_, so the next download is measured against what is left after this one.
  // The port is released last, once both reads are done.
  GetSpace();
  SetDownloadState(DownloadState::Idle);
  ReleasePort();
  const QString note = PacingNote(ctx_, result->fellBackAfter);
  ctx_.ShowInfo(LangText("_DownloadSuccess") + (note.isEmpty() ? QString() : "\n" + note));
}

void FileManagerWindow::FetchKind(const QString &kind) {
  if (kind == storage::kBitmapsKind) FetchBitmaps();
  else if (kind == storage::kLabelsKind) FetchTemplates();
  else FetchAutoform();
}

void FileManagerWindow::ShowNothingSelected(const QString &textKey) {
  // The port is released before the message opens, so it is not held while the user reads it.
  ReleasePort();
  ctx_.messages().information(LangText("_MSG_Title_Warn"), ctx_.LangText(textKey));
}

void FileManagerWindow::FetchBitmaps() {
  const auto reply = RunExchange<Result<QString>>(
      this, ctx_, [](PrinterLink &link) { return ops::FetchStoredList(link, storage::kBitmapsKind); });
  // No answer or an empty one: the list stays as it was, the port held.
  if (!reply.ok()) {
    if (reply.failure().cause != Failure::Cause::NoAnswer) ctx_.ShowFailure(reply.failure());
    return;
  }
  const auto items = storage::ParseItemList(reply.value());
  // A reply that does not parse leaves the list alone; it is cleared only when there is something
  // to put in its place.
  if (!items) return;
  lsbImage_->clear();
  AddOutsideItems(lsbImage_, *items);
}

void FileManagerWindow::FetchTemplates() {
  const auto reply = RunExchange<Result<QString>>(
      this, ctx_, [](PrinterLink &link) { return ops::FetchStoredList(link, storage::kLabelsKind); });
  if (!reply.ok()) {
    if (reply.failure().cause != Failure::Cause::NoAnswer) ctx_.ShowFailure(reply.failure());
    return;
  }
  const auto list = storage::ParseTemplateList(reply.value());
  if (!list) return;
  lsbTemplate_->clear();
  // Both lists come from the same parse and are replaced together: the displayed name in the
  // widget, the stored name at the same index in templateNames_.
  AddOutsideItems(lsbTemplate_, list->shownNames);
  templateNames_ = list->listedNames;  // the stored name at each listed position
}

void FileManagerWindow::FetchAutoform() {
  const auto replies = RunExchange<Result<ops::AutoformReplies>>(this, ctx_, ops::ReadAutoform);
  if (!replies.ok()) {
    if (replies.failure().cause != Failure::Cause::NoAnswer) ctx_.ShowFailure(replies.failure());
    return;
  }
  const auto entry = storage::ParseAutoform(replies->reply);
  if (!entry) return;
  // Printing and deleting use this stored name; the row in the list only displays it.
  autoformName_ = entry->storedName;
  lsbAutoTmp_->clear();
  AddOutsideItems(lsbAutoTmp_, {entry->shownName});
  // The caption doubles as the record of the printer's switch: DoActive_AutoTmp reads it back to
  // decide which way to switch next.
  btnSwitchAutoform_->setText(storage::IsAutoformOn(replies->switchReply) ? switchOnCaption_ : switchOffCaption_);
}

// Deletes what the list shows, after a question naming the items. storedNames is null when the
// list items themselves carry the names; otherwise it is cut to the number of rows, so that
// nothing the user cannot see is deleted.
void FileManagerWindow::DeleteAll(const QString &kind, QListWidget *list, QStringList *storedNames) {
  const QStringList names = storedNames ? storedNames->mid(0, list->count()) : entries(list);
  if (!AskBeforeTouching(ctx_, DeleteAllQuestion(ctx_, names))) return;
  const ops::DeleteAllOutcome outcome = RunExchange<ops::DeleteAllOutcome>(
      this, ctx_, [kind, names](PrinterLink &link) { return ops::DeleteStoredItems(link, kind, names); });
  // The printer answers no delete: every line that went out counts as done.
  for (int i = 0; i < outcome.sent && list->count() > 0; ++i) {
    delete list->takeItem(0);
    if (storedNames && !storedNames->isEmpty()) storedNames->removeFirst();
  }
  if (!outcome.status.ok()) {
    ctx_.ShowFailure(outcome.status.failure());
    // Nothing went out, so the storage cannot have changed and there are no figures to read again.
    if (outcome.sent == 0) return;
  }
  RefreshFigures();
}

void FileManagerWindow::RefreshFigures() {
  // What is free now; the port goes back as the action left it.
  GetSpace();
  ReleasePort();
}

// Prints or deletes one item. row must be the row of name in the list at the time of the call,
// because after a delete that row is removed without searching for it. Only "delete" asks the user
// first.
void FileManagerWindow::RunItemAction(const QString &action, const QString &kind, const QString &name, QListWidget *list,
                               int row, QStringList *storedNames) {
  if (action == QLatin1String("delete") && !AskBeforeTouching(ctx_, DeleteOneQuestion(ctx_, name))) {
    ReleasePort();  // as after any action of the panes
    return;
  }
  const Status sent = RunExchange<Status>(this, ctx_, [action, kind, name](PrinterLink &link) {
    return ops::RunStoredItemAction(link, action, kind, name);
  });
  if (!sent.ok()) {
    ctx_.ShowFailure(sent.failure());
    return;
  }
  // Printing changes neither the list nor the storage, so it ends here.
  if (action != QLatin1String("delete")) return;
  // takeItem hands ownership to the caller, hence the delete. The stored name at the same row goes
  // too, or each later row would act on its neighbour's name.
  delete list->takeItem(row);
  if (storedNames && row < storedNames->size()) storedNames->removeAt(row);
  RefreshFigures();
}

void FileManagerWindow::DoActive_Bitmap(QPushButton *sender) {
  if (sender == btnGetAllImage_) {
    FetchBitmaps();
  } else if (sender == btnDelAllImage_) {
    DeleteAll(storage::kBitmapsKind, lsbImage_, nullptr);
  } else {
    // Print and delete both need a selected row; the two buttons that work on the whole list are
    // handled before this.
    const int row = selectedRow(lsbImage_);
    if (row < 0) {
      ShowNothingSelected(QStringLiteral("FormDLFile_MSGNoImage"));
      return;
    }
    RunItemAction(sender == btnPrintImage_ ? QStringLiteral("print") : QStringLiteral("delete"), storage::kBitmapsKind,
                  OutsideText(lsbImage_->item(row)), lsbImage_, row, nullptr);
  }
}

void FileManagerWindow::DoActive_Label(QPushButton *sender) {
  if (sender == btnGetAllTmp_) {
    FetchTemplates();
  } else if (sender == btnDelAllTmp_) {
    DeleteAll(storage::kLabelsKind, lsbTemplate_, &templateNames_);
  } else {
    const int row = selectedRow(lsbTemplate_);
    // The second test covers a list with more rows than stored names, where at(row) would be out
    // of range.
    if (row < 0 || row >= templateNames_.size()) {
      ShowNothingSelected(QStringLiteral("FormDLFile_MSGNoTemplate"));
      return;
    }
    RunItemAction(sender == btnPrintTmp_ ? QStringLiteral("print") : QStringLiteral("delete"), storage::kLabelsKind,
                  templateNames_.at(row), lsbTemplate_, row, &templateNames_);
  }
}

void FileManagerWindow::DoActive_AutoTmp(QPushButton *sender) {
  if (sender == btnGetAutoTmp_) {
    FetchAutoform();
  } else if (sender == btnSwitchAutoform_) {
    // Anything but the "on" caption counts as off and asks for on. With the "on" caption shown, on
    // becomes false, and the caption changes only after the command was sent.
    const bool on = btnSwitchAutoform_->text() != switchOnCaption_;
    const Status sent = RunExchange<Status>(this, ctx_, [on](PrinterLink &link) { return ops::SwitchAutoform(link, on); });
    if (!sent.ok()) {
      ctx_.ShowFailure(sent.failure());
      return;
    }
    btnSwitchAutoform_->setText(on ? switchOnCaption_ : switchOffCaption_);
  } else {
    const int row = selectedRow(lsbAutoTmp_);
    if (row < 0) {
      ShowNothingSelected(QStringLiteral("FormDLFile_MSGNoTemplate"));
      return;
    }
    // The name comes from the last fetch, not from the selected row, which serves only to remove
    // the line after a delete.
    RunItemAction(sender == btnPrintAutoTmp_ ? QStringLiteral("print") : QStringLiteral("delete"),
                  storage::kAutoformKind, autoformName_, lsbAutoTmp_, row, nullptr);
  }
}

// The port this window held goes with it.
void FileManagerWindow::done(int result) {
  // QDialog ends accept, reject and closing the window through done, so this covers them all. The
  // posted step captures nothing of the window and does not depend on it still existing.
  PostExchange(ctx_, ctx_.current, [](PrinterLink &link) { link.session().PortRelease(); });
  QDialog::done(result);
}
