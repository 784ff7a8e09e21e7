#pragma once
// The parameter windows of the printers that keep their settings as named variables (the ZQA
// and ZQU families). Both are one design: a single table of variable <-> control rules says
// what each variable reads into and writes from, in which order; the two classes only pick
// their family.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/outcome.h"
#include "ops/param_forms.h"
#include "settings/variable_rules.h"

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QButtonGroup;
struct WindowTextRules;

class VariableSettingsForm : public QDialog {
  Q_OBJECT
 public:
  VariableSettingsForm(AppContext &ctx, VariableFamily family, QWidget *parent = nullptr);

  VariableFamily family() const { return family_; }
  int tearOffLimit() const { return tearOffLimit_; }

  void FormShow();
  void InitLanguage();
  // The language keys of the captioned controls.
  WindowTextRules textRules() const;
  // The replies of a read into the controls, in the form's reading order.
  void ParaReadGDS(const QList<VariableReply> &replies);
  // Controls into printer variables, then the printer restarted. A control the user did not
  // change goes back as the printer answered it, or not at all when it did not answer. Sends
  // nothing, after a message, when a changed value cannot be sent as it is.
  Status ReplacePrintSetting();
  // What ReplacePrintSetting sends, in order.
  QList<VariableWrite> PlannedWrites() const;

  void btnSetClick();
  void btnCloseClick();
  void cmbDHCPChange();
  void cmbJudgePaperModeChange();
  void cmbProtocolChange();
  // Key filter of the number boxes: true when the key may reach the box.
  bool CheckImportNumber(QChar key) const;
  // Range check when a number box is left.
  void CheckValue(QLineEdit *left);

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildControls();
  void readRule(const VariableRule &rule, const QString &reply);
  QString dhcpShown() const;
  std::optional<QString> writeValue(const VariableRule &rule) const;
  // What each control would send right after the read, to tell what the user changed.
  void rememberShown();
  bool touched(const VariableRule &rule) const;
  // Why a value the user gave cannot be sent (the message), or empty.
  QString problemOf(const VariableRule &rule, const QString &value) const;
  bool valuesAccepted() const;
  QComboBox *combo(const char *name) const;
  QLineEdit *edit(const QString &name) const;
  QButtonGroup *radios(const char *name) const;
  QStringList addressBoxes(const char *prefix) const;
  // The caption the window shows for a variable's control ("Density"), without its colon.
  QString captionOf(const VariableRule &rule) const;
  // Says which settings were not read; Set leaves them as they are on the printer.
  void showNotRead(const QList<VariableReply> &notRead);

  AppContext &ctx_;
  const VariableFamily family_;
  int tearOffLimit_ = 120;
  bool shown_ = false;
  QString btMacReply_;
  QHash<QString, std::optional<QString>> replies_;  // nothing for a variable the printer did not answer
  QHash<QString, std::optional<QString>> afterRead_;  // what each variable would send right after the read
  QList<QLineEdit *> numberBoxes_;
  QList<QLineEdit *> textBoxes_;
  QLabel *lblState_ = nullptr;
  QLabel *lblNotRead_ = nullptr;
};
