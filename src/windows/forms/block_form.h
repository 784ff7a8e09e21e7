#pragma once
// The engine behind every parameter form that edits the 256-byte block. A form is a table of
// the core (paraset/form_tables.h): its sections and controls, the block field each control
// edits and by which rule, list contents, limits, key filter, language keys, the decode and
// encode order and the model locks. The window binds its widgets to the table and takes values
// and limits from the table's codec; every block form is this class with its own table.
//
// Only a control the user changed is encoded on Set: every other byte goes back as read.
#include "settings/form_tables.h"
#include "printer/param_block.h"
#include "windows/common/window_texts.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class BlockForm : public QDialog {
  Q_OBJECT
 public:
  BlockForm(AppContext &ctx, const blockform::FormSpec &table, QWidget *parent = nullptr);
  ~BlockForm() override;

  const blockform::FormSpec &table() const { return spec_; }
  const ParamBlock &block() const { return block_; }
  bool readSucceeded() const { return readOk_; }
  WindowTextRules textRules() const;
  // Every language key the form looks up, for the language file's completeness check.
  QStringList languageKeys();

  // The operations of every block form, in the order the form runs them.
  void FormShow();
  void InitLanguage();
  void SplitSetting();
  // Controls -> block. False when a box cannot be converted: reported, the block unchanged.
  bool ReplacePrintSetting();
  void btnSetClick();
  void btnCloseClick();
  // Check of a box the user changed, on leaving it: a number out of range is brought into range;
  // false when the text cannot be stored (reported). An untouched box is left as shown.
  bool CheckValue(QLineEdit *box);
  // Whether the user changed what the control showed after the read.
  bool touched(const blockform::ControlSpec &c) const;
  void cmbDHCPChange();

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  template <typename T>
  T *child(const QString &name) const {
    return findChild<T *>(name);
  }

  AppContext &ctx_;

 private:
  void WidenStopCaptionInEnglish();
  void build();
  QWidget *buildControl(const blockform::ControlSpec &c, QWidget *parent);
  void decode(const blockform::ControlSpec &c);
  bool encode(const blockform::ControlSpec &c, ParamBytes &b);
  // The message of a box that cannot be stored, or empty when the window mends it itself.
  QString problemText(const blockform::BoxProblem &p, const QString &text) const;
  int position(const blockform::ControlSpec &c) const;  // selected entry or choice
  QList<QRadioButton *> radios(const QString &group) const;

  const blockform::FormSpec &spec_;
  ParamBlock block_{};
  bool readOk_ = false;
  bool shown_ = false;
  QSet<QString> locked_;                 // controls and sections this model may not change
  QHash<QString, QStringList> entries_;  // lists and radio groups: what each offers
  QHash<QString, int> shownPosition_;    // what decoding selected ...
  QHash<QString, QString> shownText_;    // ... or put into a box
  QSet<QString> chosen_;                 // lists and groups the user picked an entry in
  QLabel *lblState_ = nullptr;
  QPushButton *btnSet_ = nullptr;
  QPushButton *btnClose_ = nullptr;
};
