// labelsim: a virtual label printer on a loopback TCP port and, with --pty, a pseudo-terminal.
#include "labeltool_version.h"
#include "printer.h"
#include "server.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace {
// A volatile sig_atomic_t is the type a signal handler may set while the main loop reads it. The
// handler does no more than that, because few functions may be called from one.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// The whole usage on standard output, for --help.
int usage() {
  // The three %s places take, in this order, the storage options for the usage line, their
  // descriptions and the profile names. The converted strings are temporaries that live until the
  // call returns, which is long enough for printf.
  std::printf("usage: labelsim [--port N] [--bind ADDRESS] [--pty] [--profile NAME | --profile-file FILE] [--serial TEXT]\n"
              "                [--split BYTES] [--split-gap MS] [--drip MS] [--delay MS] [--slow-var NAME=MS]\n"
              "                [--no-reply] [--close-after BYTES] [--cut-reply BYTES]\n"
              "                [--stray TEXT] [--stray-after N] [--stray-gap MS]\n"
              "                [--save-dir DIR] [--baud N]\n%s\n"
              "       labelsim --version | --help\n"
              "printer:\n"
              "  --port N             TCP port on 127.0.0.1 (default 9100; 0 picks a free one and prints it)\n"
              "  --pty                also answer on a pseudo-terminal, as a serial printer (its path is printed)\n"
              "  --profile NAME       the printer to play (default tspl); see profiles below\n"
              "  --profile-file FILE  a printer described in a profile file (docs/labelsim.md)\n"
              "  --serial TEXT        the serial number it reports (1 to 31 characters)\n"
              "  --save-dir DIR       keep a copy of every stored item in DIR\n"
              "  --baud N             pace what the pseudo-terminal sends at N baud\n"
              "faults of the line:\n"
              "  --split BYTES        send every reply in pieces of BYTES, --split-gap MS apart (default 20)\n"
              "  --split-gap MS       the gap between the pieces of --split\n"
              "  --drip MS            send every reply one byte every MS milliseconds\n"
              "  --delay MS           start every reply MS milliseconds late\n"
              "  --slow-var NAME=MS   answer getval of the variable NAME MS milliseconds late (repeatable)\n"
              "  --no-reply           understand every command but never answer\n"
              "  --close-after BYTES  drop a TCP connection once it has received BYTES bytes\n"
              "  --cut-reply BYTES    never send the last BYTES bytes of a reply (its end byte), and drop\n"
              "                       the TCP connection right after the rest\n"
              "  --stray TEXT         once the N-th request has arrived (--stray-after N, default 1), send\n"
              "                       TEXT at once; that request's own reply follows --stray-gap MS later\n"
              "                       (default 200). \\0, \\r, \\n and \\xHH in TEXT stand for those bytes\n"
              "  --stray-after N      see --stray\n"
              "  --stray-gap MS       see --stray\n"
              "storage and transfers:\n%s"
              "profiles: %s\n",
              labelsim::storageOptionsUsage().toLocal8Bit().constData(),
              labelsim::storageOptionsHelp().toLocal8Bit().constData(),
              labelsim::builtinProfileNames().join(", ").toLocal8Bit().constData());
  return 0;
}

// A wrong command line: what was wrong with which option, and where the usage is; status 2.
int wrongOption(const QString &problem) {
  std::fprintf(stderr, "labelsim: %s\nlabelsim: see \"labelsim --help\"\n", problem.toLocal8Bit().constData());
  return 2;
}
// "\0", "\r", "\n", "\\" and "\xHH" as the bytes they stand for.
QByteArray unescape(const QString &text) {
  const QByteArray in = text.toLatin1();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    if (c == '0') out += '\0';
    else if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 'x' && i + 2 < in.size()) {
      // Here i stands on the x, and the condition has made sure that two more bytes follow:
      // "\x1B!" gives byte 1B and then "!". A cut-off "\x1" does not get here and comes out as the
      // text "x1".
      out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}
}  // namespace

