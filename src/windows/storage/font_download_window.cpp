#include "windows/storage/font_download_window.h"

#include "windows/common/widget_helpers.h"

#include "ops/app_context.h"
#include "base/services.h"
#include "ops/fonts.h"
#include "storage/storage_figures.h"
#include "windows/storage/storage_window_helpers.h"
#include "windows/storage/transfer_window_helpers.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/window_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Designed size of the window's client area; the layouts may make it larger, never smaller.
constexpr int kDesignedWidth = 614;
constexpr int kDesignedHeight = 472;
// The counts are shown in KB, one per packet.
constexpr qint64 kKbPerPacket = 1;

const QString kTitleWarn = QStringLiteral("_MSG_Title_Warn");
const QString kNoFontSelected = QStringLiteral("FormDLF_NoFontSelected");
}  // namespace

const WindowTextRules &FontDownloadWindow::textRules() {
  static const WindowTextRules rules{"FormDLF",
                                     {{"btnDLFont", "msgDL"},
                                      {"lblProgressInfo_F", "FormDLF_ProgressInfo"},
                                      // set by the window: the counts, the storage line, "..."
                                      {"Label1", ""},
                                      {"Label2", ""},
                                      {"lblSpace_Font", ""},
                                      {"lblSpaceFigures", ""},
                                      {"Button2", ""},
                                      {"chkAckPacing", kAckPacingKey}},
                                     {}};
  return rules;
}

QStringList FontDownloadWindow::languageKeys() {
  return {"FormDLF_Caption",
          "FormDLF_lblFontID",
          "FormDLF_lblSelectFont",
          "FormDLF_lvFontsItem1",
          "FormDLF_lblTestTextF",
          "FormDLF_btnDeleteCurFont",
          "FormDLF_btnDeleteAllFont",
          "FormDLF_btnTestFont",
          "FormDLF_ProgressInfo",
          "FormDLF_SpaceInfo",
          "FormDLF_DLI2",
          kNoFontSelected,
          "msgDL",
          "msgCC",
          "FormGDL_ErrIO",
          "_Err_CheckSum",
          "_DownloadSuccess",
          kAckPacingKey,
          kAckPacingHintKey,
          ops::kAckPacingFellBack,
          ops::kCancelNothingStored,
          ops::kCancelFileNotEnded,
          ops::kCancelPartialKept,
          "_Err_SaveSettings",
          "_Err_OpenPort",
          "_Err_WriteData",
          "_Err_NotNumber",
          ops::kErrStorageFull,
          ops::kErrEmptyFile,
          "_Err_NoFileChosen",
          "_Err_FileNotExist",
          "_Err_ReadFile",
          kTitleWarn,
          storage::kFreeOfTotalKey,
          storage::kFiguresNotReadKey,
          kDeleteOneTipKey,
          kDeleteAllTipKey,
          kReplaceTipKey};
}

