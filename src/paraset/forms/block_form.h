#pragma once
// The engine behind every parameter form that edits the 256-byte block. A form is a table
// (FormSpec): its sections and controls, the block field each control edits and by which
// rule, list contents, range limits, key filter, language keys and the decode and encode
// order. The named form classes only hand their table to BlockForm and add what is truly
// their own (a model that locks a group, a probe before the read).
#include "paraset/block_layouts.h"
#include "protocol/param_block.h"
#include "ui/window_texts.h"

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

namespace blockform {

// How a control moves its field between the block and the screen.
enum class Rule {
  List,         // position = stored value - field.min (first entry when not a position); stores position + min
  Codepage,     // by code page name; a number no row holds shows "Default"
  Heat,         // signed value as list text; a value not listed shows the first entry
  Switch,       // radio group: zero the first choice, non-zero the second; stores 0 or 1
  Length,       // edit box in millimetres, stored as dots
  Number,       // edit box, the byte as a decimal number
  Octet,        // edit box, one byte of an address field
  Text,         // edit box, text as typed
  TrimmedText,  // edit box, text without surrounding blanks
  Voltage,      // edit box, volts with one decimal
};

// Lists filled at showing time rather than designed into the form.
enum class Fill { None, Speeds, Codepages };

struct ControlSpec {
  QString name;  // object name of the control: "cmbDensity", "gpbAutoPosition", "txtIP1"
  Rule rule = Rule::List;
  const FieldDesc *field = nullptr;
  int octet = 0;            // Octet: byte of the field, 0-3
  QStringList items;        // designed list entries, or the two designed choices of a radio group
  QStringList itemKeys;     // keys whose texts replace the entries or choices at showing
  Fill fill = Fill::None;
  QString label;            // object name of the label in front of the control
  QString labelKey;         // its key, when not window key + "_" + label
  QString after;            // object name of a captioned label behind the control
  QString afterKey;         // its key, when not the default
  QString hint;             // keyless hint text behind the control ("(0-500)mm")
  int maxLength = 0;        // edit boxes: characters, 0 unlimited
  int upper = -1;           // edit boxes: CheckValue turns larger numbers into this; -1 no range check
  bool keyFilter = false;   // edit boxes: CheckImportNumber on every key
  bool sameRow = false;     // placed right of the previous control (address octets)
};

struct SectionSpec {
  enum Kind { Box, Radio, Row };  // group box of rows; radio group (itself the control); loose row
  Kind kind = Box;
  QString name;  // group box object name (Box, Radio)
  QString key;   // caption key, when not window key + "_" + name
  int column = 0;
  QList<ControlSpec> controls;
};

enum class OnlyChinese { Ignore, HideLanguage, DisableCodepage };

struct FormSpec {
  QString className;                // "T_frmParaSet_M73"
  QString family;                   // window key "FormParaSet_" + family
  QString titleKey = "_ParaSet";
  QList<SectionSpec> sections;
  QStringList decodeOrder;          // field names; address fields decode octet by octet
  QStringList encodeOrder;
  OnlyChinese onlyChinese = OnlyChinese::Ignore;
  bool fontAfterLists = false;      // some forms apply the font after filling their lists
  bool addressBoxesOnFirst = true;  // address boxes enabled when the first address mode is selected, else when not

  QString windowKey() const { return "FormParaSet_" + family; }
  // Controls in the order given, each control once; controls the order leaves out follow at the end.
  QList<const ControlSpec *> ordered(const QStringList &fieldOrder) const;
  QList<const ControlSpec *> controls() const;
  const ControlSpec *find(const QString &name) const;
};

// The key filter of numeric boxes: backspace, Enter, digits and delete pass, every other
// character is discarded; keys that type nothing (arrows, Tab) are left to the box.
bool PassesNumberKeyFilter(int key, const QString &text);

}  // namespace blockform

class BlockForm : public QDialog {
  Q_OBJECT
 public:
  BlockForm(AppContext &ctx, const blockform::FormSpec &table, QWidget *parent = nullptr);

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
  // Range check of a numeric box on leaving it. False when its text is not a number (reported).
  bool CheckValue(QLineEdit *box);
  void cmbDHCPChange();

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // After the lists are filled and the "OnlyChinese" step: model-specific locks.
  virtual void ModelSteps() {}
  // Disables a group or control for this model; what it holds goes back to the printer as read.
  void Lock(QWidget *w, bool locked);

  template <typename T>
  T *child(const QString &name) const {
    return findChild<T *>(name);
  }

  AppContext &ctx_;

 private:
  void build();
  QWidget *buildControl(const blockform::ControlSpec &c, QWidget *parent);
  void decode(const blockform::ControlSpec &c);
  bool encode(const blockform::ControlSpec &c, ParamBytes &b);
  bool isLocked(const blockform::ControlSpec &c) const;
  QList<QRadioButton *> radios(const QString &group) const;

  const blockform::FormSpec &spec_;
  ParamBlock block_{};
  bool readOk_ = false;
  bool shown_ = false;
  QSet<QWidget *> locked_;
  QLabel *lblState_ = nullptr;
  QPushButton *btnSet_ = nullptr;
  QPushButton *btnClose_ = nullptr;
};
