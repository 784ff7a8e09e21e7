/*
 * Holds the table that ties printer variables to dialog controls, and the small text conversions
 * needed around it. One static list carries two independent positions per rule, and both public
 * rule lists are filtered, sorted copies of it, so reading and writing can run in different orders
 * without a second table. The remaining functions are pure: they turn replies into box texts, box
 * texts into a value to send, or a typed number into the text to show afterwards. They report
 * unusable input through an empty optional or a false valid flag and leave any message to the
 * caller.
 */
#include "paraset/variable_rules.h"

#include <algorithm>

namespace {
using Kind = VariableRule::Kind;

// Every variable of both families. Read order: Bluetooth first, the command language before the
// code page (it decides the code page list), the two-choice groups at the end. Write order: the
// code page right after the groups of the top row, the addresses after DHCP.
const QList<VariableRule> &AllRules() {
  // Built once, on the first call, and shared by reference. Within each order column the
  // non-negative numbers are unique, so a new row needs a free position in both, or -1 to be left
  // out of that direction, as bt_mac is for writing.
  static const QList<VariableRule> rules = {
      {.variable = "bt_mac", .kind = Kind::BtMac, .control = "", .readOrder = 0, .writeOrder = -1},
      {.variable = "bt_name", .kind = Kind::BtName, .control = "txtBTName", .readOrder = 1, .writeOrder = 0,
       .raw = true, .needsBluetooth = true},
      {.variable = "bt_pwd", .kind = Kind::Text, .control = "txtBTPWD", .readOrder = 2, .writeOrder = 1,
       .needsBluetooth = true},
      {.variable = "media_power_up", .kind = Kind::TwoChoice, .control = "gpbAutoPosition", .readOrder = 3,
       .writeOrder = 2, .matchWord = "none", .matchChoice = 0, .firstWord = "none", .secondWord = "calibation"},
      {.variable = "sw_ribbon", .kind = Kind::TwoChoice, .control = "gpbPrintType", .readOrder = 4, .writeOrder = 3,
       .matchWord = "on", .matchChoice = 1, .firstWord = "off", .secondWord = "on", .zquOnly = true},
      {.variable = "reprint_after_error", .kind = Kind::TwoChoice, .control = "gpbReprintWhenError", .readOrder = 5,
       .writeOrder = 4, .matchWord = "on", .matchChoice = 1, .firstWord = "off", .secondWord = "on"},
      {.variable = "code_page", .kind = Kind::SelectCode, .control = "cmbCodepage", .readOrder = 15, .writeOrder = 5},
      {.variable = "media_sensor", .kind = Kind::Word, .control = "cmbJudgePaperMode", .readOrder = 6,
       .writeOrder = 6, .wordList = 1},
      {.variable = "density", .kind = Kind::SelectText, .control = "cmbDensity", .readOrder = 7, .writeOrder = 7},
      {.variable = "eth_dhcp", .kind = Kind::Word, .control = "cmbDHCP", .readOrder = 8, .writeOrder = 8,
       .wordList = 0},
      {.variable = "eth_ip", .kind = Kind::Address, .control = "txtIP", .readOrder = 9, .writeOrder = 9},
      {.variable = "eth_mask", .kind = Kind::Address, .control = "txtSubnet", .readOrder = 10, .writeOrder = 10},
      {.variable = "eth_gateway", .kind = Kind::Address, .control = "txtGateway", .readOrder = 11, .writeOrder = 11},
      {.variable = "heat_adj", .kind = Kind::SelectText, .control = "cmbHeatAdj", .readOrder = 12, .writeOrder = 12},
      {.variable = "speed", .kind = Kind::SelectText, .control = "cmbPrintSpeed", .readOrder = 13, .writeOrder = 13},
      {.variable = "ppl", .kind = Kind::Protocol, .control = "cmbProtocol", .readOrder = 14, .writeOrder = 14},
      {.variable = "com_baud", .kind = Kind::SelectText, .control = "cmbBaudrate", .readOrder = 16, .writeOrder = 15},
      {.variable = "com_wordlength", .kind = Kind::SelectText, .control = "cmbDataBits", .readOrder = 17,
       .writeOrder = 16},
      {.variable = "com_parity", .kind = Kind::SelectText, .control = "cmbParity", .readOrder = 18, .writeOrder = 17},
      {.variable = "com_stopbits", .kind = Kind::SelectText, .control = "cmbStopBits", .readOrder = 19,
       .writeOrder = 18},
      {.variable = "sensor_select", .kind = Kind::TwoChoice, .control = "RadioGroup1", .readOrder = 22,
       .writeOrder = 19, .matchWord = "reflective", .matchChoice = 0, .firstWord = "reflective",
       .secondWord = "transmissive"},
      // The ZQA window shows the same closed-cover group as the ZQU one; it edits the same variable.
      {.variable = "platenin_locat", .kind = Kind::TwoChoice, .control = "g5", .readOrder = 23, .writeOrder = 20,
       .matchWord = "off", .matchChoice = 0, .firstWord = "off", .secondWord = "on"},
      {.variable = "print_mode", .kind = Kind::Word, .control = "cmbPrintMode", .readOrder = 20, .writeOrder = 21,
       .wordList = 6},
      {.variable = "tear_off", .kind = Kind::Text, .control = "txtTearOff", .readOrder = 21, .writeOrder = 22},
  };
  return rules;
}

// The member pointer picks the column, so one function serves both directions.
QList<VariableRule> rulesInOrder(VariableFamily family, int VariableRule::*order) {
  QList<VariableRule> out;
  // A negative position drops the rule before sorting. A zquOnly rule is dropped for ZQA, which
  // leaves a gap (read position 4, write position 3); that is harmless because only the relative
  // order counts.
  for (const VariableRule &r : AllRules())
    if (r.*order >= 0 && (!r.zquOnly || family == VariableFamily::ZQU)) out << r;
  // Equal positions would keep their table order.
  std::stable_sort(out.begin(), out.end(), [order](const auto &a, const auto &b) { return a.*order < b.*order; });
  return out;
}

// Empty text, "12.5" and numbers outside the int range all give nullopt, while " 12 " gives 12.
std::optional<int> wholeNumber(const QString &text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}
}  // namespace

