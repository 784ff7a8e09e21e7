/*
 * Shows attached devices and network printers in one tree and hands back the row the user picks.
 * Attached devices are listed on show and again whenever the port enumerator reports a change;
 * network rows come from a search the user starts. The search runs through RunExchange, its
 * callbacks put results into a mutex-guarded SearchState, and a periodic tick moves them from
 * there into the widgets. Each row carries its kind, port and model as item data, which decides
 * what a refresh removes and what the final choice contains.
 */
#include "windows/main/find_printers.h"

#include "link/port_enumerator.h"
#include "link/same_printer.h"
#include "ops/app_context.h"
#include "ops/discovery.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"
#include "windows/main/device_texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

namespace {
const WindowTextRules &findRules() {
  static const WindowTextRules rules{"FormFindPrinters", {{"btnClose", "_Close"}, {"lblState", ""}}, {}};
  return rules;
}

// The order must match both the header labels set in showEvent and the text list built in AddRow.
enum Column { kPort, kPrinter, kSerial, kNote };
constexpr int kWidestColumn = 220;
// All three roles are stored on the kPort column, so readers must ask that column whichever cell
// was clicked.
enum Role { kKindRole = Qt::UserRole, kPortRole, kModelRole };

// What the search has found since the window last looked, handed over from the search's threads.
struct SearchState {
  std::mutex mutex;
  // Holds only printers not yet drawn; the window empties it at each look.
  QList<FoundPrinter> fresh;
  int tried = 0;
  int total = 0;
};
}  // namespace

const WindowTextRules &FindPrintersDialog::textRules() { return findRules(); }

FindPrintersDialog::FindPrintersDialog(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormFindPrinters");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  lblSubnet_ = named<QLabel>(this, "lblSubnet");
  txtSubnet_ = named<QLineEdit>(this, "txtSubnet");
  lblPort_ = named<QLabel>(this, "lblPort");
  txtPort_ = named<QLineEdit>(this, "txtPort");
  txtPort_->setText("9100");
  txtPort_->setMaxLength(5);
  btnSearch_ = named<QPushButton>(this, "btnSearch");
  prgSearch_ = named<QProgressBar>(this, "prgSearch");
  // Qt shows a moving busy bar for the range 0 to 0, so an idle bar needs a maximum of at least 1.
  prgSearch_->setRange(0, 1);
  prgSearch_->setValue(0);
  lblState_ = named<QLabel>(this, "lblState");
  lblState_->setWordWrap(true);
  lblState_->setTextFormat(Qt::PlainText);
  lvFound_ = named<QTreeWidget>(this, "lvFound");
  lvFound_->setColumnCount(4);
  lvFound_->setRootIsDecorated(false);
  lvFound_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFound_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvFound_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFound_->setMinimumSize(640, 200);
  lvFound_->header()->setStretchLastSection(true);
  btnUse_ = named<QPushButton>(this, "btnUse");
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnUse_->setEnabled(false);

  auto *searchRow = new QHBoxLayout;
  searchRow->addWidget(lblSubnet_);
  searchRow->addWidget(txtSubnet_, 1);
  searchRow->addWidget(lblPort_);
  searchRow->addWidget(txtPort_);
  searchRow->addWidget(btnSearch_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnUse_);
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout;
  main->addLayout(searchRow);
  main->addWidget(prgSearch_);
  main->addWidget(lblState_);
  main->addWidget(lvFound_, 1);
  main->addLayout(buttons);
  SetWindowLayout(this, main, {680, 380});

  connect(btnSearch_, &QPushButton::clicked, this, &FindPrintersDialog::btnSearchClick);
  connect(btnUse_, &QPushButton::clicked, this, &FindPrintersDialog::btnUseClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
  connect(lvFound_, &QTreeWidget::itemSelectionChanged, this, &FindPrintersDialog::UpdateUseButton);
  // A double click does not pass through btnUse_, so its disabled state cannot block it; the
  // search flag is tested here instead.
  connect(lvFound_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!searching_) btnUseClick();
  });
  connect(ctx_.services.ports, &PortEnumerator::devicesChanged, this, &FindPrintersDialog::ListAttachedDevices);
}

void FindPrintersDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window, and
  // need no reloading.
  if (event->spontaneous()) return;
  ApplyWindowTexts(this, findRules(), ctx_.language);
  lvFound_->setHeaderLabels({ctx_.LangText("FormFindPrinters_ColPort"), ctx_.LangText("FormFindPrinters_ColPrinter"),
                             ctx_.LangText("FormFindPrinters_ColSerial"), ctx_.LangText("FormFindPrinters_ColNote")});
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  // Must be loaded before ListAttachedDevices below, because ListedNote matches rows against these
  // entries.
  entries_ = ctx_.printerList().loadEntries(QString()).entries;
  if (txtSubnet_->text().isEmpty()) {
    // Offered, not searched: the search starts only when the user asks for it.
    if (const auto own = portio::OwnSubnet(portio::SystemInterfaceAddresses())) txtSubnet_->setText(own->cidr);
    else lblState_->setText(ctx_.LangText("FormFindPrinters_NoSubnet"));
  }
  ListAttachedDevices();
}

// Tells whether the printer is already in the user's list, or returns empty. Only the first match
// is named, and its position is shown counting from 1: matches at indexes 2 and 5 give number 3
// and the name of entry 2.
QString FindPrintersDialog::ListedNote(const QString &portString, const QString &serial) const {
  const QList<int> listed = EntriesForPrinter(entries_, portString, serial);
  if (listed.isEmpty()) return {};
  return ctx_.LangText("FormFindPrinters_Listed").arg(listed.first() + 1).arg(entries_[listed.first()].name);
}

QTreeWidgetItem *FindPrintersDialog::AddRow(const QString &kind, const QString &port, const QString &printer,
                                           const QString &serial, const QString &note, const QString &model) {
  // Passing the tree as parent appends the row at the bottom at once; ListAttachedDevices then
  // moves its rows up.
  auto *item = new QTreeWidgetItem(lvFound_, QStringList{port, printer, serial, note});
  item->setData(kPort, kKindRole, kind);
  item->setData(kPort, kPortRole, port);
  item->setData(kPort, kModelRole, model);
  for (int column = kPort; column <= kNote; ++column) item->setToolTip(column, item->text(column));
  // Columns as wide as their texts, but a long stable name must not push the notes out of sight
  // (the tooltips hold every text whole).
  for (int column = kPort; column < kNote; ++column) {
    lvFound_->resizeColumnToContents(column);
    // A column needing 400 pixels is cut to 220, one needing 150 keeps 150. The note column is
    // left out because the header stretches the last section.
    lvFound_->setColumnWidth(column, std::min(lvFound_->columnWidth(column), kWidestColumn));
  }
  return item;
}

// Rebuilds the attached rows and leaves network rows alone, so plugging in a device does not lose
// search results.
void FindPrintersDialog::ListAttachedDevices() {
  // Runs backwards because removing a row shifts the indexes after it. Taking an item out of the
  // tree passes ownership to the caller, hence the delete.
  for (int i = lvFound_->topLevelItemCount() - 1; i >= 0; --i)
    if (lvFound_->topLevelItem(i)->data(kPort, kKindRole).toString() != "NET") delete lvFound_->takeTopLevelItem(i);
  int at = 0;  // attached devices first, network printers below them
  // Moves a freshly appended row to the next attached position. With three network rows present,
  // the first device goes from index 3 to 0 and the second from 4 to 1, leaving the network rows
  // at 2 to 4.
  auto place = [&](QTreeWidgetItem *item) {
    lvFound_->takeTopLevelItem(lvFound_->indexOfTopLevelItem(item));
    lvFound_->insertTopLevelItem(at++, item);
  };
  for (const portio::UsbPrinter &p : ctx_.services.ports->usbPrinters()) {
    const QString port = p.portString().isEmpty() ? QStringLiteral("USB") : p.portString();
    QStringList notes{UsbPrinterNotes(ctx_, p)};
    if (const QString listed = ListedNote(port, p.identity.serial); !listed.isEmpty()) notes << listed;
    place(AddRow("USB", port, p.identity.name(), p.identity.serial, JoinParts(notes), p.identity.model));
  }
  for (const portio::SerialAdapter &a : ctx_.services.ports->serialAdapters()) {
    QStringList notes{ctx_.LangText("FormPrinterManage_NowAt").arg(a.node)};
    // Matched by port alone: the serial number here belongs to the adapter, so it is shown in the
    // row but not used to find an entry. The model stays empty for the same reason.
    if (const QString listed = ListedNote(a.stableName, QString()); !listed.isEmpty()) notes << listed;
    place(AddRow("COM", a.stableName, a.identity.name(), a.identity.serial, JoinParts(notes), QString()));
  }
  // Deleting the old rows may have removed the selected one, so the button state is worked out
  // again.
  UpdateUseButton();
}

