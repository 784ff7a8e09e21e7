#pragma once
// The settings of the printers that keep them as named variables (the ZQA and ZQU families):
// one table of variable <-> control rules says what each variable reads into and writes from,
// in which order. The parameter windows and labelctl both walk it.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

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