QList<VariableRule> ReadRules(VariableFamily family) { return rulesInOrder(family, &VariableRule::readOrder); }
QList<VariableRule> WriteRules(VariableFamily family) { return rulesInOrder(family, &VariableRule::writeOrder); }

QString BluetoothNameFromReply(const QString &reply) {
  // The length test keeps the index valid and leaves at least one character of name: "ZQ-1A2B"
  // becomes "ZQ", but "-1A2B" stays whole. The four characters after the dash may be anything.
  if (reply.size() >= 6 && reply.at(reply.size() - 5) == '-') return reply.left(reply.size() - 5);
  return reply;
}

std::optional<QStringList> AddressBoxesFromReply(const QString &reply) {
  if (reply.size() <= 6) return std::nullopt;
  const QStringList pieces = reply.split('.');
  QStringList boxes;
  // value() returns an empty string past the end, and pieces after the fourth are ignored, so the
  // trailing dot in "10.0.0.7." does no harm.
  for (int i = 0; i < 4; ++i) boxes << pieces.value(i);
  return boxes;
}

std::optional<QString> AddressValue(const QStringList &boxes) {
  if (boxes.size() != 4) return std::nullopt;
  QString value;
  for (const QString &b : boxes) {
    // One blank box cancels the whole address, so a partial one is never returned.
    if (b.trimmed().isEmpty()) return std::nullopt;
    value += b + ".";  // the sent texts keep their blanks
  }
  return value;
}

NumberCheck CheckTearOff(const QString &text, int limit) {
  // Must come before the conversion, which would reject a lone minus sign while a negative number
  // is still being typed.
  if (text.trimmed() == "-") return {true, text};
  const auto v = wholeNumber(text);
  if (!v) return {false, text};
  if (*v > limit) return {true, QString::number(limit)};
  // With a limit of 120, "-130" becomes "-120"; text within the range comes back exactly as typed.
  if (*v < -limit) return {true, "-" + QString::number(limit)};
  return {true, text};
}

NumberCheck CheckAddressPart(const QString &text) {
  const auto v = wholeNumber(text);
  // A number too large for int ends here as not valid instead of being cut to 255; "300" does
  // become "255".
  if (!v) return {false, text};
  if (*v >= 256) return {true, "255"};
  if (*v < 0) return {true, "0"};
  return {true, text};
}

bool PassesNumberKey(QChar key, bool allowMinus) {
  const ushort c = key.unicode();
  // Judges a single character without its position, so "5-" can be typed when minus is allowed;
  // CheckTearOff then reports it as not valid.
  return c == 8 || c == 13 || c == 127 || (c >= '0' && c <= '9') || (allowMinus && c == '-');
}

