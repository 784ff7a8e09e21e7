/*
 * Builds printer profiles from a name or a text file and turns received bytes into replies and log
 * lines. A printer registers its handlers on construction; feed() offers them the start of the
 * input in that order, runs the first full match and cuts its bytes off. While a receiver is set,
 * the input goes to it first. Bytes nobody takes are logged as unknown. An unfinished command
 * stays in the caller's buffer, so the next call has to pass the same buffer with the new bytes
 * appended.
 */
#include "printer.h"

#include "block_commands.h"
#include "diag_commands.h"
#include "storage_commands.h"
#include "tspl_memory_commands.h"
#include "variable_commands.h"

#include <QList>
#include <QRegularExpression>

namespace labelsim {

namespace {
// Takes numbers instead of a string literal, so that zero bytes, as in the GS ( A head, do not end
// the data.
QByteArray bytesOf(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(static_cast<char>(v));
  return b;
}

// Stops at the first piece that is not a hex number up to FF; out then holds the pieces before it.
// An empty text succeeds with no bytes, so callers check the size themselves.
bool parseHex(const QString &text, QByteArray *out) {
  out->clear();
  for (const QString &piece : text.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint v = piece.toUInt(&ok, 16);
    if (!ok || v > 0xFF) return false;
    out->append(static_cast<char>(v));
  }
  return true;
}
}  // namespace

bool builtinProfile(const QString &name, Profile *out) {
  Profile p;
  if (name == "tspl") {
    // the defaults
  } else if (name == "esc") {
    p.commandSets = {"ESC"};
    p.kindByte = 0;
    p.version = QByteArray("\x02\x01\x00\x01", 4);
    p.serial = "SIMESC0000001";
  } else if (name == "silent") {
    p.kindByte = -1;
  } else if (name == "m73") {
    p = m73BlockProfile("TSPL");
  } else if (name == "m73-esc") {
    p = m73BlockProfile("ESC");
  } else if (name == "console") {
    p = ConsoleProfile();
  } else if (name == "bvm" || name == "bvm-esc") {
    p = layoutBlockProfile("bvm", name == "bvm" ? "TSPL" : "ESC", Firmware::At100);
  } else if (name == "kesh" || name == "kesh-old") {
    p = layoutBlockProfile("kesh", "TSPL", name == "kesh" ? Firmware::At1030 : Firmware::Below1030);
  } else if (name == "j58" || name == "j58-old") {
    p = layoutBlockProfile("j58", "TSPL", name == "j58" ? Firmware::At100 : Firmware::Below100);
  } else if (!storageProfile(name, &p) && !tsplMemoryProfile(name, &p)) {
    // This path ends here: variableProfile() gets the caller's profile directly, and the name and
    // copy steps below are not run for it.
    return variableProfile(name, out);
  }
  // The profile bears the name it was asked for, so "kesh" and "kesh-old" stay apart though they
  // share a layout.
  p.name = name;
  *out = p;
  return true;
}

QStringList builtinProfileNames() {
  // A name added to the branches above has to be added here too, or the help and the message for a
  // wrong --profile will not show it.
  return QStringList{"tspl", "esc",  "silent", "m73",  "m73-esc", "console", "bvm",
                     "bvm-esc", "kesh", "kesh-old", "j58", "j58-old"} +
         variableProfileNames() + storageProfileNames() + tsplMemoryProfileNames();
}

void setSerial(Profile *profile, const QByteArray &serial) {
  profile->serial = serial;
  // Such a profile holds the serial twice, and both copies have to agree. A profile without the
  // variable does not gain one.
  if (profile->variables.contains("serial_no")) profile->variables.insert("serial_no", QString::fromLatin1(serial));
}

// Keys missing from the file keep their defaults. The result is handed over after the last line,
// so a failed parse leaves out as it was.
bool parseProfile(const QByteArray &text, Profile *out, QString *error) {
  Profile p;
  int lineNo = 0;
  for (const QByteArray &raw : text.split('\n')) {
    ++lineNo;
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('[')) continue;
    // The first "=" parts key and value, so a value may contain more of them. A line without one,
    // or with nothing before it, is an error.
    const int eq = line.indexOf('=');
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    bool ok = eq > 0;
    if (!ok) {
    } else if (key == "name") {
      p.name = value;
    } else if (key == "sets") {
      p.commandSets = value.split(',', Qt::SkipEmptyParts);
      for (QString &s : p.commandSets) s = s.trimmed();
    } else if (key == "serial") {
      p.serial = value.toLatin1();
      ok = p.serial.size() <= 31;
    } else if (key == "version") {
      ok = parseHex(value, &p.version) && (p.version.size() == 3 || p.version.size() == 4);
    } else if (key == "kind") {
      // Silence has a word of its own, as the range check below refuses a typed -1.
      if (value == "none") {
        p.kindByte = -1;
      } else {
        p.kindByte = value.toInt(&ok);
        ok = ok && p.kindByte >= 0 && p.kindByte <= 255;
      }
    } else if (key == "journey") {
      p.journey = value.toUInt(&ok);
    } else if (key.startsWith("var.")) {
      p.variables.insert(key.mid(4), value);
    } else if (key == "block") {
      QByteArray block;
      ok = parseHex(value, &block) && block.size() <= 256;
      // A short block is filled up with zeros: 10 given bytes get 246 more. Mark and sum are not
      // worked out here.
      if (ok) p.paramBlock = block + QByteArray(256 - block.size(), '\0');
    } else {
      ok = applyStorageKey(key, value, &p.storage);
    }
    if (!ok) {
      if (error) *error = QString("line %1: cannot use \"%2\"").arg(lineNo).arg(line);
      return false;
    }
  }
  *out = p;
  return true;
}

