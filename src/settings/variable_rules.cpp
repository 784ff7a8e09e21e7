/*
 * Describes each printer variable once in a table and derives from it what is read, shown, checked
 * and sent. After a read, ContextAfterRead turns the model and command language into the limits
 * that apply; VariableFields builds the choices from that context, and ShowVariable and
 * EncodeVariable translate between printer replies and setting names. PlanVariableWrites serves
 * the form's Set instead, comparing control states in write order. Nothing is remembered between
 * calls, so a field and the context it was built from must be passed on together.
 */
#include "settings/variable_rules.h"

#include "base/ansi_codepage.h"
#include "base/data_files.h"
#include "settings/option_lists.h"
#include "printer/variable_lines.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>

namespace {
using Kind = VariableRule::Kind;

// Every variable of both families. Read order: Bluetooth first, the command language before the
// code page (it decides the code page list), the two-choice groups at the end. Write order: the
// code page right after the groups of the top row, the addresses after DHCP.
const QList<VariableRule> &AllRules() {
  // No position occurs twice within either order, and only the relative order counts, so the gap
  // left when ZQA drops sw_ribbon does no harm. A new variable needs a free position in both
  // orders, or -1 to stay out of one.
  static const QList<VariableRule> rules = {
      {.variable = "bt_mac", .kind = Kind::BtMac, .control = "", .field = "", .readOrder = 0, .writeOrder = -1},
      {.variable = "bt_name", .kind = Kind::BtName, .control = "txtBTName", .field = "BTName", .readOrder = 1,
       .writeOrder = 0, .raw = true, .maxLength = 10, .needsBluetooth = true},
      {.variable = "bt_pwd", .kind = Kind::Text, .control = "txtBTPWD", .field = "BTPWD", .readOrder = 2,
       .writeOrder = 1, .maxLength = 4, .needsBluetooth = true},
      {.variable = "media_power_up", .kind = Kind::TwoChoice, .control = "gpbAutoPosition", .field = "AutoPosition",
       .readOrder = 3, .writeOrder = 2, .matchWord = "none", .matchChoice = 0, .firstWord = "none",
       .secondWord = "calibation", .firstName = "off", .secondName = "on"},
      {.variable = "sw_ribbon", .kind = Kind::TwoChoice, .control = "gpbPrintType", .field = "PrintType",
       .readOrder = 4, .writeOrder = 3, .matchWord = "on", .matchChoice = 1, .firstWord = "off", .secondWord = "on",
       .firstName = "direct thermal", .secondName = "thermal transfer", .zquOnly = true},
      {.variable = "reprint_after_error", .kind = Kind::TwoChoice, .control = "gpbReprintWhenError",
       .field = "ReprintWhenError", .readOrder = 5, .writeOrder = 4, .matchWord = "on", .matchChoice = 1,
       .firstWord = "off", .secondWord = "on", .firstName = "off", .secondName = "on"},
      {.variable = "code_page", .kind = Kind::SelectCode, .control = "cmbCodepage", .field = "Codepage",
       .readOrder = 15, .writeOrder = 5},
      {.variable = "media_sensor", .kind = Kind::Word, .control = "cmbJudgePaperMode", .field = "PaperType",
       .readOrder = 6, .writeOrder = 6, .wordList = 1},
      {.variable = "density", .kind = Kind::SelectText, .control = "cmbDensity", .field = "Density", .readOrder = 7,
       .writeOrder = 7},
      {.variable = "eth_dhcp", .kind = Kind::Word, .control = "cmbDHCP", .field = "DHCP", .readOrder = 8,
       .writeOrder = 8, .wordList = 0},
      {.variable = "eth_ip", .kind = Kind::Address, .control = "txtIP", .field = "IP", .readOrder = 9, .writeOrder = 9},
      {.variable = "eth_mask", .kind = Kind::Address, .control = "txtSubnet", .field = "Subnet", .readOrder = 10,
       .writeOrder = 10},
      {.variable = "eth_gateway", .kind = Kind::Address, .control = "txtGateway", .field = "Gateway", .readOrder = 11,
       .writeOrder = 11},
      {.variable = "heat_adj", .kind = Kind::SelectText, .control = "cmbHeatAdj", .field = "HeatAdj", .readOrder = 12,
       .writeOrder = 12},
      {.variable = "speed", .kind = Kind::SelectText, .control = "cmbPrintSpeed", .field = "PrintSpeed",
       .readOrder = 13, .writeOrder = 13},
      {.variable = "ppl", .kind = Kind::Protocol, .control = "cmbProtocol", .field = "Protocol", .readOrder = 14,
       .writeOrder = 14},
      {.variable = "com_baud", .kind = Kind::SelectText, .control = "cmbBaudrate", .field = "BaudRate",
       .readOrder = 16, .writeOrder = 15},
      {.variable = "com_wordlength", .kind = Kind::SelectText, .control = "cmbDataBits", .field = "DataBits",
       .readOrder = 17, .writeOrder = 16},
      {.variable = "com_parity", .kind = Kind::SelectText, .control = "cmbParity", .field = "Parity", .readOrder = 18,
       .writeOrder = 17},
      {.variable = "com_stopbits", .kind = Kind::SelectText, .control = "cmbStopBits", .field = "StopBits",
       .readOrder = 19, .writeOrder = 18},
      {.variable = "sensor_select", .kind = Kind::TwoChoice, .control = "RadioGroup1", .field = "SensorType",
       .readOrder = 22, .writeOrder = 19, .matchWord = "reflective", .matchChoice = 0, .firstWord = "reflective",
       .secondWord = "transmissive", .firstName = "reflective", .secondName = "transmissive"},
      // The ZQA window shows the same closed-cover group as the ZQU one; it edits the same variable.
      {.variable = "platenin_locat", .kind = Kind::TwoChoice, .control = "g5", .field = "CoverPositioning",
       .readOrder = 23, .writeOrder = 20, .matchWord = "off", .matchChoice = 0, .firstWord = "off",
       .secondWord = "on", .firstName = "off", .secondName = "on"},
      {.variable = "print_mode", .kind = Kind::Word, .control = "cmbPrintMode", .field = "PrintMode", .readOrder = 20,
       .writeOrder = 21, .wordList = 6},
      {.variable = "tear_off", .kind = Kind::Text, .control = "txtTearOff", .field = "TearOff", .readOrder = 21,
       .writeOrder = 22, .maxLength = 4},
  };
  return rules;
}

// The order argument points to one of the two position members, so reading and writing share this
// code. Rules with a negative position are left out, which keeps bt_mac from being written.
QList<VariableRule> rulesInOrder(VariableFamily family, int VariableRule::*order) {
  QList<VariableRule> out;
  for (const VariableRule &r : AllRules())
    if (r.*order >= 0 && (!r.zquOnly || family == VariableFamily::ZQU)) out << r;
  std::stable_sort(out.begin(), out.end(), [order](const auto &a, const auto &b) { return a.*order < b.*order; });
  return out;
}

// A number too large for int gives nothing, just as a word does, so the range checks below call
// "99999999999" invalid instead of cutting it to their limit.
std::optional<int> wholeNumber(const QString &text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}
}  // namespace

