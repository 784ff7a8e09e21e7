#pragma once
// "Find printers": the printers there are, to choose one for the printer dialog. The USB
// printers and serial adapters attached here are listed at once and follow plugging; network
// printers are found by a search of a subnet (the user's own unless another is typed), each one
// that answers asked what it is. The search runs off the user-interface thread, shows how far
// it has come and what it found so far, and stops at "Stop", Escape or closing the window.
#include "base/data_files.h"

#include <QDialog>
#include <functional>
#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct FoundPrinter;
struct WindowTextRules;

class FindPrintersDialog : public QDialog {
  Q_OBJECT
 public:
  FindPrintersDialog(AppContext &ctx, QWidget *parent = nullptr);
  static const WindowTextRules &textRules();

  struct Choice {
    QString kind;        // "USB", "COM" or "NET", as the printer dialog's port kinds
    QString portString;  // for "COM" the port without a rate
    QString model;       // the model the printer told, empty when it told none
  };
  // The printer chosen with "Use", once the window was closed with it.
  std::optional<Choice> choice() const { return choice_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void ListAttachedDevices();
  void btnSearchClick();
  void Search();
  void AddNetworkPrinter(const FoundPrinter &printer);
  QTreeWidgetItem *AddRow(const QString &kind, const QString &port, const QString &printer, const QString &serial,
                          const QString &note, const QString &model);
  // "already in the list (line 2: KV-M730)" for a printer that is.
  QString ListedNote(const QString &portString, const QString &serial) const;
  void UpdateUseButton();
  void btnUseClick();

  AppContext &ctx_;
  QList<PrinterEntry> entries_;  // the printer list, to point out printers already in it
  bool searching_ = false;
  std::function<void()> stop_;
  std::optional<Choice> choice_;

  QLabel *lblSubnet_, *lblPort_, *lblState_;
  QLineEdit *txtSubnet_, *txtPort_;
  QPushButton *btnSearch_, *btnUse_, *btnClose_;
  QProgressBar *prgSearch_;
  QTreeWidget *lvFound_;
};