QString Printer::hex(const QByteArray &bytes) {
  QStringList parts;
  // The cast keeps bytes from 0x80 up positive, so that each gives two digits.
  for (char c : bytes) parts << QString("%1").arg(static_cast<uint8_t>(c), 2, 16, QChar('0')).toUpper();
  return parts.join(' ');
}

Printer::Printer(Profile profile) : profile_(std::move(profile)) { installStandardCommands(); }

void Printer::addExact(const QString &name, const QByteArray &bytes, Action run) {
  addHandler({name,
              [bytes](const QByteArray &in, int *length) {
                if (in.startsWith(bytes)) {
                  *length = static_cast<int>(bytes.size());
                  return Match::Done;
                }
                return bytes.startsWith(in) ? Match::Partial : Match::No;
              },
              std::move(run)});
}

void Printer::installStandardCommands() {
  auto note = [](const QString &text) {
    return [text](Printer &, const QByteArray &, Output &out) { out.log << text; };
  };
  const QByteArray crlf("\r\n");
  addExact("learn", "ZZZLEARN" + crlf, note("ZZZLEARN: label auto-learn"));
  addExact("density", "ZZZDENSITYTST" + crlf, note("ZZZDENSITYTST: print-module density test"));
  addExact("dfu", "ZZZDFUMODE" + crlf, note("ZZZDFUMODE: firmware update mode"));
  addExact("escModuleTest", bytesOf({0x1B, 0x1B, 0x04}), note("ESC ESC EOT: print-module test"));
  addExact("dc2ModuleTest", bytesOf({0x12, 0x56}), note("DC2 V: print-module test"));
  addExact("escReset", bytesOf({0x1B, 0x1B, 0x20}), note("ESC ESC SP: restore factory settings"));
  addExact("reset", bytesOf({0x1B, 0x21, 0x52}), note("ESC ! R: restore factory settings"));
  // GS ( A pL pH m fn: configuration print, fn 1 or 2.
  addHandler({"configPrint",
              [](const QByteArray &in, int *length) {
                const QByteArray head = bytesOf({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00});
                // The function number is the seventh byte, right behind the six of the head, so a
                // complete head alone still has to wait. Any function number is accepted and
                // logged.
                if (in.size() <= head.size()) return head.startsWith(in) ? Match::Partial : Match::No;
                if (!in.startsWith(head)) return Match::No;
                *length = static_cast<int>(head.size()) + 1;
                return Match::Done;
              },
              [](Printer &, const QByteArray &cmd, Output &out) {
                out.log << QString("GS ( A: configuration print, function %1").arg(static_cast<uint8_t>(cmd.back()));
              }});
  addExact("probe", bytesOf({0x1B, 0x1B, 0x08}), [](Printer &p, const QByteArray &, Output &out) {
    // A negative kindByte stands for a printer that stays silent; the probe is still consumed and
    // logged.
    if (p.profile().kindByte < 0) {
      out.log << "ESC ESC BS: command-set probe, no answer";
      return;
    }
    out.reply.append(static_cast<char>(p.profile().kindByte));
    out.log << QString("ESC ESC BS: command-set probe -> %1").arg(p.profile().kindByte);
  });
  addExact("version", "ZZZGETVERSION" + crlf, [](Printer &p, const QByteArray &, Output &out) {
    out.reply += p.profile().version;
    out.log << "ZZZGETVERSION -> " + hex(p.profile().version);
  });
  addExact("journey", "ZZZGETJOURNEY" + crlf, [](Printer &p, const QByteArray &, Output &out) {
    const quint32 j = p.profile().journey;
    // High byte first: a journey of 1000 goes out as 00 00 03 E8.
    const QByteArray b = bytesOf({int(j >> 24) & 0xFF, int(j >> 16) & 0xFF, int(j >> 8) & 0xFF, int(j) & 0xFF});
    out.reply += b;
    out.log << QString("ZZZGETJOURNEY -> %1 (%2)").arg(hex(b)).arg(j);
  });
  // The serial-number query of the program's I/O layer, and the TSPL self-test command.
  addExact("serial", "ZZZGETSN" + crlf, [crlf](Printer &p, const QByteArray &, Output &out) {
    out.reply += p.profile().serial + crlf;
    out.log << "ZZZGETSN -> " + QString::fromLatin1(p.profile().serial);
  });
  addExact("selftest", "SELFTEST" + crlf, [](Printer &, const QByteArray &, Output &out) {
    out.log << "SELFTEST: self-test printout started";
  });
  installStorageCommands(*this);  // before the variables: it answers some variable lines itself
  installVariableCommands(*this);
  installBlockCommands(*this);
  installTsplMemoryCommands(*this);
  // Comes last because its text matcher would otherwise take lines meant for a more specific
  // handler.
  installDiagCommands(*this);
}