FontDownloadWindow::FontDownloadWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {
  setObjectName("FormDLF");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowTitle(QStringLiteral("字库下载"));

  lblFontID_ = named<QLabel>(this, "lblFontID");
  lblFontID_->setText(QStringLiteral("字体ID："));
  cmbFontID_ = named<QComboBox>(this, "cmbFontID");
  lblSelectFont_ = named<QLabel>(this, "lblSelectFont");
  lblSelectFont_->setText(QStringLiteral("选择字库："));
  txtFilePath_F_ = named<QLineEdit>(this, "txtFilePath_F");
  txtFilePath_F_->setReadOnly(true);
  Button2_ = named<QPushButton>(this, "Button2");
  Button2_->setText("...");
  btnDLFont_ = named<QPushButton>(this, "btnDLFont");
  btnDLFont_->setText(QStringLiteral("下载"));
  chkAckPacing_ = AddPacingChoice(this, ctx_);

  lblProgressInfo_F_ = named<QLabel>(this, "lblProgressInfo_F");
  lblProgressInfo_F_->setText("Download:");
  Label1_ = named<QLabel>(this, "Label1");
  Label1_->setText("{0}");
  Label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2_ = named<QLabel>(this, "Label2");
  Label2_->setText(" KB / {1} KB");
  proDLFont_ = named<QProgressBar>(this, "proDLFont");
  proDLFont_->setTextVisible(false);
  for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, Label1_, Label2_, proDLFont_}) w->setVisible(false);

  lblSpace_Font_ = named<QLabel>(this, "lblSpace_Font");
  lblSpace_Font_->setVisible(false);
  figures_ = AddStorageFigures(this);

  lvFonts_ = named<QTableWidget>(this, "lvFonts");
  lvFonts_->setColumnCount(2);
  lvFonts_->setHorizontalHeaderLabels({"ID", QStringLiteral("字体文件名称")});
  lvFonts_->setColumnWidth(0, 40);
  lvFonts_->setColumnWidth(1, 140);
  lvFonts_->horizontalHeader()->setStretchLastSection(true);
  lvFonts_->verticalHeader()->setVisible(false);
  lvFonts_->setShowGrid(true);
  lvFonts_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFonts_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvFonts_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  lblTestTextF_ = named<QLabel>(this, "lblTestTextF");
  lblTestTextF_->setText(QStringLiteral("请输入测试文本：(长度<256)"));
  rtTestText_ = named<QPlainTextEdit>(this, "rtTestText");
  rtTestText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  btnTestFont_ = named<QPushButton>(this, "btnTestFont");
  btnTestFont_->setText(QStringLiteral("打印测试文本"));
  btnTestFont_->setEnabled(false);
  btnDeleteCurFont_ = named<QPushButton>(this, "btnDeleteCurFont");
  btnDeleteCurFont_->setText(QStringLiteral("删除选定字体"));
  btnDeleteAllFont_ = named<QPushButton>(this, "btnDeleteAllFont");
  btnDeleteAllFont_->setText(QStringLiteral("删除所有字体"));

  // Download: number, file, button; the progress display below them.
  auto *fileGrid = new QGridLayout;
  fileGrid->addWidget(lblFontID_, 0, 0);
  fileGrid->addWidget(cmbFontID_, 0, 1);
  fileGrid->addWidget(lblSelectFont_, 1, 0);
  fileGrid->addWidget(txtFilePath_F_, 1, 1);
  fileGrid->addWidget(Button2_, 1, 2);
  fileGrid->addWidget(btnDLFont_, 1, 3);
  fileGrid->addWidget(chkAckPacing_, 0, 2, 1, 2);
  fileGrid->setColumnStretch(1, 1);
  auto *progressRow = new QHBoxLayout;
  progressRow->addWidget(lblProgressInfo_F_);
  progressRow->addWidget(proDLFont_, 1);
  progressRow->addWidget(Label1_);
  progressRow->addWidget(Label2_);
  // The stored fonts on the left; the test text and the buttons on the right.
  auto *side = new QVBoxLayout;
  side->addWidget(lblTestTextF_);
  side->addWidget(rtTestText_, 1);
  side->addWidget(btnTestFont_);
  side->addSpacing(12);
  side->addWidget(btnDeleteCurFont_);
  side->addWidget(btnDeleteAllFont_);
  auto *lower = new QHBoxLayout;
  lower->addWidget(lvFonts_, 1);
  lower->addLayout(side, 1);
  auto *main = new QVBoxLayout(this);
  main->addLayout(fileGrid);
  main->addLayout(progressRow);
  main->addWidget(lblSpace_Font_);
  auto *figuresRow = new QHBoxLayout;
  figuresRow->addWidget(figures_.label);
  figuresRow->addWidget(figures_.bar, 1);
  main->addLayout(figuresRow);
  main->addLayout(lower, 1);
  // The progress row keeps its height while hidden, so nothing jumps when a transfer starts.
  for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, Label1_, Label2_, proDLFont_, lblSpace_Font_}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
  }

  // Enter in the number box or the list must not start a download or a delete.
  for (QPushButton *b : {Button2_, btnDLFont_, btnTestFont_, btnDeleteCurFont_, btnDeleteAllFont_}) b->setAutoDefault(false);

  connect(Button2_, &QPushButton::clicked, this, &FontDownloadWindow::Button2Click);
  acceptFileDrops(Button2_, 1, [this](const QStringList &files) { UseFile(files.first()); });
  connect(btnDLFont_, &QPushButton::clicked, this, &FontDownloadWindow::btnDLFontClick);
  connect(btnTestFont_, &QPushButton::clicked, this, &FontDownloadWindow::btnTestFontClick);
  connect(btnDeleteCurFont_, &QPushButton::clicked, this, [this] { btnDeleteCurFontClick(false); });
  connect(btnDeleteAllFont_, &QPushButton::clicked, this, [this] { btnDeleteCurFontClick(true); });
  connect(lvFonts_, &QTableWidget::itemSelectionChanged, this, &FontDownloadWindow::lvFontsClick);
  connect(rtTestText_, &QPlainTextEdit::textChanged, this, [this] {
    // Typed or pasted text beyond the limit is cut, as the designed box does.
    if (rtTestText_->toPlainText().size() <= kTestTextMaxLength) return;
    QTextCursor cursor = rtTestText_->textCursor();
    const int at = std::min(cursor.position(), kTestTextMaxLength);
    rtTestText_->setPlainText(rtTestText_->toPlainText().left(kTestTextMaxLength));
    cursor = rtTestText_->textCursor();
    cursor.setPosition(at);
    rtTestText_->setTextCursor(cursor);
  });

  captionDownload_ = QStringLiteral("下载");
  setMinimumSize(kDesignedWidth, kDesignedHeight);
}