QList<VariableRule> ReadRules(VariableFamily family) { return rulesInOrder(family, &VariableRule::readOrder); }
QList<VariableRule> WriteRules(VariableFamily family) { return rulesInOrder(family, &VariableRule::writeOrder); }

QString BluetoothNameFromReply(const QString &reply) {
  // "Shop-1A2B" has its dash five places from the end and becomes "Shop". The minimum of six
  // characters leaves at least one for the name: "A-1234" becomes "A", while "-1234" stays whole.
  // What follows the dash is not examined.
  if (reply.size() >= 6 && reply.at(reply.size() - 5) == '-') return reply.left(reply.size() - 5);
  return reply;
}

std::optional<QStringList> AddressBoxesFromReply(const QString &reply) {
  if (reply.size() <= 6) return std::nullopt;
  const QStringList pieces = reply.split('.');
  QStringList boxes;
  // Taking four pieces drops the empty fifth one of "10.0.0.7."; for "192.168.1" the fourth box is
  // empty.
  for (int i = 0; i < 4; ++i) boxes << pieces.value(i);
  return boxes;
}

std::optional<QString> AddressValue(const QStringList &boxes) {
  if (boxes.size() != 4) return std::nullopt;
  QString value;
  for (const QString &b : boxes) {
    if (b.trimmed().isEmpty()) return std::nullopt;
    value += b + ".";  // the sent texts keep their blanks
  }
  return value;
}

