// labelctl's downloads: a user font, and an update file, which can also be inspected without a
// printer. They run the operations of the download windows and check the same things first.
#include "ctl/cli.h"
#include "ctl/transfer_progress.h"

#include "base/control_chars.h"
#include "ops/input_files.h"
#include "ops/printer_functions.h"
#include "ops/userfont_update.h"
#include "printer/packet_transfer.h"
#include "printer/update_file.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace ctl {

namespace {

// "update" also runs without a printer (inspect); then the printer has neither name nor port.
bool HasPrinter(const CommandContext &c) { return !c.printer.PrinterName.isEmpty() || !c.printer.PortString.isEmpty(); }

// The whole file, or the failure that says why not: only a regular file of a size a printer
// takes is read, so a device, a pipe or a huge file is refused at once.
std::optional<CtlResult> ReadFile(const QString &path, QByteArray *bytes) {
  const Result<QByteArray> read = ops::ReadUserFile(path, kLargestPrinterFile);
  if (!read.ok()) return CtlResult::fail(read.failure());
  *bytes = read.value();
  return std::nullopt;
}

// A failure of a download as labelctl prints it: "%1" of its text filled in, and no code where
// the window shows the text alone.
CtlResult DownloadFailure(CommandContext &c, const Failure &f) {
  Failure shown = f;
  if (f.shape == Failure::Shape::TextOnly) shown.code = 0;
  return CtlResult::fail(f, ops::FillFailureText(f, FailureMessage(c.app, CtlResult::fail(shown))));
}

// Runs a download in the command's one printer call. The download closes the port when it
// completes; a failed one leaves it open for the window's retry, which labelctl has not: the
// port is closed before the call ends.
ops::DownloadOutcome RunDownload(CommandContext &c, const std::function<ops::DownloadOutcome(PrinterLink &)> &download) {
  return c.run<ops::DownloadOutcome>([&download](PrinterLink &link) {
    PortLetGo close(link, ops::ClosePort);
    ops::DownloadOutcome r = download(link);
    if (r.status.ok()) close.dismiss();
    return r;
  });
}

// Progress on stderr, rewritten in place, only when a person is watching it.
class ProgressLine {
 public:
  ProgressLine() : enabled_(isatty(STDERR_FILENO) != 0) {}
  ~ProgressLine() {
    if (enabled_ && written_) std::fputs("\n", stderr);
  }
  void show(const QString &text) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%-70s", text.toLocal8Bit().constData());
    std::fflush(stderr);
    written_ = true;
  }

 private:
  bool enabled_;
  bool written_ = false;
};

CtlResult UserFont(CommandContext &c) {
  const QStringList &a = c.options.args;
  const QString charset = c.options.charset.toUpper();
  if (a.size() != 2 || a[0] != "download" || !ops::kUserFontCharsets.contains(charset))
    return CtlResult::usage("usage: userfont download FILE --charset " + ops::kUserFontCharsets.join('|'));
  QByteArray font;
  if (auto failed = ReadFile(a[1], &font)) return *failed;

  const qint64 packets = storage::PacketCount(font.size());
  ProgressLine line;
  ops::DownloadProgress progress;
  progress.changed = [&] { line.show(QString("packet %1 of %2").arg(progress.steps.load()).arg(packets)); };
  const storage::Pacing pacing = PacingOf(c.options);
  const ops::DownloadOutcome r = RunDownload(
      c, [&](PrinterLink &l) { return ops::DownloadUserFont(l, font, charset, &progress, pacing); });
  if (!r.status.ok()) return DownloadFailure(c, r.status.failure());
  return WithPacing(c,
                    CtlResult::done(c.text("_DownloadSuccess"),
                                    {{"file", a[1]}, {"charset", charset}, {"bytes", font.size()}, {"packets", packets}}),
                    r.fellBackAfter);
}