FontDownloadWindow::~FontDownloadWindow() = default;

void FontDownloadWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  lvFonts_->horizontalHeaderItem(1)->setText(ctx_.LangText("FormDLF_lvFontsItem1"));
  captionDownload_ = ctx_.LangText("msgDL");
  captionCancel_ = ctx_.LangText("msgCC");
}

void FontDownloadWindow::FormShow() {
  // Not resizable: the designed size, or what the texts of the language need.
  setFixedSize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(minimumSizeHint()));

  cmbFontID_->addItems(storage::FontNumbers());
  cmbFontID_->setCurrentIndex(-1);

  const Result<ops::FontStorage> read = RunExchange<Result<ops::FontStorage>>(this, ctx_, ops::ReadFontStorage);
  if (!read.ok()) {
    ctx_.ShowFailure(read.failure());
    return;
  }
  ShowFontStorage(read.value());
}

void FontDownloadWindow::ShowFontStorage(const ops::FontStorage &storage) {
  GetAllFonts(storage);
  GetSpace(storage.space);
}

void FontDownloadWindow::GetAllFonts(const ops::FontStorage &storage) {
  const std::optional<QList<storage::FontRow>> rows = ops::FontRowsOf(storage);
  if (!rows) return;
  lvFonts_->clearContents();
  lvFonts_->setRowCount(static_cast<int>(rows->size()));
  for (int i = 0; i < rows->size(); ++i) {
    // What the printer listed, shown with visible escapes and kept as it is for the requests.
    const QStringList cells{rows->at(i).number, rows->at(i).fileName};
    for (int c = 0; c < cells.size(); ++c) {
      auto *item = new QTableWidgetItem;
      SetOutsideText(item, cells[c]);
      lvFonts_->setItem(i, c, item);
    }
  }
  lvFonts_->clearSelection();
  lvFontsClick();
}

void FontDownloadWindow::GetSpace(const Result<ops::StorageSpace> &space) {
  if (!space.ok()) {
    // An unanswered figure leaves the line and the capacity as they are; the other failures say why.
    if (space.failure().cause != Failure::Cause::NoAnswer) ShowStorageFailure(space.failure());
    // A reply that is not a figure: the figures are not read, whatever they showed before.
    if (space.failure().cause == Failure::Cause::BadAnswer) ShowStorageFigures(figures_, ctx_, std::nullopt);
    return;
  }
  remainingCapacity_ = space->remaining;
  lblSpace_Font_->setText(
      storage::StorageLine(ctx_.LangText("FormDLF_SpaceInfo"), space->remainingReply, space->usedReply));
  lblSpace_Font_->setVisible(true);
  ShowStorageFigures(figures_, ctx_, storage::FiguresFromReplies(space->remainingReply, space->usedReply));
}

void FontDownloadWindow::ShowStorageFailure(const Failure &failure) {
  if (failure.key == storage::kErrNotNumber) {
    ctx_.ShowError(ctx_.LangText(failure.key).arg(failure.detail));
    return;
  }
  ctx_.ShowFailure(failure);
}

