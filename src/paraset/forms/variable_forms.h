#pragma once
// The parameter windows of the printers that keep their settings as named variables (the ZQA
// and ZQU families). Both are one design: a single table of variable <-> control rules says
// what each variable reads into and writes from, in which order; the two classes only pick
// their family.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class AppContext;
class QComboBox;
class QLineEdit;
class QButtonGroup;
struct WindowTextRules;

enum class VariableFamily { ZQA, ZQU };

struct VariableRule {
  enum class Kind {
    BtMac,       // read only: whether the printer has Bluetooth at all
    BtName,      // the name without a trailing "-XXXX"; written as typed
    Text,        // a text box, unchanged both ways
    TwoChoice,   // a radio group of two choices
    SelectText,  // a list box, SelectByText; written as the entry text
    Protocol,    // as SelectText, then the code page list follows the command language
    SelectCode,  // a list box of "name(code)" entries, SelectByCode; written as the code
    Word,        // a list box linked by position to a word list of the variable protocol
    Address,     // a row of four boxes, dotted
  };
  const char *variable;
  Kind kind;
  const char *control;  // object name; for Address the prefix of the four boxes ("txtIP")
  int readOrder;        // position among the reads; -1 never read
  int writeOrder;       // position among the writes; -1 never written
  bool raw = false;     // sent as typed instead of lower-cased
  int wordList = -1;    // Word: number of the word list
  const char *matchWord = nullptr;  // TwoChoice: the reply that selects matchChoice ...
  int matchChoice = 0;              // ... every other reply selects the other choice
  const char *firstWord = nullptr;  // TwoChoice: what each choice writes
  const char *secondWord = nullptr;
  bool needsBluetooth = false;  // read only when "bt_mac" answered
  bool zquOnly = false;
};

// The rules of a family in reading or in writing order.
QList<VariableRule> ReadRules(VariableFamily family);
QList<VariableRule> WriteRules(VariableFamily family);

// What the Bluetooth name box shows for a "bt_name" reply: the reply without a final "-" and
// four characters (when it has at least six), otherwise the reply itself.
QString BluetoothNameFromReply(const QString &reply);
// The four box texts of an address reply: longer than 6 characters, cut at "."; a missing piece
// gives an empty box. Nothing for a shorter reply (the boxes keep what they show).
std::optional<QStringList> AddressBoxesFromReply(const QString &reply);
// The value an address row sends: each box followed by "." ("10.0.0.7."); nothing while a box
// is blank.
std::optional<QString> AddressValue(const QStringList &boxes);

// A range check of a number box: the text it shows afterwards, or not valid (not a whole number).
struct NumberCheck {
  bool valid = true;
  QString text;
};
// The tear-off distance: "-" alone is left alone; beyond +-limit becomes the limit.
NumberCheck CheckTearOff(const QString &text, int limit);
// One part of a network address: 256 and more becomes "255", a negative value "0".
NumberCheck CheckAddressPart(const QString &text);
// The key filter of number boxes: backspace, enter, code 127 and the digits pass, "-" when allowed.
bool PassesNumberKey(QChar key, bool allowMinus);

// One variable line that Set would send.
struct VariableWrite {
  QString variable;
  QString value;
  bool raw = false;
  bool operator==(const VariableWrite &) const = default;
};

class T_frmParaSetVariable : public QDialog {
  Q_OBJECT
 public:
  T_frmParaSetVariable(AppContext &ctx, VariableFamily family, QWidget *parent);

  VariableFamily family() const { return family_; }
  int tearOffLimit() const { return tearOffLimit_; }

  void FormShow();
  void InitLanguage();
  // The language keys of the captioned controls.
  WindowTextRules textRules() const;
  // Printer variables into the controls; the port must be open.
  void ParaReadGDS();
  // Controls into printer variables; the port must be open. Sends nothing, after a message, when
  // a value would break the shape of its line.
  void ReplacePrintSetting();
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
  std::optional<QString> writeValue(const VariableRule &rule) const;
  bool lineShapeAccepted() const;
  QComboBox *combo(const char *name) const;
  QLineEdit *edit(const QString &name) const;
  QButtonGroup *radios(const char *name) const;
  QStringList addressBoxes(const char *prefix) const;

  AppContext &ctx_;
  const VariableFamily family_;
  int tearOffLimit_ = 120;
  bool shown_ = false;
  QString btMacReply_;
  QList<QLineEdit *> numberBoxes_;
};

class T_frmParaSet_ZQA : public T_frmParaSetVariable {
  Q_OBJECT
 public:
  explicit T_frmParaSet_ZQA(AppContext &ctx, QWidget *parent = nullptr)
      : T_frmParaSetVariable(ctx, VariableFamily::ZQA, parent) {}
};

class T_frmParaSet_ZQU : public T_frmParaSetVariable {
  Q_OBJECT
 public:
  explicit T_frmParaSet_ZQU(AppContext &ctx, QWidget *parent = nullptr)
      : T_frmParaSetVariable(ctx, VariableFamily::ZQU, parent) {}
};
