#pragma once
// The program's only top-level window: the user's printers, the selected one
// (CurrentPrinter), and the printer function buttons.
#include "ops/app_context.h"
#include "windows/common/exchange_runner.h"
#include "windows/main/function_grid.h"

#include <QHash>
#include <QWidget>
#include <memory>

class QAction;
class QGroupBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTranslator;
class QTreeWidget;
class QTreeWidgetItem;
class PrinterDialog;
struct WindowTextRules;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // systemLanguageId: the system's default language id; -1 takes it from the system locale.
  MainWindow(AppContext &ctx, const QStringList &arguments, int systemLanguageId = -1,
                  QWidget *parent = nullptr);
  ~MainWindow() override;

  int selectedIndex() const { return selectedIndex_; }
  int entryCount() const;
  // Rows of the function grid in use (two buttons a row).
  int functionGridRows() const { return gridRows_; }
  PrinterDialog &printerManage();
  static const WindowTextRules &textRules();

  // Service mode: the dealer layout, whose grid also holds the file manager, the label-sensor
  // graph, the command console and the firmware update. On with "--service" or the last choice
  // of the toggle (Ctrl+Shift+S, or the window's context menu), which is remembered.
  bool serviceMode() const { return layout_ == MainLayout::Service; }
  // Switches the layout and remembers the choice for the next start.
  void SetServiceMode(bool on);

 public slots:
  // The first showing runs the start-up steps before the window appears, so that it opens
  // centred at the size its texts need.
  void setVisible(bool visible) override;

 private:
  void FirstShow();
  static constexpr int kLastEntry = -1;
  // Fills the list from the file and selects entry `select` (kLastEntry: the last one).
  void LoadPrinterList(int select = 0);
  void SelectRow(int index);
  // The state column: whether each USB or serial printer is attached now, and the entries that
  // reach the same printer as another line.
  void UpdatePrinterStates();
  // The selection step, once for each change of the current entry, by mouse or keyboard.
  void StepIfChanged();
  void SelectionStep(QTreeWidgetItem *item);
  void ArrangeFunctionButtons();
  void SetUpServiceMode();
  void ApplyServiceModeTexts();
  void UpdateEnabledState();
  void ReselectIfNone();
  void RestorePrinterObject();
  // The opening steps of every function button; false (after the message) when they failed.
  bool OpenForFunction();
  void FactoryReset();
  // What the selected printer speaks now; kept for that printer only.
  void SetCommandSet(CommandSet set);
  QString entryKey(int index) const;
  // Runs an exchange for the selected printer while the window stays live.
  template <class R>
  R run(const std::function<R(PrinterLink &)> &op) {
    return RunExchange<R>(this, ctx_, op);
  }

  void btnAddPrinterClick();
  void btnModifyPrinterClick();
  void btnDeletePrinterClick();
  void btnConnectTestClick();
  // The connection doctor's findings for the selected printer (doctor_actions.cpp).
  void ShowWhyNotConnected();
  void btnPrinterInformationClick();
  void btnPrintTextClick();
  void btnDFUClick();
  void btnCommandTestClick();
  void btnParameterSettingClick();
  // The diagnostics windows (diag_actions.cpp).
  void OpenPrinterInformation();
  void OpenTestText();
  // The storage windows (storage_actions.cpp).
  void Button1Click();
  void Button2Click();
  void OpenFontDownload();
  void OpenUserFontDownload();
  void OpenUpdateFileDownload();
  void OpenFileManager();
  void OpenTemplateManager();

  AppContext &ctx_;
  QStringList arguments_;
  int systemLanguageId_;
  bool shownOnce_ = false;
  int selectedIndex_ = 0;
  int gridRows_ = 0;
  // The entry the selection step last ran for; null after the list was filled or changed.
  QTreeWidgetItem *steppedItem_ = nullptr;
  std::unique_ptr<QTranslator> qtTexts_;
  MainLayout layout_ = MainLayout::Normal;
  QString msgRestore_;
  // The command set each printer was found to speak, by its list line; a printer never asked
  // speaks TSPL, as every printer does at start.
  QHash<QString, CommandSet> commandSets_;

  QLabel *lblPrinterList_;
  QTreeWidget *lvPrinterList_;
  QPushButton *btnAddPrinter_, *btnModifyPrinter_, *btnDeletePrinter_, *btnConnectTest_;
  QGroupBox *gpbFunction_;
  QGridLayout *functionGrid_;
  QPushButton *btnPrinterInformation_, *btnPrintText_, *btnPrintConfigInfo_, *btnStartLearn_,
      *btnParameterSetting_, *btnModelTest_, *btnFactorySetting_, *Button1_;
  QPushButton *btnQuit_, *btnDFU_, *btnCommandTest_, *btnLabelSensorPrintImage_, *Button2_,
      *btnTemplateManager_;
  QHBoxLayout *bottomRow_;
  QAction *actServiceMode_ = nullptr;
  PrinterDialog *manage_ = nullptr;
};
