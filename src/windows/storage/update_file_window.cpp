/*
 * Reads a chosen update file, walks it into sections, lists them one at a time on a timer, and
 * sends the file to the printer once the user has confirmed. UseFile() sets file_ and layout_ as a
 * pair; the listing, the acceptance check, the question and the transfer all work from that pair
 * and do not read the file on disk again. While a listing runs, the download is blocked. The base
 * class runs the transfer and calls back into this window for progress, for the question before a
 * stop and for closing.
 */
#include "windows/storage/update_file_window.h"

#include "base/control_chars.h"
#include "base/services.h"
#include "ops/app_context.h"
#include "ops/input_files.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {
// Inspecting a file waits this long after reading each section header and after skipping its data.
constexpr int kInspectWaitMs = 50;
// Widths in pixels for the four columns in order, which are also the least that
// FitColumnsToHeaders() gives them.
const int kColumnWidths[] = {220, 100, 100, 100};

// Replaces {1} with the first value, {2} with the second and so on, wherever the marks stand in
// the text: "{2} of {1}" with the values 8 and 3 becomes "3 of 8". Translations can therefore put
// the values in another order or leave one out.
QString fill(QString text, const QStringList &values) {
  for (int i = 0; i < values.size(); ++i) text.replace(QStringLiteral("{%1}").arg(i + 1), values[i]);
  return text;
}
}  // namespace

const WindowTextRules &UpdateFileWindow::textRules() {
  // The download button, "..." and the progress lines are set by the window.
  static const WindowTextRules rules{"FormGDL",
                                     {{"lblSelectFile", "FormDownloadFile_TSPL_lblImagesList"},
                                      {"btnClose", "_Close"},
                                      {"btnDownload", ""},
                                      {"Button2", ""},
                                      {"lblProgressInfo", ""},
                                      {"lblSectionInfo", ""}},
                                     "FormGDL_Caption"};
  return rules;
}

UpdateFileWindow::UpdateFileWindow(AppContext &ctx, QWidget *parent) : PacketDownloadWindow(ctx, parent) {
  setObjectName("FormGDL");
  setModal(true);
  setWindowTitle("frmGDL");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lvDetails_ = named<QTableWidget>(this, "lvDetails");
  lvDetails_->setColumnCount(4);
  lvDetails_->setHorizontalHeaderLabels({"File Name", "File Size(Byte)", "Version", "Type"});
  for (int c = 0; c < 4; ++c) lvDetails_->setColumnWidth(c, kColumnWidths[c]);
  lvDetails_->setShowGrid(true);
  lvDetails_->verticalHeader()->setVisible(false);
  lvDetails_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDetails_->setSelectionBehavior(QAbstractItemView::SelectRows);

  gpbSelectFile_ = named<QGroupBox>(this, "gpbSelectFile");
  gpbSelectFile_->setTitle(QStringLiteral("更新文件"));
  lblSelectFile_ = named<QLabel>(gpbSelectFile_, "lblSelectFile");
  lblSelectFile_->setText(QStringLiteral("选择文件："));
  // The file is chosen with "..." only: what the box names is always what was read and listed.
  txtFileName_ = named<QLineEdit>(gpbSelectFile_, "txtFileName");
  txtFileName_->setReadOnly(true);
  Button2_ = named<QPushButton>(gpbSelectFile_, "Button2");
  Button2_->setText("...");
  auto *fileRow = new QHBoxLayout(gpbSelectFile_);
  fileRow->addWidget(lblSelectFile_);
  fileRow->addWidget(txtFileName_, 1);
  fileRow->addWidget(Button2_);

  btnDownload_ = named<QPushButton>(this, "btnDownload");
  btnDownload_->setText(QStringLiteral("下载"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  lblProgressInfo_ = named<QLabel>(this, "lblProgressInfo");
  lblSectionInfo_ = named<QLabel>(this, "lblSectionInfo");
  proDLFont_ = named<QProgressBar>(this, "proDLFont");
  // These stay hidden until btnDownloadClick() shows them, and inspectionDone() hides them again
  // after another file has been listed.
  for (QWidget *w : {static_cast<QWidget *>(lblProgressInfo_), static_cast<QWidget *>(lblSectionInfo_),
                     static_cast<QWidget *>(proDLFont_)})
    w->setVisible(false);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnDownload_);
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout(this);
  main->addWidget(lvDetails_, 1);
  main->addWidget(gpbSelectFile_);
  main->addWidget(lblProgressInfo_);
  main->addWidget(lblSectionInfo_);
  main->addWidget(proDLFont_);
  main->addLayout(buttons);
  // At least 569 by 303, and larger when the layout asks for more. The hidden progress lines do
  // not count in the size hint, so once shown they take their room from the table, the one
  // stretching row.
  setFixedSize(QSize(569, 303).expandedTo(sizeHint()));

  connect(Button2_, &QPushButton::clicked, this, &UpdateFileWindow::Button2Click);
  acceptFileDrops(Button2_, 1, [this](const QStringList &files) { UseFile(files.first()); });
  connect(btnDownload_, &QPushButton::clicked, this, &UpdateFileWindow::btnDownloadClick);
  connect(btnClose_, &QPushButton::clicked, this, &UpdateFileWindow::btnCloseClick);
}

void UpdateFileWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  setCaptions(ctx_.LangText("FormDownloadFile_TSPL_btnDownload"), ctx_.LangText("FormDownloadFile_TSPL_btnDownload1"));
  progressText_ = ctx_.LangText("FormGDL_lblProgressInfo");
  lvDetails_->setHorizontalHeaderLabels({ctx_.LangText("FormGDL_lvDetails_Col1"), ctx_.LangText("FormGDL_lvDetails_Col2"),
                                         ctx_.LangText("FormGDL_lvDetails_Col3"), ctx_.LangText("FormGDL_lvDetails_Col4")});
}

