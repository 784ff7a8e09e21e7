#pragma once
// The settings of the printers that keep them as named variables (the ZQA and ZQU families):
// one table of variable <-> control rules says what each variable reads into and writes from,
// in which order, which entries its list offers and how much its box takes. The parameter
// windows and labelctl both walk it.
#include "base/outcome.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

class ModelLists;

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
  const char *field;    // the setting's name on the command line and in JSON ("Density")
  int readOrder;        // position among the reads; -1 never read
  int writeOrder;       // position among the writes; -1 never written
  bool raw = false;     // sent as typed instead of lower-cased
  int wordList = -1;    // Word: number of the word list
  const char *matchWord = nullptr;  // TwoChoice: the reply that selects matchChoice ...
  int matchChoice = 0;              // ... every other reply selects the other choice
  const char *firstWord = nullptr;  // TwoChoice: what each choice writes
  const char *secondWord = nullptr;
  const char *firstName = nullptr;  // TwoChoice: what labelctl calls each choice
  const char *secondName = nullptr;
  int maxLength = 0;            // text boxes: the characters the box takes (typing limit)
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

// What the form offers depends on the printer model and its command language.
struct VariableFormContext {
  VariableFamily family = VariableFamily::ZQA;
  QString model;
  const ModelLists *lists = nullptr;
  int densityTop = 15;         // densities "0" to this
  bool tsplCodepages = true;   // the TSPL code page list, else the other command sets' list
  int tearOffLimit = 0;        // ZQA: +-90 or +-120; 0 where the box has no limit (ZQU)
};
// After a read: densities to 30 for a "zpl" printer, code pages by the command language shown.
VariableFormContext ContextAfterRead(VariableFamily family, const QString &model, const ModelLists &lists,
                                     const std::optional<QString> &ppl);
// The protocol entry chosen afterwards: the first entry lists densities to 15, the others to 30.
int DensityTopForProtocol(int protocolPosition);

// The entries of a list rule for a form: texts of SelectText and Protocol lists, "name(code)"
// entries of the code page list, words of a word list. Empty for the other kinds.
QStringList VariableEntries(const VariableRule &rule, const VariableFormContext &ctx);

// A variable's state at Set: what the printer answered (nothing when it did not), what the
// form would send as the read left it, and what it would send now.
struct VariableState {
  std::optional<QString> reply;
  std::optional<QString> shown;
  std::optional<QString> now;
};
// The lines Set sends, in the form's write order: a changed control as the form encodes it; an
// unchanged one goes back exactly as the printer answered it; a variable the printer did not
// answer and the user did not touch is not written at all, nor one the form would not send.
QList<VariableWrite> PlanVariableWrites(VariableFamily family, const QHash<QString, VariableState> &states);

// A variable form's settings as labelctl reads and writes them.
struct VariableField {
  QString name;            // "Density", "BTName"
  VariableRule rule;
  QStringList names;       // list kinds: the values the command line takes and shows
  bool locked = false;     // this model may not change it
};
// The settings of the form in its reading order ("bt_mac" is none: it only says whether there
// is Bluetooth).
QList<VariableField> VariableFields(const VariableFormContext &ctx);
const VariableField *FindVariableField(const QList<VariableField> &fields, const QString &name);
struct VariableShown {
  QString text;
  bool listed = true;  // false when no entry of the form stands for the reply
};
// Whether a reply has the shape of the variable's values: one of its list's entries or choices,
// a whole number within the form's range, a dotted IPv4 address, a Bluetooth address, text
// without control characters. A reply that does not fit is not taken as the printer's value:
// it may be the rest of another reply.
bool VariableReplyFits(const VariableRule &rule, const VariableFormContext &ctx, const QString &reply);
// What the form shows for a reply.
VariableShown ShowVariable(const VariableField &f, const VariableFormContext &ctx, const QString &reply);
// What the form would send for a value given by name, or why it would not: a failure of cause
// Invalid whose language key and figures name the setting. Text is checked as a line can carry
// it: no more than the box takes, no quote, line break or control character, only characters of
// the code page.
std::variant<VariableWrite, Failure> EncodeVariable(const VariableField &f, const VariableFormContext &ctx,
                                                    const QString &value);
// Whether the address settings (IP, subnet, gateway) are written with this DHCP value: only
// while DHCP is off, since a printer with DHCP on takes its addresses from the network. The
// value as the printer says it ("on"/"off"), in any letter case.
bool AddressesWrittenWithDhcp(const QString &dhcp);
inline constexpr const char *kDhcpVariable = "eth_dhcp";

// Why a text cannot go into a variable's line as it is, checked in this order: longer than its
// box takes (`maxLength` > 0), a control character, a double quote or line break, a character
// the code page cannot carry. The form and labelctl both check through here.
struct TextRefusal {
  enum class Reason { TooLong, ControlCharacter, BreaksLine, NotInCodePage } reason;
  QString detail;  // the character the code page lacks, or the control character's value
  // The form's message: its language key and what fills it in.
  QString key() const;
  QStringList args(const QString &text, int maxLength) const;
};
std::optional<TextRefusal> RefuseText(const QString &text, int maxLength = 0);
// The refusal of a setting's text as a failure of cause Invalid: the form's message, framed by
// the setting's name ("BTName: ...").
Failure TextRefusalFailure(const TextRefusal &refusal, const QString &text, int maxLength, const QString &name);

// The language keys of the refusals of settings given by name (a command line, a settings file
// or a backup). Each names the setting first.
inline constexpr const char *kVarRefusedFrameKey = "_Var_Refused";            // %2: the setting, %1: why
inline constexpr const char *kVarNoSettingKey = "_Var_NoSetting";             // form, name, its settings
inline constexpr const char *kVarLockedKey = "_Var_Locked";                   // setting
inline constexpr const char *kVarTakesOneOfKey = "_Var_TakesOneOf";           // setting, entries, value
inline constexpr const char *kVarTakesAddressKey = "_Var_TakesAddress";       // setting, value
inline constexpr const char *kVarTakesNumberKey = "_Var_TakesNumber";         // setting, limit, value
inline constexpr const char *kVarCannotBeSetKey = "_Var_CannotBeSet";         // setting
inline constexpr const char *kVarAddressNeedsDhcpOffKey = "_Var_AddressNeedsDhcpOff";  // setting
inline constexpr const char *kVarOtherFormKey = "_Var_OtherForm";             // file, its form, this form
inline constexpr const char *kVarNoBluetoothKey = "_Var_NoBluetooth";         // setting
// A write the read-back does not show: setting, what was read, what was written; or setting.
inline constexpr const char *kVarNotKeptKey = "_Var_NotKept";
inline constexpr const char *kVarNotReadBackKey = "_Var_NotReadBack";
// A restore leaves a setting as the printer holds it: label ("HeatAdj (heat_adj)") and why.
inline constexpr const char *kVarSkipNotReadKey = "_Var_SkipNotRead";
inline constexpr const char *kVarSkipEmptyKey = "_Var_SkipEmpty";
inline constexpr const char *kVarSkipLockedKey = "_Var_SkipLocked";
inline constexpr const char *kVarSkipDhcpKey = "_Var_SkipDhcp";

