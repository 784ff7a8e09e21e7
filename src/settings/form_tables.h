#pragma once
// The parameter forms that edit the 256-byte block, as data: for each form its sections and
// controls, the block field each control edits and by which rule, list contents, limits, key
// filter, language keys, the decode and encode order, and what a model may not change. The
// windows build themselves from these tables and labelctl reads and writes the same fields
// through the same codec below, so a value means the same on both fronts.
//
// One rule for every control: what it shows is decoded from the block, and only a control the
// user changed is encoded again; every other byte goes back to the printer exactly as read.
#include "printer/block_layouts.h"
#include "settings/form_dispatch.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class ModelLists;

namespace blockform {

// How a control moves its field between the block and the screen.
enum class Rule {
  List,         // position = stored value - field.min (no entry when not a position); stores position + min
  Codepage,     // by code page name; a number no row holds has no entry
  Heat,         // signed value as list text; a value not listed has no entry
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
  QStringList names;        // what labelctl calls the entries, when not the entries or the field's choices
  Fill fill = Fill::None;
  QString label;            // object name of the label in front of the control
  QString labelKey;         // its key, when not window key + "_" + label
  QString after;            // object name of a captioned label behind the control
  QString afterKey;         // its key, when not the default
  QString hint;             // keyless hint text behind the control ("(0-500)mm")
  QString unit;             // of a box's value: "mm", "min", "V"
  int maxLength = 0;        // edit boxes: characters that may be typed, 0 unlimited
  int upper = -1;           // number boxes: the largest value; CheckValue turns larger numbers into it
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

// A group or control that a model's printer does not let change: it is shown, and its bytes
// go back as read.
struct ModelLock {
  QString target;                          // section or control name
  bool (*applies)(const QString &model);   // whether the model is one of them
};

struct FormSpec {
  QString className;                // "T_frmParaSet_M73"
  QString family;                   // window key "FormParaSet_" + family
  QString titleKey = "_ParaSet";
  QList<SectionSpec> sections;
  QStringList decodeOrder;          // field names; address fields decode octet by octet
  QStringList encodeOrder;
  OnlyChinese onlyChinese = OnlyChinese::Ignore;
  QList<ModelLock> locks;
  bool fontAfterLists = false;      // some forms apply the font after filling their lists
  bool addressBoxesOnFirst = true;  // address boxes enabled when the first address mode is selected, else when not
  bool wideStopCaptionInEnglish = false;  // the stop-print caption needs a wider label in English

  QString windowKey() const { return "FormParaSet_" + family; }
  // Controls in the order given, each control once; controls the order leaves out follow at the end.
  QList<const ControlSpec *> ordered(const QStringList &fieldOrder) const;
  QList<const ControlSpec *> controls() const;
  const ControlSpec *find(const QString &name) const;
  // The section a control belongs to.
  const SectionSpec *sectionOf(const ControlSpec &control) const;
};

// The table of a block form; nullptr for the two variable-protocol forms.
const FormSpec *BlockFormSpec(ParameterForm form);

// The key filter of numeric boxes: backspace, Enter, digits and delete pass, every other
// character is discarded; keys that type nothing (arrows, Tab) are left to the box.
bool PassesNumberKeyFilter(int key, const QString &text);

// The entries of a list or the two choices of a radio group for a model: designed, the model's
// speeds, or the code page table.
QStringList Entries(const ControlSpec &c, const QString &model, const ModelLists &lists);
// Names of the controls this model may not change ("OnlyChinese" and the form's model locks).
QSet<QString> LockedControls(const FormSpec &formTable, const QString &model, const ModelLists &lists);
// Whether a control is locked itself or through its section.
bool IsLocked(const FormSpec &formTable, const ControlSpec &c, const QSet<QString> &locked);

// Lists and radio groups: the entry the stored value stands for, or -1 when none does.
int DecodePosition(const ControlSpec &c, const QStringList &entries, const ParamBytes &block);
// Stores what the entry at `position` stands for.
void EncodePosition(const ControlSpec &c, const QStringList &entries, ParamBytes &block, int position);

// Boxes: the text the box shows, whole, however wide the box is.
QString DecodeText(const ControlSpec &c, const ParamBytes &block);

// What keeps a box's text from being stored as it is.
struct BoxProblem {
  enum Kind {
    Empty,         // nothing typed
    NotNumber,     // not a whole (or, for volts, decimal) number
    OutOfRange,    // a number outside 0 .. upper (the window brings it into range)
    TooLong,       // more characters than the field holds
    Blank,         // a blank or control character: the printer ends the text there
    BadCharacter,  // a character no byte stands for
    Voltage,       // volts outside 0-3.3
  };
  Kind kind;
  QString character;  // BadCharacter, Blank: the character
  int limit = 0;      // OutOfRange: the upper limit; TooLong: the characters allowed
};
// Checks a box's text against the control's limits.
std::optional<BoxProblem> CheckBoxText(const ControlSpec &c, const QString &text);
// Stores a text that CheckBoxText accepted.
void EncodeText(const ControlSpec &c, ParamBytes &block, const QString &text);

}  // namespace blockform
