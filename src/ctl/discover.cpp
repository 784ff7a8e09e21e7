// labelctl discover: the printers there are, on the network and attached to this computer.
#include "ctl/cli.h"

#include "link/port_enumerator.h"
#include "link/same_printer.h"
#include "ops/discovery.h"

#include <QJsonArray>
#include <QTextStream>

namespace ctl {

namespace {

// Each initial value stands until ReadOptions overwrites it, so an option left off the command
// line keeps its default. An empty range is filled in by Discover before the search starts.
struct DiscoverOptions {
  std::optional<portio::AddressRange> range;  // nothing: the user's own subnet
  int port = 9100;
  portio::SweepLimits limits;
};

// The command's own options; the reason they cannot be used, or nothing.
std::optional<QString> ReadOptions(const QStringList &args, DiscoverOptions *into) {
  const QString usage = QStringLiteral("discover takes only --subnet, --port, --timeout and --concurrency");
  // Options arrive as name and value pairs, so an odd count means a name without its value.
  // Refusing it here lets the loop read args[i + 1] for each name it visits.
  if (args.size() % 2 != 0) return usage;
  for (int i = 0; i + 1 < args.size(); i += 2) {
    const QString &name = args[i], &value = args[i + 1];
    bool ok = false;
    // The conversion is tried for each value, even a subnet, where it fails and leaves ok false.
    // Only the numeric branches look at ok, so that failure does not matter to --subnet.
    const int number = value.toInt(&ok);
    if (name == "--subnet") {
      into->range = portio::ParseSubnet(value);
      if (!into->range)
        return QString("--subnet takes a subnet such as 192.168.1.0/24 of at most %1 addresses, not \"%2\"")
            .arg(portio::kMostSweepAddresses)
            .arg(value);
    } else if (name == "--port") {
      // Text that is no number and a number out of range get the same answer: "abc" clears ok,
      // while 0 and 65536 fail the bounds. The value is stored only after this test, and a
      // repeated option overwrites the earlier one.
      if (!ok || number < 1 || number > 65535) return QString("--port takes a TCP port from 1 to 65535, not \"%1\"").arg(value);
      into->port = number;
    } else if (name == "--timeout") {
      if (!ok || number < 50 || number > 10000) return QString("--timeout takes 50 to 10000 ms, not \"%1\"").arg(value);
      into->limits.timeoutMs = number;
    } else if (name == "--concurrency") {
      if (!ok || number < 1 || number > 256) return QString("--concurrency takes 1 to 256, not \"%1\"").arg(value);
      into->limits.concurrency = number;
    } else {
      return usage;
    }
  }
  return std::nullopt;
}

// Parses into a throwaway so that bad options are refused before the command runs. Discover parses
// the same arguments again with the same function, so the two cannot disagree on what is accepted.
std::optional<QString> CheckDiscover(const Options &o) {
  DiscoverOptions unused;
  return ReadOptions(o.args, &unused);
}

// "in the list as 2 (KV-M730)" for the entries that reach the same printer.
QString ListedText(const QList<PrinterEntry> &entries, const QList<int> &listed) {
  // The numbers are positions in entries, counted from 0, so listed must have been worked out from
  // this same list. An empty listed gives an empty text, which the callers avoid adding as a note.
  QStringList at;
  for (int i : listed) at << QStringLiteral("%1 (%2)").arg(i).arg(entries[i].name);
  return at.isEmpty() ? QString() : "in the list as " + at.join(", ");
}

// One found device in both output forms: the strings and notes make the text row, and json is
// filled separately. The rows are built with positional initialisers, so reordering the members
// would silently put values in the wrong columns.
struct Line {
  QString port, kind, what, serial;
  QStringList notes;
  QJsonObject json;
};

// A missing serial is written as "-" so that the first four tab-separated columns keep their
// places. The fifth column, with the notes joined by "; ", appears only when there are notes.
QString Text(const Line &l) {
  QStringList fields{l.port, l.kind, l.what, l.serial.isEmpty() ? QStringLiteral("-") : l.serial};
  if (!l.notes.isEmpty()) fields << l.notes.join("; ");
  return fields.join('\t');
}

QString Described(const portio::DeviceIdentity &id) { return id.name().isEmpty() ? QStringLiteral("-") : id.name(); }

CtlResult Discover(CommandContext &c) {
  DiscoverOptions options;
  ReadOptions(c.options.args, &options);  // checked with the command line
  if (!options.range) {
    // Only a missing --subnet comes here. If no subnet can be derived from the interfaces, the
    // command ends before anything is searched, USB and serial devices included.
    options.range = portio::OwnSubnet(portio::SystemInterfaceAddresses());
    if (!options.range) return CtlResult::usage("no network interface is up; name the range with --subnet");
  }
  // The list is loaded once and used for every match below, so the positions reported and the
  // names beside them belong to the same state of the list.
  const PrinterListFile::Loaded list = c.app.printerList().loadEntries(QString());
  const QList<PrinterEntry> &entries = list.entries;

  DiscoveryRequest request;
  request.range = *options.range;
  request.port = options.port;
  request.limits = options.limits;
  request.sdkModel = c.app.SdkModelFor(QString());
  const DiscoveryReport report =
      DiscoverPrinters(request, *c.app.services.devices, c.app.clock(), c.app.modelLists, c.interrupt);

  QList<Line> lines;
  for (const FoundPrinter &f : report.printers) {
    // The third column is left empty here because it depends on how the asking went: a failure, an
    // answer that identifies nothing, or an identified printer.
    Line l{f.portString, "network", {}, f.identity.serial, {}, {}};
    l.json = QJsonObject{{"kind", "network"}, {"port", f.portString}};
    // A printer that could not be asked still gets a row, with its reason in the text and under
    // "error" in the JSON. It does not make the whole command fail.
    if (f.failure) {
      CtlResult failed = CtlResult::fail(*f.failure);
      l.what = "not asked: " + FailureMessage(c.app, failed);
      l.json.insert("error", FailureJson(c.app, failed));
    } else if (!f.identity.identified()) {
      l.what = "not identified";
    } else {
      l.what = f.identity.commandSet ? CommandSetName(*f.identity.commandSet) : QStringLiteral("-");
      if (f.identity.variableProtocol) l.notes << "named variables";
    }
    // A failure counts as not identified whatever the identity holds, which agrees with the order
    // of the branches above.
    l.json.insert("identified", !f.failure && f.identity.identified());
    if (f.identity.commandSet) l.json.insert("command_set", CommandSetName(*f.identity.commandSet));
    l.json.insert("variable_protocol", f.identity.variableProtocol);
    // An empty serial becomes null in the JSON, so a reader need not treat an empty string as a
    // special case.
    l.json.insert("serial", f.identity.serial.isEmpty() ? QJsonValue() : QJsonValue(f.identity.serial));
    const QList<int> listed = EntriesForPrinter(entries, f.portString, f.identity.serial);
    if (!listed.isEmpty()) l.notes << ListedText(entries, listed);
    // The lambda is called on the spot to turn the positions into the variant list that
    // fromVariantList takes. A printer that is not in the list gets an empty array, not a missing
    // key.
    l.json.insert("listed", QJsonArray::fromVariantList([&] {
                    QVariantList v;
                    for (int i : listed) v << i;
                    return v;
                  }()));
    lines << l;
  }
  for (const portio::UsbPrinter &p : c.app.services.ports->usbPrinters()) {
    Line l{p.portString().isEmpty() ? QStringLiteral("USB") : p.portString(), "usb", Described(p.identity), p.identity.serial, {}, {}};
    // The empty serial is tested first, so at most one of these two notes is added. Both tell the
    // user that the serial number cannot single this printer out.
    if (p.identity.serial.isEmpty()) l.notes << "reports no serial number: found by its place on the bus";
    else if (p.serialShared) l.notes << "another attached printer reports the same serial number: found by its place on the bus";
    // The device node is shown beside the port string because the two can differ.
    l.notes << "now " + p.node;
    const QList<int> listed = EntriesForPrinter(entries, l.port, p.identity.serial);
    if (!listed.isEmpty()) l.notes << ListedText(entries, listed);
    l.json = QJsonObject{{"kind", "usb"}, {"port", l.port}, {"maker", p.identity.maker}, {"model", p.identity.model},
                         {"serial", p.identity.serial.isEmpty() ? QJsonValue() : QJsonValue(p.identity.serial)},
                         {"serial_shared", p.serialShared}, {"bus_place", p.busPlace}, {"device", p.node}};
    lines << l;
  }
  for (const portio::SerialAdapter &a : c.app.services.ports->serialAdapters()) {
    Line l{a.stableName, "serial", Described(a.identity), a.identity.serial, {"now " + a.node}, {}};
    // Adapters are matched by their stable name alone; unlike the two loops above, no serial
    // number is passed.
    const QList<int> listed = EntriesForPrinter(entries, a.stableName);
    if (!listed.isEmpty()) l.notes << ListedText(entries, listed);
    l.json = QJsonObject{{"kind", "serial"}, {"port", a.stableName}, {"maker", a.identity.maker},
                         {"model", a.identity.model},
                         {"serial", a.identity.serial.isEmpty() ? QJsonValue() : QJsonValue(a.identity.serial)},
                         {"device", a.node}};
    lines << l;
  }

  QJsonArray found;
  // Rows come out in the order they were gathered: network, USB, serial. With --json the text rows
  // are held back and only the array is filled. This happens before the outcome is judged, so a
  // cancelled or timed-out search still shows what it found.
  for (const Line &l : lines) {
    if (!c.options.json) c.out << Text(l) << "\n";
    found.append(l.json);
  }
  const portio::SweepOutcome &sweep = report.sweep;
  // The "answered" figure counts the network printers only. USB printers and serial adapters are
  // in the rows and in "items", but not in this sentence.
  const QString summary = QStringLiteral("searched %1 on port %2: %3 of %4 addresses, %5 answered")
                              .arg(request.range.cidr)
                              .arg(request.port)
                              .arg(sweep.tried)
                              .arg(sweep.total)
                              .arg(report.printers.size());
  const QJsonObject json{{"subnet", request.range.cidr}, {"tcp_port", request.port}, {"tried", sweep.tried},
                         {"addresses", sweep.total}, {"kind", "printers"}, {"items", found}};
  // Cancellation is tested before the time limit, so it decides the result if both are set. All
  // three endings carry the same JSON, and "tried" against "addresses" shows how far the search
  // got.
  if (sweep.cancelled) return CtlResult::fail(CancelledFailure(), {}, json);
  // Reaching the limit is reported as incomplete, not as done, because some addresses may not have
  // been tried. The seconds come from an integer division, so 1500 ms would read as 1 s.
  if (sweep.timeLimitReached)
    return CtlResult::incomplete(Failure::Cause::NoAnswer,
                                 summary + QStringLiteral("; the time limit of %1 s ended the search")
                                               .arg(request.limits.totalMs / 1000),
                                 json);
  return CtlResult::done(summary, json);
}

}  // namespace

// The false lets the command run without a chosen printer. The option names listed here are also
// what shell completion offers, and they must match the names ReadOptions compares, or an offered
// option would be answered with the usage text.
QList<Command> DiscoverCommands() {
  return {Command{"discover",
                  "  discover [--subnet CIDR] [--port 9100] [--timeout MS] [--concurrency N]\n"
                  "                                    printers on the network (your own subnet unless named),\n"
                  "                                    each asked what it is, and the USB printers and serial\n"
                  "                                    adapters attached here\n",
                  false, Discover, QStringList{}, QStringList{"--subnet", "--port", "--timeout", "--concurrency"},
                  CheckDiscover}};
}

}  // namespace ctl