void UpdateFileWindow::FormShow() { FitColumnsToHeaders(); }

void UpdateFileWindow::FitColumnsToHeaders() {
  // Each column as designed, or wider when its caption in this language and font needs more.
  QHeaderView *header = lvDetails_->horizontalHeader();
  for (int c = 0; c < 4; ++c) lvDetails_->setColumnWidth(c, qMax(kColumnWidths[c], header->sectionSizeHint(c)));
  int columns = 0;
  for (int c = 0; c < 4; ++c) columns += lvDetails_->columnWidth(c);
  // The window keeps room for all four columns side by side.
  const int extra = columns - (lvDetails_->viewport()->width() > 0 ? lvDetails_->viewport()->width() : columns);
  // Columns of 560 in a viewport of 540 make extra 20, and the window grows by that much. A
  // viewport without a width counts as fitting. The constructor fixed the size, so a new fixed
  // width is needed where a plain resize would have no effect.
  if (extra > 0) setFixedWidth(width() + extra);
}

// ---- choosing and inspecting a file ----

void UpdateFileWindow::Button2Click() { UseFile(chooseFile(FileKind::UpdateFiles)); }

void UpdateFileWindow::UseFile(const QString &path) {
  if (path.isEmpty()) return;
  txtFileName_->setText(path);
  // Only the new file's sections are listed: the list is what the download will send.
  lvDetails_->setRowCount(0);
  // Emptied before the read, so that a file that cannot be read does not leave the previous file's
  // bytes behind under the new name.
  file_.clear();
  layout_ = {};
  // Only a regular file of a size a printer takes is read: a device or a pipe is refused at once.
  const Result<QByteArray> read = ops::ReadUserFile(path, kLargestPrinterFile);
  if (!read.ok()) {
    ctx_.ShowFailure(read.failure());
    return;
  }
  file_ = read.value();
  layout_ = storage::WalkUpdateFile(file_);
  inspecting_ = true;
  btnDownload_->setEnabled(false);
  // Each listing takes its own number, and its timer steps carry that number along. A step whose
  // number is no longer the current one returns without adding a row.
  const int generation = ++inspection_;
  // Without sections there is no row to wait for, and listSection(0) would reach past the end of
  // an empty list.
  if (layout_.sections.isEmpty()) inspectionDone();
  else QTimer::singleShot(kInspectWaitMs, this, [this, generation] { listSection(0, generation); });
}

// One section per step, the window repainting between them: its row after the wait that follows
// its header, the next section after the wait that follows its data.
void UpdateFileWindow::listSection(int index, int generation) {
  if (generation != inspection_) return;
  const storage::UpdateSection &s = layout_.sections.at(index);
  const int row = lvDetails_->rowCount();
  lvDetails_->insertRow(row);
  const QStringList cells{VisibleText(s.name), QString::number(s.dataSize), VisibleText(s.version), QString::number(s.type)};
  for (int c = 0; c < cells.size(); ++c) lvDetails_->setItem(row, c, new QTableWidgetItem(cells[c]));
  // Two waits lie between one row and the next. With two sections the rows appear after about 50
  // and 150 ms, and inspectionDone() follows at about 200 ms.
  QTimer::singleShot(kInspectWaitMs, this, [this, index, generation] {
    if (generation != inspection_) return;
    if (index + 1 < layout_.sections.size()) {
      QTimer::singleShot(kInspectWaitMs, this, [this, index, generation] { listSection(index + 1, generation); });
      return;
    }
    inspectionDone();
  });
}

void UpdateFileWindow::inspectionDone() {
  inspecting_ = false;
  btnDownload_->setEnabled(true);
  for (QWidget *w : {static_cast<QWidget *>(lblProgressInfo_), static_cast<QWidget *>(lblSectionInfo_),
                     static_cast<QWidget *>(proDLFont_)})
    w->setVisible(false);
  // Told only after the rows are in place, so the user sees which sections were found. The
  // download button is enabled even for a refused file; btnDownloadClick() checks again and
  // repeats the message.
  if (!fileAccepted()) ctx_.ShowError(refusalText());
}