int FontDownloadWindow::selectedRow() const {
  const QList<QTableWidgetItem *> selected = lvFonts_->selectedItems();
  return selected.isEmpty() ? -1 : selected.first()->row();
}

std::optional<storage::FontRow> FontDownloadWindow::selectedFont() const {
  const int row = selectedRow();
  if (row < 0) return std::nullopt;
  auto text = [this, row](int column) {
    const QTableWidgetItem *item = lvFonts_->item(row, column);
    return item ? OutsideText(item) : QString();
  };
  return storage::FontRow{text(0), text(1)};
}

QStringList FontDownloadWindow::storedNames() const {
  QStringList names;
  for (int i = 0; i < lvFonts_->rowCount(); ++i) {
    QString name;
    for (int c = 0; c < 2; ++c)
      if (const QTableWidgetItem *item = lvFonts_->item(i, c)) name += OutsideText(item);
    names << name;
  }
  return names;
}

void FontDownloadWindow::lvFontsClick() { btnTestFont_->setEnabled(selectedRow() >= 0); }

void FontDownloadWindow::Button2Click() {
  UseFile(chooseFile(FileKind::Fonts, QStringLiteral("*.ttf,*.prtf (*.ttf *.prtf *.TTF *.PRTF)")));
}

void FontDownloadWindow::UseFile(const QString &path) {
  if (path.isEmpty()) return;
  txtFilePath_F_->setText(path);
  // The number chosen now is part of the name; choosing a number later does not change it.
  printerSideName_ = storage::FontPrinterSideName(cmbFontID_->currentText(), path);
}

void FontDownloadWindow::btnDLFontClick() {
  if (cancelOffered_) {
    CancelDownload();
    return;
  }
  // A font the printer already lists under this name is replaced only when the user says so.
  if (!MayReplace(ctx_, storedNames(), printerSideName_)) return;
  OfferCancel(true);
  StartDownload();
}

void FontDownloadWindow::StartDownload() {
  // The file is read only when it fits the storage the printer told; nothing to send without a
  // file that can be read: the button is ready again.
  const Result<QByteArray> file = ops::ReadFileToStore(txtFilePath_F_->text(), remainingCapacity_);
  if (!file.ok() && file.failure().key == ops::kErrStorageFull) {
    ShowStorageFull(file.failure());
    return;
  }
  if (!file.ok()) {
    ctx_.ShowFailure(file.failure());
    OfferCancel(false);
    return;
  }
  ops::StoredFileDownload download{storage::kFontsKind, printerSideName_, file.value(), remainingCapacity_,
                                   ChosenPacing(chkAckPacing_)};

  counter_ = std::make_shared<ops::TransferCounter>();
  transferCancel_ = CancelToken();
  auto refreshed = std::make_shared<std::optional<ops::FontStorage>>();
  ops::TransferHooks hooks;
  hooks.counter = counter_.get();
  hooks.refresh = [refreshed](PrinterLink &link) { refreshed->emplace(ops::ReadFontStorageHeld(link)); };

  ExchangeOptions options;
  options.cancel = transferCancel_;
  options.keepEnabled = {btnDLFont_};
  options.offerCancel = false;
  options.onTick = [this] { UpdateProgress(); };
  options.tickMs = 20;

  transferRunning_ = true;
  const std::shared_ptr<ops::TransferCounter> counter = counter_;  // lives as long as the exchange
  const auto r = RunExchange<Result<ops::StoredFileSent>>(
      this, ctx_, [download, hooks, counter](PrinterLink &link) { return ops::DownloadStoredFile(link, download, hooks); },
      options);
  transferRunning_ = false;
  btnDLFont_->setEnabled(true);
  UpdateProgress();

  if (r.ok()) {
    if (*refreshed) ShowFontStorage(**refreshed);
    OfferCancel(false);
    const QString note = PacingNote(ctx_, r->fellBackAfter);
    ctx_.ShowInfo(ctx_.LangText("_DownloadSuccess") + (note.isEmpty() ? QString() : "\n" + note));
  } else if (r.cancelled()) {
    // The printer is ready again; what the cancel left there is said, and the list shows it.
    if (*refreshed) ShowFontStorage(**refreshed);
    OfferCancel(false);
    ShowCancelOutcome(ctx_, r.failure());
  } else if (r.failure().key == ops::kErrStorageFull) {
    ShowStorageFull(r.failure());
  } else {
    // The button keeps the cancel caption: its next press ends the session.
    ctx_.ShowFailure(r.failure());
  }
}

