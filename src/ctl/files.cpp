// labelctl's TSPL memory commands: what the template manager and its download window do, through
// the same operations. Each command is one printer call that opens the port, holds it for its
// exchange and closes it again.
#include "ctl/cli.h"

#include "base/control_chars.h"
#include "ops/printer_functions.h"
#include "ops/tspl_memory_ops.h"
#include "printer/tspl.h"
#include "storage/storage_figures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <unistd.h>

namespace ctl {

namespace {

using tspl::Memory;

constexpr const char *kUsage =
    "  files list --memory flash|dram [--json]   the files a TSPL memory holds, as the template manager lists them\n"
    "  files space [--json]              space of both TSPL memories in KB as the manager shows it (--json: bytes)\n"
    "  files run NAME                    print a stored file (RUN)\n"
    "  files delete NAME --memory M      delete one file of memory M (flash or dram)\n"
    "  files delete --all [--memory M] --yes   delete every file of memory M, or of both memories\n"
    "  files download FILE... --memory M   send files into memory M: each file holds the rest of its DOWNLOAD\n"
    "                                    command (name, size and data, or program lines); progress on a terminal\n";

QString MemoryWord(tspl::Memory m) { return m == tspl::Memory::Flash ? "flash" : "dram"; }

// What follows `files`: the subcommand, its words, and the command's own options.
struct FileArgs {
  QString sub;
  QStringList words;
  std::optional<tspl::Memory> memory;
  bool all = false;
};

std::optional<QString> ParseFileArgs(const QStringList &args, FileArgs *f) {
  QStringList rest = args;
  if (rest.isEmpty()) return QStringLiteral("files needs a subcommand: list, space, run, delete or download");
  f->sub = rest.takeFirst();
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--all") {
      f->all = true;
    } else if (rest[i] == "--memory") {
      const QString value = i + 1 < rest.size() ? rest[++i].toLower() : QString();
      if (value != "flash" && value != "dram") return QStringLiteral("--memory is flash or dram");
      f->memory = value == "flash" ? tspl::Memory::Flash : tspl::Memory::Dram;
    } else {
      f->words << rest[i];
    }
  }
  return std::nullopt;
}

// Runs `op` in the command's one printer call: the opening steps (the memories belong to TSPL
// printers; one that can speak another command set is asked which it speaks now), the port held
// for `op` and let go, and the port closed whichever way the call ends.
template <class R>
R RunHeld(CommandContext &c, const std::function<R(PrinterLink &)> &op) {
  return c.run<R>([op](PrinterLink &link) -> R {
    const PortLetGo close(link, ops::ClosePort);
    const Result<CommandSet> opened = ops::OpenForTsplOnly(link);
    if (!opened.ok()) return R(opened.failure());
    if (opened.value() != CommandSet::Tspl) return R(Failure::of(Failure::Cause::Refused, "_Err_ProtocolFunction"));
    const Status held = ops::TsplHoldPort(link);
    R r = held.ok() ? op(link) : R(held.failure());
    ops::TsplReleasePort(link);
    return r;
  });
}

CtlResult List(CommandContext &c, tspl::Memory m) {
  const auto r = RunHeld<Result<QStringList>>(c, [m](PrinterLink &link) { return ops::TsplListFiles(link, m); });
  if (!r.ok()) return CtlResult::fail(r.failure());
  QStringList shown;
  QJsonArray items;
  for (const QString &name : r.value()) {
    shown << VisibleText(name);
    items.append(QJsonObject{{"name", name}});
  }
  return CtlResult::done(shown.join('\n'),
                         {{"memory", MemoryWord(m)}, {"kind", "files"}, {"items", items}});
}

CtlResult Space(CommandContext &c) {
  const auto r = RunHeld<Result<tspl::Space>>(c, ops::TsplReadSpace);
  if (!r.ok()) return CtlResult::fail(r.failure());
  const tspl::Space &s = r.value();
  const QString pattern = c.text("FormTempletManage_lblSpaceInfo");
  const QString lines = "FLASH\t" + storage::TsplSpaceLine(pattern, s, tspl::Memory::Flash) + "\nDRAM\t" +
                        storage::TsplSpaceLine(pattern, s, tspl::Memory::Dram);
  return CtlResult::done(lines, {{"flash", QJsonObject{{"size", s.flashFirst}, {"free", s.flashSecond}}},
                                 {"dram", QJsonObject{{"size", s.dramFirst}, {"free", s.dramSecond}}}});
}