// A failure is reported first, then a printer that did not identify itself; only an identified one
// gets a command set name. The row is added in all three cases, since the port can be used even
// when the printer is unknown.
void FindPrintersDialog::AddNetworkPrinter(const FoundPrinter &f) {
  QString printer;
  QStringList notes;
  if (f.failure) {
    notes << ctx_.LangText("FormFindPrinters_NotAsked").arg(ctx_.FailureText(*f.failure));
  } else if (!f.identity.identified()) {
    notes << ctx_.LangText("FormFindPrinters_NotIdentified");
  } else {
    if (f.identity.commandSet) printer = CommandSetName(*f.identity.commandSet);
    if (f.identity.variableProtocol) notes << ctx_.LangText("FormFindPrinters_Variables");
  }
  if (const QString listed = ListedNote(f.portString, f.identity.serial); !listed.isEmpty()) notes << listed;
  AddRow("NET", f.portString, printer, f.identity.serial, JoinParts(notes), QString());
}

// One button starts and stops. Stopping only requests cancellation; the Search call still running
// restores the button and writes the closing text once the exchange returns.
void FindPrintersDialog::btnSearchClick() {
  if (searching_) {
    if (stop_) stop_();
    return;
  }
  Search();
}

// Both inputs are checked before anything changes, so a typing mistake keeps the earlier results
// on screen.
void FindPrintersDialog::Search() {
  const QString subnet = txtSubnet_->text().trimmed();
  const std::optional<portio::AddressRange> range = portio::ParseSubnet(subnet);
  if (!range) {
    ctx_.ShowError(ctx_.LangText("FormFindPrinters_BadSubnet").arg(subnet).arg(portio::kMostSweepAddresses));
    txtSubnet_->setFocus();
    return;
  }
  bool portOk = false;
  const int port = txtPort_->text().trimmed().toInt(&portOk);
  // Text that is not a number, including an empty box, leaves portOk false; the bounds then reject
  // values such as 0 or 70000.
  if (!portOk || port < 1 || port > 65535) {
    ctx_.ShowError(ctx_.LangText("FormFindPrinters_BadPort"));
    txtPort_->setFocus();
    return;
  }
  for (int i = lvFound_->topLevelItemCount() - 1; i >= 0; --i)
    if (lvFound_->topLevelItem(i)->data(kPort, kKindRole).toString() == "NET") delete lvFound_->takeTopLevelItem(i);

  DiscoveryRequest request;
  request.range = *range;
  request.port = port;
  request.sdkModel = ctx_.SdkModelFor(QString());
  // Shared ownership keeps the state alive for as long as any callback still holds it.
  auto state = std::make_shared<SearchState>();
  // Set in advance so that the first show() displays the real address count instead of 0.
  state->total = range->count();
  DiscoveryProgress progress;
  // These callbacks run on the search's threads, so they touch only the locked state and never a
  // widget.
  progress.swept = [state](int tried, int total) {
    std::lock_guard lock(state->mutex);
    state->tried = tried;
    state->total = total;
  };
  progress.found = [state](const FoundPrinter &printer) {
    std::lock_guard lock(state->mutex);
    state->fresh << printer;
  };
  int shown = 0;
  // Runs on the window's side. It captures the local count by reference, so it must not be called
  // after Search returns.
  auto show = [this, state, &shown, range] {
    QList<FoundPrinter> fresh;
    int tried = 0, total = 0;
    {
      std::lock_guard lock(state->mutex);
      // The swap empties the shared list, so each printer is drawn once. Rows are built after the
      // lock is released, which keeps the search from waiting on the widgets.
      fresh.swap(state->fresh);
      tried = state->tried;
      total = state->total;
    }
    for (const FoundPrinter &f : fresh) AddNetworkPrinter(f);
    shown += static_cast<int>(fresh.size());
    prgSearch_->setRange(0, std::max(total, 1));
    prgSearch_->setValue(tried);
    lblState_->setText(ctx_.LangText("FormFindPrinters_Searching").arg(range->cidr).arg(tried).arg(total).arg(shown));
  };

  ExchangeOptions options;
  options.lockInputs = true;
  // Inputs are locked during the search, but this button must stay usable because it is the one
  // that stops it.
  options.keepEnabled = {btnSearch_};
  options.offerCancel = false;  // "Stop" is the way out
  options.onTick = show;
  options.tickMs = 100;
  const CancelToken cancel = options.cancel;
  stop_ = [cancel] { cancel.cancel(); };
  searching_ = true;
  btnSearch_->setText(ctx_.LangText("FormFindPrinters_Stop"));
  show();
  // A plain reference lets the work below capture the context without capturing the window.
  AppContext &ctx = ctx_;
  const Result<DiscoveryReport> report = RunExchange<Result<DiscoveryReport>>(
      this, ctx_, ctx_.current,
      [&ctx, request, progress](PrinterLink &link) {
        return Result<DiscoveryReport>(DiscoverPrinters(request, *ctx.services.devices, ctx.clock(), ctx.modelLists,
                                                        link.cancelToken(), progress));
      },
      options);
  searching_ = false;
  stop_ = nullptr;
  btnSearch_->setText(ctx_.LangText("FormFindPrinters_btnSearch"));
  // Draws printers found after the last tick. It has to come before the closing text, because it
  // writes the progress line into the same label.
  show();
  // A failed exchange has no report to read, so an outcome is built from the range's count for the
  // closing text.
  const portio::SweepOutcome sweep = report.ok() ? report->sweep : portio::SweepOutcome{0, range->count(), false, true};
  if (sweep.cancelled)
    lblState_->setText(ctx_.LangText("FormFindPrinters_Cancelled").arg(sweep.tried).arg(sweep.total).arg(shown));
  else if (sweep.timeLimitReached)
    lblState_->setText(ctx_.LangText("FormFindPrinters_TimeLimit").arg(sweep.tried).arg(sweep.total).arg(shown));
  else
    lblState_->setText(ctx_.LangText("FormFindPrinters_Done").arg(range->cidr).arg(sweep.total).arg(shown));
  // Rows selected during the search could not enable the button while searching_ was set, so it is
  // brought up to date now.
  UpdateUseButton();
}

void FindPrintersDialog::UpdateUseButton() {
  btnUse_->setEnabled(!searching_ && !lvFound_->selectedItems().isEmpty());
}

void FindPrintersDialog::btnUseClick() {
  const QList<QTreeWidgetItem *> selected = lvFound_->selectedItems();
  // The double click calls this directly, so a selection is not guaranteed here.
  if (selected.isEmpty()) return;
  const QTreeWidgetItem *item = selected.first();
  // The row's data is copied into choice_ before the dialog is accepted, so the result does not
  // depend on the tree item.
  choice_ = Choice{item->data(kPort, kKindRole).toString(), item->data(kPort, kPortRole).toString(),
                   item->data(kPort, kModelRole).toString()};
  accept();
}