// With limit 90, "95" becomes "90", "-200" becomes "-90" and "12" stays as typed. A limit of 0
// does not mean unlimited here, since "5" would become "0"; a box without a limit must not be
// passed through this check.
NumberCheck CheckTearOff(const QString &text, int limit) {
  if (text.trimmed() == "-") return {true, text};
  const auto v = wholeNumber(text);
  if (!v) return {false, text};
  if (*v > limit) return {true, QString::number(limit)};
  if (*v < -limit) return {true, "-" + QString::number(limit)};
  return {true, text};
}

// "300" gives "255" and "-1" gives "0"; a value in range comes back as typed, blanks around it
// included.
NumberCheck CheckAddressPart(const QString &text) {
  const auto v = wholeNumber(text);
  if (!v) return {false, text};
  if (*v >= 256) return {true, "255"};
  if (*v < 0) return {true, "0"};
  return {true, text};
}

bool PassesNumberKey(QChar key, bool allowMinus) {
  const ushort c = key.unicode();
  return c == 8 || c == 13 || c == 127 || (c >= '0' && c <= '9') || (allowMinus && c == '-');
}


VariableFormContext ContextAfterRead(VariableFamily family, const QString &model, const ModelLists &lists,
                                     const std::optional<QString> &ppl) {
  VariableFormContext ctx;
  ctx.family = family;
  ctx.model = model;
  // Set before the protocol loop below, because VariableEntries reads the language list through
  // it. Only the address is kept, so the lists must outlive the context.
  ctx.lists = &lists;
  // Only the exact reply "zpl" raises the top to 30; another reply, or none, leaves 15.
  ctx.densityTop = ppl && *ppl == QLatin1String("zpl") ? 30 : 15;
  // The protocol list shows the entry SelectByText finds, the first one for an unknown reply.
  ChoiceList protocols;
  for (const VariableRule &rule : AllRules())
    if (rule.kind == Kind::Protocol) protocols.setItems(VariableEntries(rule, ctx));
  SelectByText(protocols, ppl.value_or(QString()));
  // Decided by the selected entry and not by the reply: with the built-in languages an unknown
  // reply selects "TSC", and so the TSPL code pages.
  ctx.tsplCodepages = protocols.currentText() == QLatin1String("TSC");
  if (family == VariableFamily::ZQA) ctx.tearOffLimit = lists.contains("IsTealOff90", model) ? 90 : 120;
  return ctx;
}

// In the built-in list position 0 is TSC, so ZPL at 1 and EPL at 2 give 30, and so does -1 for no
// selection.
int DensityTopForProtocol(int protocolPosition) { return protocolPosition == 0 ? 15 : 30; }

namespace {
// Both ends are included when the step meets them: -50 to 50 by 5 gives 21 texts. The step must be
// positive or the loop does not end.
QStringList steps(int from, int to, int step) {
  QStringList out;
  for (int v = from; v <= to; v += step) out << QString::number(v);
  return out;
}
}  // namespace

// The same entries feed the field names, the reply check and the encoding, so a list changed here
// changes what is shown, accepted and sent alike.
QStringList VariableEntries(const VariableRule &rule, const VariableFormContext &ctx) {
  const QString variable = QString::fromLatin1(rule.variable);
  switch (rule.kind) {
    case Kind::Word: return VariableWordList(rule.wordList);
    case Kind::SelectCode: return ctx.tsplCodepages ? TsplCodepageList() : OtherCodepageList();
    case Kind::Protocol: {
      // The model-list file may name the command languages, final empty piece included.
      const QString listed = ctx.lists ? ctx.lists->text("ZQUParaSetProList") : QString();
      return listed.isEmpty() ? QStringList{"TSC", "ZPL", "EPL"} : listed.split(',');
    }
    case Kind::SelectText:
      if (variable == "density") return steps(0, ctx.densityTop, 1);
      if (variable == "heat_adj") return steps(-50, 50, 5);
      // A highest speed of 6 gives "2" to "6". Without model lists the result is empty, which
      // VariableReplyFits takes as no list known, while EncodeVariable then finds no entry to
      // match and refuses.
      if (variable == "speed") return ctx.lists ? steps(2, HighestSpeed(ctx.model, *ctx.lists), 1) : QStringList();
      if (variable == "com_baud") return {"4800", "9600", "19200", "38400", "57600", "115200"};
      if (variable == "com_wordlength") return {"7", "8"};
      if (variable == "com_stopbits") return {"1", "2"};
      if (variable == "com_parity") return {"NONE", "ODD", "EVEN"};
      return {};
    default:
      return {};
  }
}

