/*
 * Plays the printer's side of the named-variable protocol: matchVariableLine finds where a line
 * ends, parseVariableLine takes it apart and runLine acts on it. The store is the variables map in
 * the printer's own profile, so what setval writes is what later getvals answer. A line that does
 * not parse, or whose keyword and argument count do not fit, changes nothing and gets a log entry
 * but no reply. The profile functions fill that map for two families and their variants.
 */
#include "variable_commands.h"

#include <QMap>

namespace labelsim {

namespace {
const QByteArray kPrefix("\x1B\x1C& V1 ", 7);
const QByteArray kEnd("\r\n");
constexpr int kLongestLine = 4096;  // a line that grows past this without CR LF is not one of ours

QString quotedList(const QStringList &texts) {
  QStringList q;
  for (const QString &t : texts) q << '"' + t + '"';
  return q.join(' ');
}

// What an action does on the real printer, for the log.
QString actionNote(const QString &name) {
  static const QMap<QString, QString> notes = {
      {"reset_printer", "restart"},
      {"configguration_page", "configuration page"},
      {"calibrate_sensor", "label auto-learn"},
      {"tph_test_page", "print-head test page"},
      {"factory_default", "restore factory settings"},
      {"graph_sensor", "label-sensor graph"},
      {"dfu", "firmware update mode"},
      {"download", "file transfer announced"},
      {"userfont_download", "user-font transfer announced"},
      {"print", "print stored item"},
      {"delete", "delete stored item"},
  };
  return notes.value(name, "unknown action");
}

void runLine(Printer &printer, const QByteArray &command, Output &out) {
  const auto line = parseVariableLine(command);
  if (!line) {
    out.log << "variable line not understood: " + Printer::hex(command);
    return;
  }
  const QStringList &args = line->arguments;
  QMap<QString, QString> &vars = printer.profile().variables;
  if (line->keyword == "getval" && args.size() == 1) {
    const auto it = vars.constFind(args[0]);
    // An unknown name is answered with the NUL alone, exactly like a variable that holds an empty
    // text; only the log tells the two apart.
    const QString value = it != vars.constEnd() ? *it : QString();
    out.reply += value.toLatin1();
    out.reply += '\0';
    out.delayMs += printer.profile().slowVariables.value(args[0], 0);
    out.log << QString("getval \"%1\" -> \"%2\"%3").arg(args[0], value, it == vars.constEnd() ? " (unknown)" : "");
  } else if (line->keyword == "setval" && args.size() == 2) {
    // Must be asked before the insert, after which the name would always be known.
    const bool known = vars.contains(args[0]);
    vars.insert(args[0], args[1]);
    out.log << QString("setval \"%1\" \"%2\"%3").arg(args[0], args[1], known ? "" : " (new)");
  } else if (line->keyword == "do" && !args.isEmpty() && args.size() <= 3) {
    out.log << QString("do %1: %2").arg(quotedList(args), actionNote(args[0]));
  } else {
    out.log << QString("variable line not understood: %1 %2").arg(line->keyword, quotedList(args));
  }
}

// The families differ in bt_name, serial_no and sw_ribbon, which zqa lacks. serial_no repeats the
// serial set in variableProfile, so change both together.
QMap<QString, QString> familyVariables(bool zqu) {
  QMap<QString, QString> v = {
      {"bt_mac", "00:1B:35:12:AB:CD"},
      {"bt_name", zqu ? "KV-U410-3F2A" : "KV-A410-3F2A"},
      {"bt_pwd", "1234"},
      {"media_power_up", "calibation"},
      {"reprint_after_error", "on"},
      {"media_sensor", "gap"},
      {"density", "8"},
      {"eth_dhcp", "off"},
      {"eth_ip", "192.168.1.20"},
      {"eth_mask", "255.255.255.0"},
      {"eth_gateway", "192.168.1.1"},
      {"heat_adj", "0"},
      {"speed", "4"},
      {"ppl", "tsc"},
      {"code_page", "850"},
      {"com_baud", "9600"},
      {"com_wordlength", "8"},
      {"com_parity", "none"},
      {"com_stopbits", "1"},
      {"print_mode", "tear"},
      {"tear_off", "0"},
      {"sensor_select", "transmissive"},
      {"platenin_locat", "on"},
      {"dpi", "203"},
      {"version", "1.05.2"},
      {"serial_no", zqu ? "U410SIM00001" : "A410SIM00001"},
      {"mileage_reset", "1234"},
  };
  if (zqu) v.insert("sw_ribbon", "on");
  return v;
}
}  // namespace

// Writes *length only for Done; after Partial or No the caller must not use it.
Printer::Match matchVariableLine(const QByteArray &in, int *length) {
  // With fewer than 7 bytes, empty input included, the answer is Partial as long as they agree
  // with the prefix; the first differing byte gives No.
  if (in.size() < kPrefix.size()) return kPrefix.startsWith(in) ? Printer::Match::Partial : Printer::Match::No;
  if (!in.startsWith(kPrefix)) return Printer::Match::No;
  const qsizetype end = in.indexOf(kEnd, kPrefix.size());
  // The limit counts the prefix too and applies only while CR LF is absent: 4096 bytes still wait
  // for more, 4097 do not.
  if (end < 0) return in.size() > kLongestLine ? Printer::Match::No : Printer::Match::Partial;
  *length = static_cast<int>(end + kEnd.size());
  return Printer::Match::Done;
}

std::optional<VariableLine> parseVariableLine(const QByteArray &line) {
  if (!line.startsWith(kPrefix) || !line.endsWith(kEnd) || line.size() < kPrefix.size() + kEnd.size())
    return std::nullopt;
  const QByteArray body = line.mid(kPrefix.size(), line.size() - kPrefix.size() - kEnd.size());
  qsizetype space = body.indexOf(' ');
  VariableLine out;
  out.keyword = QString::fromLatin1(space < 0 ? body : body.left(space));
  if (out.keyword.isEmpty()) return std::nullopt;
  // For the body getval "dpi" the space is at 6, so the loop starts there: the opening quote is at
  // 7, the closing one at 11, the argument is the 3 bytes from 8, and pos becomes 12, the body's
  // size. A keyword alone skips the loop and gives no arguments.
  qsizetype pos = space < 0 ? body.size() : space;
  // Each argument: one space, a quote, any bytes but a quote, a quote.
  while (pos < body.size()) {
    // Exactly one space must precede each quote, so a doubled or trailing space rejects the whole
    // line.
    if (body.at(pos) != ' ' || pos + 1 >= body.size() || body.at(pos + 1) != '"') return std::nullopt;
    const qsizetype close = body.indexOf('"', pos + 2);
    if (close < 0) return std::nullopt;
    out.arguments << QString::fromLatin1(body.mid(pos + 2, close - pos - 2));
    pos = close + 1;
  }
  return out;
}

void installVariableCommands(Printer &printer) { printer.addHandler({"variables", matchVariableLine, runLine}); }

// Leaves *out untouched unless the family and every variant are known; an empty variant, as in
// "zqa-", fails too.
bool variableProfile(const QString &name, Profile *out) {
  const QStringList parts = name.split('-');
  const QString family = parts.value(0);
  if (family != "zqa" && family != "zqu") return false;
  const bool zqu = family == "zqu";
  Profile p;
  p.name = name;
  p.commandSets = {"TSPL"};
  p.serial = zqu ? "U410SIM00001" : "A410SIM00001";
  p.variables = familyVariables(zqu);
  // Variants are applied from left to right over the family's values, so "zqu-nobt-zpl" gets both
  // changes.
  for (const QString &variant : parts.mid(1)) {
    if (variant == "nobt") {
      // bt_mac stays known with an empty value while the other two become unknown names.
      p.variables.insert("bt_mac", "");
      p.variables.remove("bt_name");
      p.variables.remove("bt_pwd");
    } else if (variant == "dhcp") {
      p.variables.insert("eth_dhcp", "on");
    } else if (variant == "zpl") {
      p.variables.insert("ppl", "zpl");
      p.variables.insert("density", "15");
      p.commandSets = {"ZPL"};
    } else {
      return false;
    }
  }
  *out = p;
  return true;
}

// Lists each family plain and with one variant; combinations are accepted by variableProfile but
// not listed here.
QStringList variableProfileNames() {
  return {"zqa", "zqa-nobt", "zqa-dhcp", "zqa-zpl", "zqu", "zqu-nobt", "zqu-dhcp", "zqu-zpl"};
}

}  // namespace labelsim