// The sections of an update file as a table and as JSON.
QString SectionTable(const storage::UpdateFileLayout &layout) {
  QString text = "#\toffset\tname\tsize\tversion\ttype\n";
  for (int i = 0; i < layout.sections.size(); ++i) {
    const storage::UpdateSection &s = layout.sections[i];
    text += QString("%1\t%2\t%3\t%4\t%5\t%6\n")
                .arg(i + 1)
                .arg(s.offset)
                .arg(VisibleText(s.name))
                .arg(s.dataSize)
                .arg(VisibleText(s.version))
                .arg(s.type);
  }
  return text;
}

QJsonArray SectionJson(const storage::UpdateFileLayout &layout) {
  QJsonArray sections;
  for (const storage::UpdateSection &s : layout.sections)
    sections.append(QJsonObject{{"offset", s.offset},
                                {"name", s.name},
                                {"size", static_cast<qint64>(s.dataSize)},
                                {"version", s.version},
                                {"type", s.type}});
  return sections;
}

CtlResult Update(CommandContext &c) {
  const QStringList &a = c.options.args;
  const bool inspect = a.size() == 2 && a[0] == "inspect";
  const bool install = a.size() == 2 && a[0] == "install";
  if (!inspect && !install) return CtlResult::usage("usage: update inspect FILE [--json] | update install FILE --yes");
  if (install && !HasPrinter(c)) return CtlResult::usage("update install: name a printer with --printer or --model and --port");
  const QString path = a[1];
  QByteArray file;
  if (auto failed = ReadFile(path, &file)) return *failed;

  // The checks the window makes before anything is sent.
  const storage::UpdateFileLayout layout = storage::WalkUpdateFile(file);
  const bool tiles = layout.ok && storage::TilesExactly(layout, file.size());
  QJsonObject json{{"file", path},
                   {"bytes", file.size()},
                   {"sections", SectionJson(layout)},
                   {"packets", layout.packetCount},
                   {"tiles", tiles}};
  if (inspect && !c.options.json) c.out << SectionTable(layout);
  if (!tiles) {
    const QString key = layout.ok ? storage::kUpdateLayoutError : layout.errorKey;
    Failure refused =
        Failure::of(Failure::Cause::Local, key, 0, Failure::Shape::TextOnly).withDetail(QString::number(layout.errorOffset));
    return CtlResult::fail(refused, c.app.LangText(key).arg(layout.errorOffset));
  }
  const QString summary = QString("%1 sections, %2 bytes, %3 packets, tiles the file exactly")
                              .arg(layout.sections.size())
                              .arg(file.size())
                              .arg(layout.packetCount);
  if (inspect) return CtlResult::done(summary, json);
  if (!c.options.yes) return CtlResult::usage("update install sends firmware to the printer; add --yes to install " + path);

  ProgressLine line;
  ops::DownloadProgress progress;
  progress.changed = [&] {
    const qint64 steps = progress.steps.load();
    if (steps < layout.packetCount) {
      const ops::UpdatePosition at = ops::UpdatePositionAt(layout, steps);
      line.show(QString("section %1 of %2, %3 of %4 bytes").arg(at.section).arg(at.sections).arg(at.bytes).arg(at.totalBytes));
    } else {
      line.show(QString("sent; waiting for the printer's final status: up to %1 s")
                    .arg(ops::FinalStatusReadsLeft(progress.finalReads.load())));
    }
  };
  const ops::DownloadOutcome r = RunDownload(c, [&](PrinterLink &l) { return ops::InstallUpdateFile(l, file, &progress); });
  if (!r.status.ok()) return DownloadFailure(c, r.status.failure());
  return CtlResult::done(c.text("_DownloadSuccess"), json);
}

}  // namespace

QList<Command> DownloadCommands() {
  return {
      {"userfont", "  userfont download FILE --charset GBK|BIG5|JIS|EUC|ASCII   a user font\n", true, UserFont},
      {"update",
       "  update inspect FILE [--json]      the sections of an update file and whether it is whole (no printer)\n"
       "  update install FILE --yes         check the update file, then send it to the printer\n",
       false, Update},
  };
}

}  // namespace ctl