// Example: bt_name answered "Shop-1A2B", so the form shows "Shop". If the box still holds "Shop",
// the full "Shop-1A2B" goes back; if it now holds "Till", "Till" is sent. Comparing with what was
// shown, not with the reply, keeps the cut-off ending from being lost.
QList<VariableWrite> PlanVariableWrites(VariableFamily family, const QHash<QString, VariableState> &states) {
  QList<VariableWrite> writes;
  for (const VariableRule &rule : WriteRules(family)) {
    // A variable absent from the map yields an empty state and is skipped by the next test.
    const VariableState state = states.value(QString::fromLatin1(rule.variable));
    if (!state.now) continue;  // nothing the form would send (no selection, DHCP on, a blank address box)
    if (state.now == state.shown) {
      // Untouched: back exactly as the printer answered it, or not at all when it did not
      // answer (or answered what no line can carry; it keeps that value anyway).
      if (state.reply && IsLineSafe(*state.reply)) writes.append({rule.variable, *state.reply, true});
      continue;
    }
    // Also reached when the printer gave no answer but the user has since filled the control.
    writes.append({rule.variable, *state.now, rule.raw});
  }
  return writes;
}

QList<VariableField> VariableFields(const VariableFormContext &ctx) {
  QList<VariableField> fields;
  for (const VariableRule &rule : ReadRules(ctx.family)) {
    if (rule.kind == Kind::BtMac) continue;
    VariableField f{QString::fromLatin1(rule.field), rule, {}, false};
    switch (rule.kind) {
      case Kind::TwoChoice: f.names = {rule.firstName, rule.secondName}; break;
      case Kind::SelectCode:
        // Keeps the names in step with the entries, position by position; EncodeVariable indexes
        // both lists with the same number.
        for (const QString &entry : VariableEntries(rule, ctx)) f.names << CodeOfEntry(entry);
        break;
      default: f.names = VariableEntries(rule, ctx); break;
    }
    // Only the protocol of a ZQU model named in the "ProtocolDisable" list is locked.
    // EncodeVariable tests this before looking at the value.
    f.locked = rule.kind == Kind::Protocol && ctx.family == VariableFamily::ZQU && ctx.lists &&
               ctx.lists->contains("ProtocolDisable", ctx.model);
    fields << f;
  }
  return fields;
}

// The result points into the given list, so it is valid only while that list exists and is not
// changed. Names match in any letter case: "density" finds "Density".
const VariableField *FindVariableField(const QList<VariableField> &fields, const QString &name) {
  for (const VariableField &f : fields)
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

VariableShown ShowVariable(const VariableField &f, const VariableFormContext &ctx, const QString &reply) {
  const VariableRule &r = f.rule;
  switch (r.kind) {
    case Kind::BtName: return {BluetoothNameFromReply(reply)};
    case Kind::TwoChoice:
      // For media_power_up the match word "none" stands for choice 0, so "none" shows "off" and
      // any other reply shows "on". For sw_ribbon "on" stands for choice 1, so 1 - matchChoice
      // gives choice 0, "direct thermal", for the rest.
      return {f.names.value(reply == QLatin1String(r.matchWord) ? r.matchChoice : 1 - r.matchChoice)};
    case Kind::SelectText:
    case Kind::Protocol: {
      // Returns the entry's own spelling, so a parity reply of "none" shows as "NONE". A reply
      // without an entry is still returned, marked as not listed.
      for (const QString &entry : VariableEntries(r, ctx))
        if (entry.compare(reply, Qt::CaseInsensitive) == 0) return {entry};
      return {reply, false};
    }
    case Kind::SelectCode:
    case Kind::Word: return {reply, f.names.contains(reply)};
    case Kind::Address:
      if (const auto boxes = AddressBoxesFromReply(reply)) return {boxes->join('.'), true};
      return {reply, false};
    default: return {reply};
  }
}

namespace {
bool hasControlCharacter(const QString &text) {
  // Covers the codes below 32, and 127 to 159, the delete character with the second control range.
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160); });
}

