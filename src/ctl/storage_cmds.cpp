// labelctl's file-manager commands: a printer's stored pictures, templates and automatic
// template, downloads into it through the same operations the file manager runs, and the picture
// conversion on its own (what the printer would receive, without a printer).
#include "ctl/cli.h"
#include "ctl/transfer_progress.h"

#include "base/control_chars.h"
#include "base/file_save.h"
#include "ops/file_manager_ops.h"
#include "ops/picture_download.h"
#include "ops/input_files.h"
#include "ops/transfer.h"
#include "storage/file_manager.h"
#include "storage/image_convert.h"
#include "printer/packet_transfer.h"
#include "storage/storage_figures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>

namespace ctl {

namespace {

const QStringList kTemplateLanguages = {"ZPL", "DPL", "EPL", "TSPL"};

CtlResult LocalFailure(const QString &message) { return CtlResult::fail(Failure::of(Failure::Cause::Local, {}), message); }

// A picture that cannot be converted or is too wide, worded as the window's box and its detail.
CtlResult PictureFailure(const storage::PictureResult &r) {
  const auto cause = r.errorKey == QLatin1String("_E_ITW") ? Failure::Cause::Refused : Failure::Cause::Local;
  return CtlResult::fail(Failure::of(cause, r.errorKey).withDetail(r.detail).withFigures(r.figures));
}

// --factor: 1.0 unless given; any positive number (the window offers 1.0 to 3.0).
std::optional<float> FactorOption(const Options &o) {
  if (o.factor.isEmpty()) return 1.0f;
  bool ok = false;
  const float f = o.factor.toFloat(&ok);
  if (!ok || !std::isfinite(f) || f <= 0) return std::nullopt;
  return f;
}

QStringList NonEmpty(const QStringList &names) {
  QStringList kept;
  for (const QString &n : names)
    if (!n.isEmpty()) kept << n;
  return kept;
}

// The stored names of a kind as the file manager lists them; none for an empty memory.
Result<QStringList> StoredNames(PrinterLink &link, const QString &kind) {
  const Result<QString> reply = ops::FetchStoredList(link, kind);
  if (!reply.ok()) return reply.failure();
  if (kind == storage::kLabelsKind)
    return NonEmpty(storage::ParseTemplateList(reply.value()).value_or(storage::TemplateList{}).listedNames);
  return NonEmpty(storage::ParseItemList(reply.value()).value_or(QStringList()));
}

CtlResult List(CommandContext &c, const QString &kind) {
  const Result<QStringList> names =
      RunReleased<Result<QStringList>>(c, [kind](PrinterLink &l) { return StoredNames(l, kind); });
  if (!names.ok()) return CtlResult::fail(names.failure());
  QJsonArray items;
  QStringList lines;
  for (const QString &n : names.value()) {
    if (kind == storage::kLabelsKind) {
      items.append(QJsonObject{{"name", n}, {"shown", storage::ShownTemplateName(n)}});
      lines << VisibleText(n) + "\t" + VisibleText(storage::ShownTemplateName(n));
    } else {
      items.append(QJsonObject{{"name", n}});
      lines << VisibleText(n);
    }
  }
  return CtlResult::done(lines.join('\n'), {{"kind", kind}, {"items", items}});
}

CtlResult ItemAction(CommandContext &c, const QString &action, const QString &kind, const QString &name) {
  return CtlResult::from(RunReleased<Status>(
      c, [action, kind, name](PrinterLink &l) { return ops::RunStoredItemAction(l, action, kind, name); }));
}

CtlResult DeleteAll(CommandContext &c, const QString &kind) {
  if (!c.options.yes) return CtlResult::usage("delete --all needs --yes");
  // The names as the printer lists them, then one delete line for each.
  struct Deleted {
    QStringList names;
    ops::DeleteAllOutcome outcome;
  };
  const Result<Deleted> r = RunReleased<Result<Deleted>>(c, [kind](PrinterLink &l) -> Result<Deleted> {
    const Result<QStringList> names = StoredNames(l, kind);
    if (!names.ok()) return names.failure();
    if (l.cancelled()) return CancelledFailure();
    return Deleted{names.value(), ops::DeleteStoredItems(l, kind, names.value())};
  });
  if (!r.ok()) return CtlResult::fail(r.failure());
  const ops::DeleteAllOutcome &outcome = r->outcome;
  if (!outcome.status.ok()) return CtlResult::fail(outcome.status.failure());
  const QJsonArray deleted = QJsonArray::fromStringList(r->names.mid(0, outcome.sent));
  return CtlResult::done(QString("%1 deleted").arg(outcome.sent), {{"kind", kind}, {"deleted", deleted}});
}

// What a download to the printer came to; the size is the file's as the printer was sent it.
CtlResult TransferReport(CommandContext &c, const QString &kind, const QString &name,
                         const Result<ops::StoredFileSent> &sent) {
  if (sent.cancelled()) return CancelledDownload(c, sent.failure());
  if (!sent.ok()) {
    const Failure &f = sent.failure();
    if (f.key == storage::kErrNotNumber)
      return CtlResult::fail(f, c.app.LangText(f.key).arg(f.detail));
    return CtlResult::fail(f);
  }
  return WithPacing(c,
                    CtlResult::done(QString("%1: %2 bytes stored in %3 packets").arg(VisibleText(name)).arg(sent->bytes).arg(sent->packets),
                                    {{"kind", kind}, {"name", name}, {"bytes", sent->bytes}, {"packets", sent->packets}}),
                    sent->fellBackAfter);
}

// A picture: converted, held against the printer's width limit ("dpi"), stored as NAME.bmp.
CtlResult DownloadPicture(CommandContext &c, const QString &path) {
  const auto factor = FactorOption(c.options);
  if (!factor) return CtlResult::usage("--factor takes a positive number such as 1.5");
  QTemporaryDir scratch;
  if (!scratch.isValid()) return LocalFailure(scratch.errorString());
  const QString bitmap = scratch.filePath(storage::kScratchBitmapName);
  const QString name = storage::PicturePrinterSideName(path);
  const Result<ops::StoredFileSent> sent = RunStoredFileTransfer(
      c, [path, bitmap, factor](PrinterLink &link, storage::Pacing pacing, const ops::TransferHooks &hooks)
             -> Result<ops::StoredFileSent> {
        // The free storage first, as for every file labelctl stores; then the window's download.
        const Result<ops::StorageSpace> space = ops::GetSpace(link);
        if (!space.ok()) return space.failure();
        return ops::DownloadPicture(link, {path, bitmap, *factor, space->remaining, pacing}, hooks);
      });
  return TransferReport(c, storage::kBitmapsKind, name, sent);
}

// A template file as it is, stored as NAME.<language>.prn.
CtlResult DownloadTemplate(CommandContext &c, const QString &kind, const QString &path) {
  const QString language = c.options.language.toUpper();
  if (!kTemplateLanguages.contains(language))
    return CtlResult::usage("--language takes " + kTemplateLanguages.join('|'));
  if (const Status checked = ops::CheckFileToStore(path); !checked.ok()) return CtlResult::fail(checked.failure());
  const QString name = storage::TemplatePrinterSideName(path, language);
  return TransferReport(c, kind, name, StoreFileInPrinter(c, kind, name, path, nullptr));
}

// bitmaps and templates: list | download FILE | print NAME | delete NAME | delete --all --yes
CtlResult StoredKind(CommandContext &c, const QString &kind) {
  QStringList a = c.options.args;
  const bool all = a.removeAll(QStringLiteral("--all")) > 0;  // "delete --all": every stored item
  const QString sub = a.value(0);
  if (sub == "list" && a.size() == 1 && !all) return List(c, kind);
  if (sub == "delete" && a.size() == 1 && all) return DeleteAll(c, kind);
  if ((sub == "print" || sub == "delete") && a.size() == 2 && !all) return ItemAction(c, sub, kind, a[1]);
  if (sub == "download" && a.size() == 2)
    return kind == storage::kBitmapsKind ? DownloadPicture(c, a[1]) : DownloadTemplate(c, kind, a[1]);
  return kind == storage::kBitmapsKind
             ? CtlResult::usage("usage: bitmaps list | download FILE [--factor F] | print NAME | delete NAME | delete --all --yes")
             : CtlResult::usage("usage: templates list | download FILE --language ZPL|DPL|EPL|TSPL | print NAME | "
                                "delete NAME | delete --all --yes");
}

CtlResult Bitmaps(CommandContext &c) { return StoredKind(c, storage::kBitmapsKind); }
CtlResult Templates(CommandContext &c) { return StoredKind(c, storage::kLabelsKind); }

// autoform get | print | delete in one printer call: the automatic template read, and for print
// and delete the line sent for it.
CtlResult AutoformEntry(CommandContext &c, const QString &sub) {
  std::optional<storage::AutoformEntry> entry;
  bool on = false;
  const Status r = RunReleased<Status>(c, [&](PrinterLink &l) -> Status {
    const auto replies = ops::ReadAutoform(l);
    if (!replies.ok()) return replies.failure();
    entry = storage::ParseAutoform(replies->reply);
    on = storage::IsAutoformOn(replies->switchReply);
    if (sub == "get" || !entry) return Done{};
    if (l.cancelled()) return CancelledFailure();
    return ops::RunStoredItemAction(l, sub, storage::kAutoformKind, entry->storedName);
  });
  if (!r.ok()) return CtlResult::fail(r.failure());
  if (sub == "get") {
    const QString state = on ? "on" : "off";
    if (!entry) return CtlResult::done(QString(), {{"name", ""}, {"shown", ""}});
    return CtlResult::done("name=" + VisibleText(entry->storedName) + "\nshown=" + VisibleText(entry->shownName) +
                               "\nswitch=" + state,
                           {{"name", entry->storedName}, {"shown", entry->shownName}, {"switch", state}});
  }
  if (!entry) return CtlResult::fail(Failure::of(Failure::Cause::Refused, {}), "the printer holds no automatic template");
  return CtlResult::done();
}

// autoform get | print | delete | switch on|off | download FILE --language L
CtlResult Autoform(CommandContext &c) {
  const QStringList &a = c.options.args;
  const QString sub = a.value(0);
  if (sub == "switch" && a.size() == 2 && (a[1] == "on" || a[1] == "off")) {
    const bool on = a[1] == "on";
    return CtlResult::from(RunReleased<Status>(c, [on](PrinterLink &l) { return ops::SwitchAutoform(l, on); }));
  }
  if (sub == "download" && a.size() == 2) return DownloadTemplate(c, storage::kAutoformKind, a[1]);
  if ((sub != "get" && sub != "print" && sub != "delete") || a.size() != 1)
    return CtlResult::usage("usage: autoform get | print | delete | switch on|off | download FILE --language L");
  return AutoformEntry(c, sub);
}

// image convert IN OUT [--factor F] [--max-width N]: the BMP the printer would receive.
CtlResult Image(CommandContext &c) {
  const QStringList &a = c.options.args;
  if (a.size() != 3 || a[0] != "convert") return CtlResult::usage("usage: image convert IN OUT [--factor F] [--max-width N]");
  const auto factor = FactorOption(c.options);
  if (!factor) return CtlResult::usage("--factor takes a positive number such as 1.5");
  int maxWidth = 0;
  if (!c.options.maxWidth.isEmpty()) {
    bool ok = false;
    maxWidth = c.options.maxWidth.toInt(&ok);
    if (!ok || maxWidth <= 0) return CtlResult::usage("--max-width takes a number of dots such as 864");
  }
  // Converted and checked aside: OUT is written only with a picture the printer would take.
  QTemporaryDir scratch;
  if (!scratch.isValid()) return LocalFailure(scratch.errorString());
  const QString bitmap = scratch.filePath(storage::kScratchBitmapName);
  const storage::PictureResult converted = storage::ImageToBitmap(a[1], bitmap, *factor);
  if (!converted.ok) return PictureFailure(converted);
  if (maxWidth > 0) {
    const storage::PictureResult fits = storage::CheckImageWidth(bitmap, maxWidth);
    if (!fits.ok) return PictureFailure(fits);
  }
  // Our own conversion, so its size is known; read with the bound all the same.
  const Result<QByteArray> bytes = ops::ReadUserFile(bitmap, kLargestPrinterFile);
  if (!bytes.ok()) return CtlResult::fail(bytes.failure());
  if (const auto failed = SaveOutput(c, a[2], bytes.value())) return LocalFailure(*failed);
  const QSize size = QImageReader(bitmap).size();
  return CtlResult::done(QString("%1: %2 x %3, %4 bytes").arg(a[2]).arg(size.width()).arg(size.height()).arg(bytes->size()),
                         {{"path", a[2]}, {"width", size.width()}, {"height", size.height()}, {"bytes", bytes->size()}});
}

}  // namespace

QList<Command> StorageCommands() {
  return {
      {"image", "  image convert IN OUT [--factor F] [--max-width N]   a picture as the BMP the printer receives\n",
       false, Image},
      {"bitmaps",
       "  bitmaps list | download FILE [--factor F] | print NAME | delete NAME | delete --all --yes\n"
       "                                    the printer's stored pictures (variable-protocol printers)\n",
       true, Bitmaps, {"--all"}},
      {"templates",
       "  templates list | download FILE --language ZPL|DPL|EPL|TSPL | print NAME | delete NAME | delete --all --yes\n"
       "                                    stored label templates, by stored name (label.zpl.prn)\n",
       true, Templates, {"--all"}},
      {"autoform", "  autoform get | print | delete | switch on|off | download FILE --language L   the automatic template\n",
       true, Autoform},
  };
}

}  // namespace ctl
