// labelctl's stored fonts and storage figures: the font window's exchanges from the command line.
#include "ctl/cli.h"

#include "base/control_chars.h"
#include "ctl/transfer_progress.h"
#include "ops/fonts.h"
#include "ops/transfer.h"
#include "storage/font_download.h"
#include "printer/packet_transfer.h"
#include "storage/storage_figures.h"

#include <QFileInfo>
#include <QJsonArray>

namespace ctl {

namespace {

// Shown whenever the words after fonts do not fit a subcommand. The longer help text stands in
// FontCommands below, so a new or changed form has to be written in both places.
constexpr const char *kFontsUsage =
    "usage: fonts list | fonts download FILE [--id Vnn] | fonts delete NAME | fonts delete --all --yes |\n"
    "       fonts test NAME TEXT";

// A failure whose message has a "%1" for its detail (a reply that is not a number).
CtlResult Failed(CommandContext &c, const Failure &failure) {
  // The key alone decides here. For kErrNotNumber the text is looked up and its placeholder filled
  // from failure.detail; any other failure is passed on as it is.
  if (failure.key == storage::kErrNotNumber)
    return CtlResult::fail(failure, c.app.LangText(failure.key).arg(failure.detail));
  return CtlResult::fail(failure);
}

// The stored fonts as the window lists them; a printer that does not answer is a failure here,
// an empty reply no fonts.
Result<QList<storage::FontRow>> ReadFonts(PrinterLink &link) {
  // Failure comes in two layers: the exchange as a whole, then the reply to the fonts query inside
  // it. Both are checked before the reply is parsed, and a reply that yields no rows at all
  // becomes an empty list.
  const Result<ops::FontStorage> read = ops::ReadFontStorage(link);
  if (!read.ok()) return read.failure();
  if (!read->fontsReply.ok()) return read->fontsReply.failure();
  return storage::ParseFontList(read->fontsReply.value()).value_or(QList<storage::FontRow>());
}

CtlResult List(CommandContext &c) {
  const Result<QList<storage::FontRow>> fonts = RunReleased<Result<QList<storage::FontRow>>>(c, ReadFonts);
  if (!fonts.ok()) return Failed(c, fonts.failure());
  QStringList lines;
  QJsonArray json;
  for (const storage::FontRow &f : fonts.value()) {
    // Terminal output goes through VisibleText, while the JSON keeps the names exactly as the
    // printer sent them. The "name" value joins number and file name (V01 and arial.ttf give
    // V01arial.ttf), which is a form that delete and test accept.
    lines << VisibleText(f.number) + '\t' + VisibleText(f.fileName);
    json.append(QJsonObject{{"id", f.number}, {"file", f.fileName}, {"name", f.number + f.fileName}});
  }
  return CtlResult::done(lines.join('\n'), {{"kind", "fonts"}, {"items", json}});
}

CtlResult Download(CommandContext &c, const QStringList &args) {
  QString path, number;
  // An --id with nothing after it fails the first test, starts with "--" and so ends in the usage
  // text, as does a second file name. If --id is repeated, the last number counts.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--id" && i + 1 < args.size()) number = args[++i];
    else if (path.isEmpty() && !args[i].startsWith("--")) path = args[i];
    else return CtlResult::usage(kFontsUsage);
  }
  if (path.isEmpty()) return CtlResult::usage("fonts download needs FILE");
  // Leaving out --id is allowed: the empty number is then handed on to FontPrinterSideName. A
  // number that is given must be in FontNumbers.
  if (!number.isEmpty() && !storage::FontNumbers().contains(number))
    return CtlResult::usage("--id takes a font number from V01 to V99");
  // The local file is checked before the printer is contacted, so an unsuitable file costs no
  // exchange.
  if (const Status checked = ops::CheckFileToStore(path); !checked.ok()) return CtlResult::fail(checked.failure());
  const QString name = storage::FontPrinterSideName(number, path);
  qint64 size = 0;
  const Result<ops::StoredFileSent> r = StoreFileInPrinter(c, storage::kFontsKind, name, path, &size);
  // A cancel is looked at before the general failure test so that it is reported through
  // CancelledDownload and not as an ordinary error.
  if (r.cancelled()) return CancelledDownload(c, r.failure());
  if (!r.ok()) return Failed(c, r.failure());
  return WithPacing(c,
                    CtlResult::done(QStringLiteral("%1: %2 bytes stored").arg(VisibleText(name)).arg(size),
                                    {{"name", name}, {"bytes", size}, {"packets", r->packets}}),
                    r->fellBackAfter);
}

CtlResult Delete(CommandContext &c, const QStringList &args) {
  const bool all = args.contains("--all");
  // With --all it must be the single word, so "delete --all V01arial.ttf" is refused. Without it
  // there must be exactly one name; the size test stands first because args[0] may not exist.
  if (all ? args.size() != 1 : args.size() != 1 || args[0].startsWith("--")) return CtlResult::usage(kFontsUsage);
  if (all && !c.options.yes) return CtlResult::usage("fonts delete --all needs --yes");
  // The fonts read, the ones named chosen and deleted, in one printer call.
  bool noSuchFont = false;
  QStringList names;  // number and file name of each font to delete
  // The lambda fills names and noSuchFont by reference, and both are read after the call has
  // returned its result.
  const Result<ops::FontDeletion> r =
      RunReleased<Result<ops::FontDeletion>>(c, [&](PrinterLink &link) -> Result<ops::FontDeletion> {
        const Result<QList<storage::FontRow>> fonts = ReadFonts(link);
        if (!fonts.ok()) return fonts.failure();
        // The printer is sent the file name without its number, as the window sends a row.
        QList<storage::FontRow> chosen;
        // A font matches by its full listed name or by its file name alone, so arial.ttf finds
        // both V01arial.ttf and V02arial.ttf.
        for (const storage::FontRow &f : fonts.value())
          if (all || f.number + f.fileName == args[0] || f.fileName == args[0]) chosen << f;
        // An unknown name is returned as a successful, empty deletion with the flag set, which
        // lets the code after the call report a usage error and not a printer failure.
        if (!all && chosen.isEmpty()) {
          noSuchFont = true;
          return ops::FontDeletion{};
        }
        // One name deletes one font: of several matches the first in the printer's list is kept.
        if (!all) chosen = chosen.mid(0, 1);
        QStringList fileNames;
        for (const storage::FontRow &f : chosen) {
          fileNames << f.fileName;
          // names runs parallel to fileNames, in the same order, because r->sent is used below as
          // a count into names.
          names << f.number + f.fileName;
        }
        // A cancel that arrived while the list was being read stops the command before a deletion
        // is sent.
        if (link.cancelled()) return CancelledFailure();
        return ops::DeleteFonts(link, fileNames, all ? 0 : ops::kDeleteOneWaitMs);
      });
  if (!r.ok()) return Failed(c, r.failure());
  if (noSuchFont) return CtlResult::usage("no font " + args[0] + " on the printer; see fonts list");
  // The deletion can stop partway and still return a value, with the failure held inside it. The
  // detail is then replaced by the progress: with sent at 2 and five names it reads "2 of 5
  // deleted".
  if (r->failure) {
    CtlResult failed = Failed(c, *r->failure);
    failed.failure->detail = QStringLiteral("%1 of %2 deleted").arg(r->sent).arg(names.size());
    return failed;
  }
  const QStringList deleted = names.mid(0, r->sent);
  return CtlResult::done(deleted.isEmpty() ? QStringLiteral("no fonts to delete") : "deleted " + VisibleText(deleted.join(", ")),
                         {{"deleted", QJsonArray::fromStringList(deleted)}});
}

CtlResult Test(CommandContext &c, const QStringList &args) {
  // NAME is one stored name as listed (V01arial.ttf): one row of a "fonts" reply.
  const auto rows = args.size() == 2 ? storage::ParseFontList(args[0]) : std::nullopt;
  // The name is split into number and file name by the parser for the printer's own list, so text
  // that gives no row, or more than one, is refused.
  if (!rows || rows->size() != 1) return CtlResult::usage(kFontsUsage);
  // The limit counts UTF-16 units, as QString::size() does: 255 pass, 256 are refused.
  if (args[1].size() > 255) return CtlResult::usage("the test text takes at most 255 characters");
  const storage::FontRow font = rows->first();
  const QString text = args[1];
  return CtlResult::from(
      RunReleased<Status>(c, [font, text](PrinterLink &link) { return ops::PrintFontTest(link, font, text); }));
}

CtlResult Fonts(CommandContext &c) {
  const QStringList &a = c.options.args;
  // value(0) gives an empty string when no word follows, so a bare "fonts" falls through to the
  // usage text.
  const QString sub = a.value(0);
  if (sub == "list" && a.size() == 1) return List(c);
  if (sub == "download") return Download(c, a.mid(1));
  if (sub == "delete") return Delete(c, a.mid(1));
  if (sub == "test") return Test(c, a.mid(1));
  return CtlResult::usage(kFontsUsage);
}

CtlResult Storage(CommandContext &c) {
  if (!c.options.args.isEmpty()) return CtlResult::usage("usage: storage [--json]");
  const Result<ops::StorageSpace> r = RunReleased<Result<ops::StorageSpace>>(c, ops::GetSpace);
  if (!r.ok()) return Failed(c, r.failure());
  // The used figure is shown as the printer sent it; the remaining one has been read as a number.
  const std::optional<qint32> used = storage::ParseIntegerReply(r->usedReply);
  // The JSON figure is a number if the reply parses as one; otherwise it is the reply text, so a
  // reader has to expect both types.
  const QJsonValue usedJson = used ? QJsonValue(*used) : QJsonValue(r->usedReply);
  return CtlResult::done(QStringLiteral("used=%1\nremaining=%2").arg(VisibleText(r->usedReply.trimmed())).arg(r->remaining),
                         {{"used", usedJson}, {"remaining", r->remaining}});
}

}  // namespace

// Delete and Download look for --all and --id among their own words, so the options registered
// here have to agree with what those two search for.
QList<Command> FontCommands() {
  return {{"fonts",
           "  fonts list [--json]               the stored fonts: number and file name\n"
           "  fonts download FILE [--id Vnn]    store a font file under a number (V01 to V99)\n"
           "  fonts delete NAME | --all --yes   delete a stored font, or all of them\n"
           "  fonts test NAME TEXT              print a test label in a stored font\n",
           true, Fonts, {"--all"}, {"--id"}},
          {"storage", "  storage [--json]                  used and remaining printer storage, in bytes\n", true,
           Storage}};
}

}  // namespace ctl