Output Printer::feed(QByteArray &input, bool flush) {
  using namespace std::chrono;
  Output out;
  const auto now = steady_clock::now();
  // A call without input serves as a clock tick: the receiver learns how long the line has been
  // quiet and is dropped when quiet() returns false.
  if (input.isEmpty()) {
    if (receiver_ && !receiver_->quiet(*this, duration_cast<milliseconds>(now - lastInput_).count(), out))
      receiver_.reset();
    return out;
  }
  lastInput_ = now;
  QByteArray unknown;
  // Gathers stray bytes into one log line. It runs before a receiver or a command gets its turn,
  // so the log keeps the order of arrival.
  auto flushUnknown = [&] {
    if (!unknown.isEmpty()) out.log << "unknown bytes: " + hex(unknown);
    unknown.clear();
  };
  while (!input.isEmpty()) {
    if (receiver_) {
      flushUnknown();
      // False means the receiver is done; what it left in the input goes round the loop again as
      // commands.
      if (!receiver_->take(*this, input, out)) {
        receiver_.reset();
        continue;
      }
      if (input.isEmpty() || !flush) break;  // waits for the rest of a piece
      // With flush set and bytes left over, the receiver itself decides whether to stay. If not,
      // it is dropped and the rest is tried as commands below.
      if (receiver_->leftIdle(*this, input, out)) break;
      receiver_.reset();
    }
    bool partial = false;
    const Handler *hit = nullptr;
    int length = 0;
    for (const Handler &h : handlers_) {
      int n = 0;
      const Match m = h.match(input, &n);
      // A match has to consume at least one byte and no more than there are. With length 0 the
      // input would not shrink and the same command would run without end.
      if (m == Match::Done && n > 0 && n <= input.size()) {
        hit = &h;
        length = n;
        break;
      }
      // A partial match does not end the search, so a full match by a later handler wins over it.
      partial = partial || m == Match::Partial;
    }
    if (hit) {
      flushUnknown();
      const QByteArray command = input.left(length);
      input.remove(0, length);
      hit->run(*this, command, out);
      continue;
    }
    // With flush set there is no more waiting, and the start of a half command is treated as
    // unknown.
    if (partial && !flush) break;  // wait for the rest of the command
    // Gives up one byte and tries again from the next: if no handler wants a leading 00, the probe
    // 1B 1B 08 behind it is still recognised.
    unknown.append(input.at(0));
    input.remove(0, 1);
  }
  flushUnknown();
  return out;
}

std::optional<QByteArray> Printer::stored(const QString &kind, const QString &name) const {
  // No value means that there is no such item; an item stored without content gives an empty
  // array.
  const StoredItem *item = profile_.storage.find(kind, name);
  if (!item) return std::nullopt;
  return item->data;
}

}  // namespace labelsim