CtlResult Send(CommandContext &c, const QByteArray &command) {
  return CtlResult::from(
      RunHeld<Status>(c, [command](PrinterLink &link) { return ops::TsplSendCommand(link, command); }));
}

// A stored name goes between quotes in the command line; one that would break it is refused.
std::optional<CtlResult> CheckName(const QString &name) {
  const QString refusal = tspl::NameRefusal(name);
  if (name.isEmpty()) return CtlResult::usage("name a stored file");
  if (!refusal.isEmpty()) return CtlResult::fail(Failure::of(Failure::Cause::Invalid, refusal).withDetail(name));
  return std::nullopt;
}

CtlResult Download(CommandContext &c, tspl::Memory m, const QStringList &paths) {
  // On a terminal the progress is one line on stderr, redrawn as the percentage moves.
  ops::TsplDownloadProgress progress;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int shownPercent = -1;
  if (terminal) {
    progress.afterWrite = [&shownPercent, &paths](const ops::TsplDownloadProgress &p) {
      const qint64 total = p.bytesTotal;
      const int percent = total > 0 ? static_cast<int>(p.bytesSent * 100 / total) : 100;
      if (percent == shownPercent) return;
      shownPercent = percent;
      const int file = p.currentFile;
      const QString name = file >= 0 && file < paths.size() ? VisibleText(QFileInfo(paths[file]).fileName()) : QString();
      std::fprintf(stderr, "\r%3d%%  file %d of %d  %s   ", percent, file + 1, p.fileCount.load(), qPrintable(name));
      std::fflush(stderr);
    };
  }
  const Status r = RunHeld<Status>(
      c, [m, paths, &progress](PrinterLink &link) { return ops::TsplDownloadFiles(link, m, paths, &progress); });
  if (terminal && shownPercent >= 0) std::fputs("\n", stderr);
  if (!r.ok()) return CtlResult::fail(r.failure());
  return CtlResult::done({}, {{"memory", MemoryWord(m)}, {"sent", static_cast<int>(paths.size())}});
}

CtlResult Files(CommandContext &c) {
  FileArgs f;
  if (const auto problem = ParseFileArgs(c.options.args, &f)) return CtlResult::usage(*problem);
  const bool needsMemory = f.sub == "list" || f.sub == "download" || (f.sub == "delete" && !f.all);
  if (needsMemory && !f.memory) return CtlResult::usage("files " + f.sub + " needs --memory flash|dram");

  // Everything the command line can get wrong is refused before the printer is asked anything.
  if (f.sub == "list" || f.sub == "space") {
    if (!f.words.isEmpty() || f.all) return CtlResult::usage("usage: files " + f.sub);
  } else if (f.sub == "run") {
    if (f.words.size() != 1 || f.all) return CtlResult::usage("usage: files run NAME");
    if (const auto bad = CheckName(f.words[0])) return *bad;
  } else if (f.sub == "delete") {
    if (f.all && !f.words.isEmpty()) return CtlResult::usage("files delete takes a NAME or --all, not both");
    if (!f.all && f.words.size() != 1) return CtlResult::usage("usage: files delete NAME --memory M");
    if (f.all && !c.options.yes) return CtlResult::usage("files delete --all deletes every file: add --yes");
    if (!f.all)
      if (const auto bad = CheckName(f.words[0])) return *bad;
  } else if (f.sub == "download") {
    if (f.words.isEmpty() || f.all) return CtlResult::usage("usage: files download FILE... --memory M");
  } else {
    return CtlResult::usage("unknown files subcommand " + f.sub);
  }

  if (f.sub == "list") return List(c, *f.memory);
  if (f.sub == "space") return Space(c);
  if (f.sub == "run") return Send(c, *tspl::RunCommand(f.words[0]));
  if (f.sub == "download") return Download(c, *f.memory, f.words);
  if (!f.all) return Send(c, *tspl::KillCommand(*f.memory, f.words[0]));
  return Send(c, f.memory ? tspl::KillAllCommand(*f.memory) : tspl::KillBothMemoriesCommand());
}

}  // namespace

QList<Command> FileCommands() { return {Command{"files", kUsage, true, Files, {"--all"}, {"--memory"}}}; }

}  // namespace ctl