// Reads the options from left to right, lays the collected settings over the chosen profile,
// starts the server and sleeps until a signal comes. The status is 0 after a normal stop, 1 when
// the profile file or the server start fails and 2 for a wrong command line.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  int port = 9100;
  QString bind = QStringLiteral("127.0.0.1");  // a loopback address: 127.0.0.0/8
  bool pty = false;
  labelsim::Profile profile;
  labelsim::Faults faults;
  QString saveDir;
  std::optional<QByteArray> serial;  // replaces the profile's once it is chosen
  QList<QPair<QString, QString>> storageKeys;  // applied once the profile is chosen
  QMap<QString, int> slowVariables;            // likewise
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    // Keeps the place of the option, so that the error message can tell whether i has moved on to
    // the value.
    const int at = i;
    const bool hasValue = i + 1 < args.size();
    bool ok = true;
    // Takes the next argument as a number and moves i onto it. A missing value or one that is not
    // a number clears ok and gives 0. Negative numbers pass, so an option with a range has to
    // check it in its own branch.
    auto number = [&] { return hasValue ? args[++i].toInt(&ok) : (ok = false, 0); };
    if (a == "--version") {
      std::printf("labelsim %s\n", LABELTOOL_VERSION);
      return 0;
    } else if (a == "--help") {
      return usage();
    } else if (a == "--serial") {
      // The value is looked at before i moves, so a refused serial leaves i on the option; the
      // message below allows for that.
      ok = hasValue && args[i + 1].size() <= 31 && args[i + 1].size() > 0;
      if (ok) serial = args[++i].toLatin1();
    } else if (a == "--port") {
      port = number();
      ok = ok && port >= 0 && port <= 65535;
    } else if (a == "--bind") {
      ok = hasValue;
      if (ok) bind = args[++i];
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--profile") {
      ok = hasValue && labelsim::builtinProfile(args[++i], &profile);
    } else if (a == "--profile-file") {
      // Leaves early because args[++i] would read past the end of the list.
      if (!hasValue) return wrongOption(a + " needs a value");
      QFile f(args[++i]);
      QString error;
      if (!f.open(QIODevice::ReadOnly) || !labelsim::parseProfile(f.readAll(), &profile, &error)) {
        // The error text is empty when the file could not be opened, since the parser did not run;
        // the message then comes from the file object.
        std::fprintf(stderr, "labelsim: %s: %s\n", f.fileName().toLocal8Bit().constData(),
                     (error.isEmpty() ? f.errorString() : error).toLocal8Bit().constData());
        return 1;
      }
    } else if (a == "--split") {
      faults.splitBytes = number();
    } else if (a == "--split-gap") {
      faults.splitGapMs = number();
    } else if (a == "--delay") {
      faults.delayMs = number();
    } else if (a == "--drip") {
      // Dripping is splitting into pieces of one byte. It shares both fields with --split and
      // --split-gap, so of these options the later one wins.
      faults.splitGapMs = number();
      faults.splitBytes = 1;
      ok = ok && faults.splitGapMs >= 0;
    } else if (a == "--slow-var") {
      // "speed=300" gives the name "speed" and 300 ms. Without "=" the number is empty, which
      // fails the conversion. A repeated name keeps its last delay.
      const QString spec = hasValue ? args[++i] : QString();
      const QString name = spec.section('=', 0, 0);
      const int ms = spec.section('=', 1).toInt(&ok);
      ok = ok && !name.isEmpty() && ms >= 0;
      if (ok) slowVariables.insert(name, ms);
    } else if (a == "--cut-reply") {
      faults.cutBytes = number();
      ok = ok && faults.cutBytes > 0;
    } else if (a == "--stray") {
      ok = hasValue;
      if (ok) faults.stray = unescape(args[++i]);
      ok = ok && !faults.stray.isEmpty();
    } else if (a == "--stray-after") {
      faults.strayAfter = number();
      ok = ok && faults.strayAfter >= 1;
    } else if (a == "--stray-gap") {
      faults.strayGapMs = number();
      ok = ok && faults.strayGapMs >= 0;
    } else if (a == "--no-reply") {
      faults.noReply = true;
    } else if (a == "--close-after") {
      faults.closeAfterBytes = number();
    } else if (a == "--save-dir") {
      ok = hasValue;
      if (ok) saveDir = args[++i];
    } else if (bool takesValue = false; !labelsim::storageOptionKey(a, &takesValue).isEmpty()) {
      ok = !takesValue || hasValue;
      // An option without a value is kept as "on", so that applyStorageKey() gets a key and a
      // value, as it does from a line of a profile file.
      if (ok) storageKeys.append({labelsim::storageOptionKey(a, &takesValue), takesValue ? args[++i] : "on"});
    } else if (a == "--baud") {  // pace the pseudo-terminal like a serial line
      faults.baud = number();
      ok = ok && faults.baud > 0;
    } else {
      return wrongOption("unknown option " + a);
    }
    // A missing value gets its own message; --pty and --no-reply are left out because they take
    // none.
    if (!ok && !hasValue && a != "--pty" && a != "--no-reply") return wrongOption(a + " needs a value");
    if (!ok) {
      // If the branch has consumed the value, i is on it; otherwise it still follows the option.
      // args.value() gives an empty string instead of reading past the end.
      const QString value = i > at ? args[i] : args.value(at + 1);
      if (a == "--profile")
        return wrongOption(QString("--profile: no profile \"%1\"; profiles: %2").arg(value, labelsim::builtinProfileNames().join(", ")));
      return wrongOption(QString("%1 does not take \"%2\"").arg(a, value));
    }
  }
  // This and the next steps wait until the loop is over because choosing a profile replaces the
  // whole structure: applied at once, the directory in "--save-dir DIR --profile tspl" would be
  // lost.
  for (const auto &[key, value] : storageKeys) {
    if (!labelsim::applyStorageKey(key, value, &profile.storage)) {
      QString option = key;
      // The key may differ from what was typed, so the arguments are searched for the option that
      // maps to it. If several do, the last one is named.
      for (const QString &a : args)
        if (bool takes = false; labelsim::storageOptionKey(a, &takes) == key) option = a;
      return wrongOption(QString("%1 does not take \"%2\"").arg(option, value));
    }
  }
  if (!saveDir.isEmpty()) profile.storage.saveDir = saveDir;
  // Delays the profile brings along stay, except for the names given on the command line.
  for (auto it = slowVariables.cbegin(); it != slowVariables.cend(); ++it) profile.slowVariables.insert(it.key(), it.value());
  if (serial) labelsim::setSerial(&profile, *serial);

  labelsim::Server server(profile, faults);
  server.setEcho(true);
  // The result is the port really in use, which matters when port 0 asked for a free one; a
  // negative result means failure.
  const int bound = server.start(port, pty, bind);
  if (bound < 0) {
    std::fprintf(stderr, "labelsim: %s\n", server.error().toLocal8Bit().constData());
    return 1;
  }
  std::printf("labelsim: profile %s, listening on %s:%d\n", profile.name.toLocal8Bit().constData(),
              bind.toLocal8Bit().constData(), bound);
  if (pty) {
    std::printf("labelsim: pseudo-terminal %s", server.ptyPath().toLocal8Bit().constData());
    if (faults.baud > 0) std::printf(", sending at %d baud", faults.baud);
    std::printf("\n");
  }
  // Output to a pipe or file is buffered in blocks. Without the flush, a program that starts the
  // simulator and waits for the port or the terminal path would not see these lines while it runs.
  std::fflush(stdout);
  // Before this point the two signals end the process in the default way; from here on they set
  // the flag, which the loop below checks about ten times a second. The main thread runs no Qt
  // event loop, so the server cannot count on one here.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!stopRequested) ::usleep(100 * 1000);
  // Reached through the flag, so the server is stopped in the main thread and not inside the
  // signal handler.
  server.stop();
  return 0;
}