bool isIpv4(QString text) {
  // Only one final dot is removed; a second one leaves five parts and the text is refused.
  if (text.endsWith('.')) text.chop(1);  // as the form writes it back
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return false;
  for (const QString &p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    // The digit test is needed beside toInt, which also accepts a sign and surrounding blanks, as
    // in "+7" or " 7".
    if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255 || !std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit(); }))
      return false;
  }
  return true;
}

bool isBluetoothAddress(const QString &text) {
  // Six pairs of hex digits, separated by colons or dashes. The pattern is static so that it is
  // built only once.
  static const QRegularExpression mac("^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$");
  return mac.match(text).hasMatch();
}

bool containsIgnoringCase(const QStringList &list, const QString &text) {
  return std::any_of(list.begin(), list.end(), [&](const QString &e) { return e.compare(text, Qt::CaseInsensitive) == 0; });
}
}  // namespace

bool VariableReplyFits(const VariableRule &rule, const VariableFormContext &ctx, const QString &reply) {
  // Comes before the kinds because the patterns used below end in "$", which also matches in front
  // of a final line feed.
  if (hasControlCharacter(reply)) return false;
  switch (rule.kind) {
    case Kind::BtMac: return reply.isEmpty() || isBluetoothAddress(reply);  // empty: no Bluetooth
    case Kind::TwoChoice:
      return reply.compare(QLatin1String(rule.firstWord), Qt::CaseInsensitive) == 0 ||
             reply.compare(QLatin1String(rule.secondWord), Qt::CaseInsensitive) == 0;
    case Kind::SelectCode: {
      QStringList codes;
      for (const QString &entry : VariableEntries(rule, ctx)) codes << CodeOfEntry(entry);
      // The reply carries the bare code, so it is compared with the codes and not with the whole
      // "name(code)" entries.
      return containsIgnoringCase(codes, reply);
    }
    case Kind::SelectText:
    case Kind::Protocol:
    case Kind::Word: {
      const QStringList entries = VariableEntries(rule, ctx);
      return entries.isEmpty() || containsIgnoringCase(entries, reply);  // no list known: any text
    }
    case Kind::Address: return isIpv4(reply);
    case Kind::BtName: return true;
    case Kind::Text:
      // Compared as Latin-1 strings because the table holds plain char pointers, and == on those
      // would compare addresses.
      if (QLatin1String(rule.variable) == QLatin1String("tear_off")) {
        static const QRegularExpression number("^[+-]?[0-9]{1,4}$");
        if (!number.match(reply).hasMatch()) return false;
        // "-95" fits a limit of 120 but not one of 90. With no limit the pattern alone decides,
        // which lets through up to four digits.
        return ctx.tearOffLimit <= 0 || std::abs(reply.toInt()) <= ctx.tearOffLimit;
      }
      return true;
  }
  return true;
}

// Any answer other than "off", an empty one included, counts as DHCP not being off.
bool AddressesWrittenWithDhcp(const QString &dhcp) { return dhcp.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0; }

std::optional<TextRefusal> RefuseText(const QString &text, int maxLength) {
  using Reason = TextRefusal::Reason;
  if (maxLength > 0 && text.size() > maxLength) return TextRefusal{Reason::TooLong, {}};
  // Runs before IsLineSafe, so a line feed is reported as a control character with detail "10" and
  // not as BreaksLine.
  for (QChar c : text)
    if (c.unicode() < 32 || c.unicode() == 127) return TextRefusal{Reason::ControlCharacter, QString::number(c.unicode())};
  if (!IsLineSafe(text)) return TextRefusal{Reason::BreaksLine, {}};
  // Last, so that the code page is consulted only for text that has passed the other checks; the
  // detail is what could not be encoded.
  if (const auto lost = ansi::unencodable(text)) return TextRefusal{Reason::NotInCodePage, *lost};
  return std::nullopt;
}

// Must stay matched with args(): the two line-shape reasons share one key and take no figures, the
// others fill in theirs. The switch has no default, so that a compiler can warn when a new reason
// is not handled.
QString TextRefusal::key() const {
  switch (reason) {
    case Reason::TooLong: return QStringLiteral("FormParaSet_MSGTooLong");
    case Reason::NotInCodePage: return QStringLiteral("FormParaSet_MSGCodePage");
    case Reason::ControlCharacter:
    case Reason::BreaksLine: break;
  }
  return QStringLiteral("_Err_LineShape");
}