// Both halves are needed: ok says the walk itself met no error, while the second check holds the
// sections against the full size of the file, so that bytes belonging to no section refuse it.
bool UpdateFileWindow::fileAccepted() const { return layout_.ok && storage::TilesExactly(layout_, file_.size()); }

QString UpdateFileWindow::refusalText() const {
  // A walk that succeeded but does not cover the file exactly has no error key of its own, so the
  // general layout error stands in for it. Either text gets the offset.
  return ctx_.LangText(layout_.ok ? storage::kUpdateLayoutError : layout_.errorKey).arg(layout_.errorOffset);
}

// ---- the update ----

void UpdateFileWindow::sendingChanged(bool sending) { Button2_->setEnabled(!sending); }

void UpdateFileWindow::showProgress() {
  const qint64 sent = progress_.steps.load();
  const qint64 total = layout_.packetCount;
  proDLFont_->setValue(static_cast<int>(std::min(sent, total)));
  lblProgressInfo_->setText(fill(progressText_, {QString::number(total), QString::number(sent)}));
  // With 40 packets, 39 sent still shows the position in the file, while 40 sent shows the status
  // reads left, provided the state is still Sending. In another state the position is shown
  // whatever the count.
  if (sent < total || state() != State::Sending) {
    const ops::UpdatePosition at = ops::UpdatePositionAt(layout_, sent);
    lblSectionInfo_->setText(fill(ctx_.LangText("FormGDL_lblSectionInfo"),
                                  {QString::number(at.section), QString::number(at.sections),
                                   QString::number(at.bytes), QString::number(at.totalBytes)}));
  } else {
    // Everything is sent; the printer checks and stores the update before it answers.
    const int left = ops::FinalStatusReadsLeft(progress_.finalReads.load());
    lblSectionInfo_->setText(fill(ctx_.LangText("FormGDL_lblFinalStatus"), {QString::number(left)}));
  }
}

void UpdateFileWindow::btnDownloadClick() {
  // The base class gets the press first: during a transfer the same button serves to stop it, and
  // nothing below may start a second one.
  if (pressStopsOrCloses()) return;
  if (inspecting_) return;
  const QString path = txtFileName_->text();
  // An empty box fails here as well as a file removed since it was chosen. This looks at the path
  // only; what gets sent is still the copy in file_.
  if (!QFileInfo(path).isFile()) {
    ctx_.ShowError(ctx_.LangText("_Err_FileNotExist"));
    return;
  }
  if (!fileAccepted()) {
    ctx_.ShowError(refusalText());
    return;
  }
  const QString question =
      fill(ctx_.LangText("FormGDL_MSGConfirm"),
           {path, QString::number(layout_.sections.size()), QString::number(file_.size()), ctx_.current.PrinterName,
            ctx_.current.PortString});
  if (!ctx_.Confirm(question)) return;

  // Both counters go back to zero before the progress lines appear, so that they do not open with
  // the figures of the last run.
  progress_.steps = 0;
  progress_.finalReads = 0;
  // The bar counts packets and takes an int, so its upper end is held at INT_MAX before the cast.
  proDLFont_->setRange(0, static_cast<int>(std::min<qint64>(layout_.packetCount, INT_MAX)));
  proDLFont_->setValue(0);
  for (QWidget *w : {static_cast<QWidget *>(lblProgressInfo_), static_cast<QWidget *>(lblSectionInfo_),
                     static_cast<QWidget *>(proDLFont_)})
    w->setVisible(true);
  // The work captures its own QByteArray, which shares the bytes rather than duplicating them and
  // no longer depends on the member.
  const QByteArray file = file_;
  const ops::DownloadOutcome outcome = runDownload(
      [file](PrinterLink &link, ops::DownloadProgress *progress) { return ops::InstallUpdateFile(link, file, progress); },
      100);

  // A cancel is neither success nor failure here, and it gets no message box.
  const bool failed = !outcome.status.ok() && !outcome.status.cancelled();
  if (outcome.status.ok()) ctx_.ShowInfo(ctx_.LangText("_DownloadSuccess"));
  else if (failed) ctx_.ShowError(ops::FillFailureText(outcome.status.failure(), ctx_.FailureText(outcome.status.failure())));
  // Last on purpose: it may close the window, and the outcome has to be told before that.
  closeIfAsked();
}

bool UpdateFileWindow::mayStop() { return ctx_.Confirm(ctx_.LangText("FormGDL_MSGConfirmStop")); }

// A listing still running ends with the window.
void UpdateFileWindow::closing() { ++inspection_; }