void FontDownloadWindow::ShowStorageFull(const Failure &failure) {
  // Refused before the printer was asked to store anything: the window is ready for the next
  // download, with no bar left over from an earlier one.
  OfferCancel(false);
  for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, Label1_, Label2_, proDLFont_}) w->setVisible(false);
  // The storage warning, with the sizes and the way out: an error icon under the warning title.
  ctx_.messages().error(ctx_.LangText(kTitleWarn), ctx_.FailureWords(failure));
}

void FontDownloadWindow::OfferCancel(bool offer) {
  cancelOffered_ = offer;
  btnDLFont_->setText(offer ? captionCancel_ : captionDownload_);
}

void FontDownloadWindow::CancelDownload() {
  if (transferRunning_) {
    // The transfer stops before its next packet and leaves the printer ready; its end sets the
    // caption. Until then there is nothing more to press.
    transferCancel_.cancel();
    btnDLFont_->setEnabled(false);
    return;
  }
  // After a failure: the press ends the session, as a cancel does.
  RunExchange<Status>(this, ctx_, ops::EndTransferSession);
  OfferCancel(false);
}

void FontDownloadWindow::UpdateProgress() {
  if (!counter_) return;
  const qint64 packets = counter_->packets.load();
  if (packets < 0) return;  // the printer has not said "OK" yet
  if (!proDLFont_->isVisible() || proDLFont_->maximum() != packets) {
    proDLFont_->setRange(0, static_cast<int>(packets));
    Label2_->setText(ctx_.LangText("FormDLF_DLI2").replace("{1}", QString::number(packets * kKbPerPacket)));
    for (QWidget *w : std::initializer_list<QWidget *>{lblProgressInfo_F_, Label1_, Label2_, proDLFont_})
      w->setVisible(true);
  }
  const qint64 sent = counter_->sent.load();
  proDLFont_->setValue(static_cast<int>(sent));
  Label1_->setText(QString::number(sent * kKbPerPacket));
}

void FontDownloadWindow::btnTestFontClick() {
  const std::optional<storage::FontRow> font = selectedFont();
  if (!font) return;
  const QString text = rtTestText_->toPlainText();
  const storage::FontRow row = *font;
  const Status r = RunExchange<Status>(
      this, ctx_, [row, text](PrinterLink &link) { return ops::PrintFontTest(link, row, text); });
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

void FontDownloadWindow::btnDeleteCurFontClick(bool all) {
  QStringList names;
  QString listedName;  // the selected font as the printer listed it
  if (all) {
    for (int i = 0; i < lvFonts_->rowCount(); ++i) names << (lvFonts_->item(i, 1) ? OutsideText(lvFonts_->item(i, 1)) : QString());
  } else {
    const std::optional<storage::FontRow> font = selectedFont();
    if (!font) {
      ctx_.ShowInfo(ctx_.LangText(kNoFontSelected));
      return;
    }
    names << font->fileName;
    listedName = font->number + font->fileName;
  }
  // The question names what goes: the font as the printer listed it, or how many there are.
  const QString question = all ? DeleteAllQuestion(ctx_, storedNames()) : DeleteOneQuestion(ctx_, listedName);
  if (!AskBeforeTouching(ctx_, question)) return;
  const int row = all ? -1 : selectedRow();
  const int waitMs = all ? 0 : ops::kDeleteOneWaitMs;
  const Result<ops::FontDeletion> r = RunExchange<Result<ops::FontDeletion>>(
      this, ctx_, [names, waitMs](PrinterLink &link) { return ops::DeleteFonts(link, names, waitMs); });
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    return;
  }
  // A row goes once its delete line went out; the printer sends no answer to it.
  if (all) {
    for (qsizetype i = 0; i < r->sent; ++i) lvFonts_->removeRow(0);
  } else if (r->sent == 1) {
    lvFonts_->removeRow(row);
  }
  lvFonts_->clearSelection();
  lvFontsClick();
  if (r->failure) {
    ctx_.ShowFailure(*r->failure);
    return;
  }
  if (r->space) GetSpace(*r->space);
}