QStringList TextRefusal::args(const QString &text, int maxLength) const {
  switch (reason) {
    case Reason::TooLong: return {text, QString::number(maxLength)};
    case Reason::NotInCodePage: return {detail};
    case Reason::ControlCharacter:
    case Reason::BreaksLine: break;
  }
  return {};
}

// Text and maxLength must be the ones RefuseText was given, because a TooLong message quotes both.
Failure TextRefusalFailure(const TextRefusal &refusal, const QString &text, int maxLength, const QString &name) {
  Failure f = Failure::of(Failure::Cause::Invalid, refusal.key()).withFigures(refusal.args(text, maxLength));
  f.frame = Phrase{QString::fromLatin1(kVarRefusedFrameKey), {name}};
  return f;
}

// Checks in the order locked, kind, then text, and returns at the first refusal. Values out of
// range are refused and not corrected, unlike in the number boxes. The list kinds send the form's
// own spelling and not the caller's.
std::variant<VariableWrite, Failure> EncodeVariable(const VariableField &f, const VariableFormContext &ctx,
                                                    const QString &value) {
  const VariableRule &r = f.rule;
  const QString variable = QString::fromLatin1(r.variable);
  // Puts the setting's name first among the figures, as the key list in the header expects; the
  // extra figures follow in the order given.
  auto refused = [&](const char *key, const QStringList &more = {}) {
    return Failure::of(Failure::Cause::Invalid, QString::fromLatin1(key)).withFigures(QStringList{f.name} + more);
  };
  auto oneOf = [&] { return refused(kVarTakesOneOfKey, {f.names.join(", "), value}); };
  if (f.locked) return refused(kVarLockedKey);
  switch (r.kind) {
    case Kind::TwoChoice:
      // The names are not the words sent: for AutoPosition, "off" sends "none" and "on" sends
      // "calibation". Both positions must be filled, as VariableFields does for this kind.
      for (int i = 0; i < 2; ++i)
        if (f.names[i].compare(value, Qt::CaseInsensitive) == 0)
          return VariableWrite{variable, QString::fromLatin1(i == 0 ? r.firstWord : r.secondWord), r.raw};
      return oneOf();
    case Kind::SelectText:
    case Kind::Protocol:
    case Kind::Word:
      for (const QString &name : f.names)
        if (name.compare(value, Qt::CaseInsensitive) == 0) return VariableWrite{variable, name, r.raw};
      return oneOf();
    case Kind::SelectCode: {
      const QStringList entries = VariableEntries(r, ctx);
      // Accepts either the code in any letter case or the whole entry exactly as listed; both send
      // only the code.
      for (int i = 0; i < entries.size(); ++i)
        if (f.names[i].compare(value, Qt::CaseInsensitive) == 0 || entries[i] == value)
          return VariableWrite{variable, f.names[i], r.raw};
      return oneOf();
    }
    case Kind::Address: {
      const QStringList parts = value.split('.');
      bool ok = parts.size() == 4;
      for (const QString &p : parts) {
        bool number = false;
        const int v = p.toInt(&number);
        // An empty part fails in toInt; the comparison with the trimmed text refuses blanks that
        // toInt would skip. A final dot makes five parts, so "10.0.0.7." is refused here although
        // that is the form sent.
        ok = ok && number && v >= 0 && v <= 255 && p == p.trimmed();
      }
      if (!ok) return refused(kVarTakesAddressKey, {value});
      return VariableWrite{variable, value + ".", r.raw};  // each part followed by a dot, as the form sends it
    }
    // VariableFields leaves this kind out, so only a field built elsewhere gets here.
    case Kind::BtMac: return refused(kVarCannotBeSetKey);
    default: break;
  }
  // Text boxes: the box's length, and what a line can carry.
  if (const auto refusal = RefuseText(value, r.maxLength)) return TextRefusalFailure(*refusal, value, r.maxLength, f.name);
  // A lone "-" passes, as in CheckTearOff. With limit 90, "-90" is sent but "95" is refused, where
  // the form's box would turn it into "90".
  if (variable == "tear_off" && ctx.tearOffLimit > 0 && value.trimmed() != "-") {
    bool number = false;
    const int v = value.trimmed().toInt(&number);
    if (!number || v < -ctx.tearOffLimit || v > ctx.tearOffLimit)
      return refused(kVarTakesNumberKey, {QString::number(ctx.tearOffLimit), value});
  }
  return VariableWrite{variable, value, r.raw};
}
