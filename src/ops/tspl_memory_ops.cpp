/*
 * Lists, measures, commands and fills a TSPL printer's memory over a held port. Both queries go
 * through ask, which writes the command and waits, after which the caller reads the reply and has
 * the session confirm it before trusting its content. TsplListFiles and TsplReadSpace expect the
 * port to be held already, while TsplRefresh, TsplSendCommand and TsplDownloadFiles hold it
 * themselves. None of them lets it go, so the caller ends with TsplReleasePort.
 */
#include "ops/tspl_memory_ops.h"

#include "link/printer_link.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <numeric>
#include <vector>

namespace ops {

using tspl::Memory;

namespace {
constexpr int kSpaceReadPauseMs = 100;
constexpr int kSpaceReadTries = 2;

// Clamping keeps the copy inside the buffer whatever count the read reports: with 16 bytes of
// buffer, 20 gives 16 and -1 gives an empty array.
QByteArray bytesOf(const std::vector<uint8_t> &buffer, int received) {
  received = std::clamp(received, 0, static_cast<int>(buffer.size()));
  return QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
}

// Writes a query and waits the printer's fixed time before its reply is read.
Status ask(PrinterLink &link, const QByteArray &query) {
  if (link.cancelled()) return CancelledFailure();
  const int w = link.session().PortWrite(query);
  if (w != 0) return WriteFailure(w);
  link.wait(tspl::kQueryWaitMs);
  // A cancel during the wait ends the query here, before its reply is read.
  if (link.cancelled()) return CancelledFailure();
  return Done{};
}

// "2/3 /path/to/file": which file of the download.
QString fileDetail(int index, int count, const QString &path) {
  // The index counts from 0 and the text from 1, so index 1 of 3 reads "2/3".
  return QStringLiteral("%1/%2 %3").arg(index + 1).arg(count).arg(path);
}

Failure fileFailure(int index, int count, const QString &path, const QString &why) {
  return Failure::of(Failure::Cause::Local, "FormDownloadFile_TSPL_ErrReadFile")
      .withDetail(fileDetail(index, count, path) + ": " + why);
}
}  // namespace

Status TsplHoldPort(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int r = link.PortHold();
  if (r != 0) return OpenFailure(r);
  return Done{};
}

Status TsplReleasePort(PrinterLink &link) {
  link.session().PortRelease();
  return Done{};
}

Result<QStringList> TsplListFiles(PrinterLink &link, tspl::Memory memory) {
  if (const Status asked = ask(link, tspl::ListFilesCommand(memory)); !asked.ok()) return asked.failure();
  std::vector<uint8_t> buffer(tspl::kListReplyMax, 0);
  int received = 0;
  Session &session = link.session();
  // The received count, not the call's result, decides whether there was an answer.
  session.PortReadUntilEnd(buffer.data(), tspl::kListReplyMax, static_cast<uint8_t>(tspl::kListReplyEnd),
                           &received);
  const QByteArray reply = bytesOf(buffer, received);
  if (reply.isEmpty()) return ReadFailure();
  if (!session.PortConfirmLastReply()) return DoubtfulReplyFailure().withDetail("file list");
  return tspl::ParseFileList(reply);
}

Result<tspl::Space> TsplReadSpace(PrinterLink &link) {
  if (const Status asked = ask(link, tspl::SpaceCommand()); !asked.ok()) return asked.failure();
  std::vector<uint8_t> buffer(tspl::kSpaceReplySize, 0);
  int received = 0;
  Session &session = link.session();
  link.PortReadRepeated(buffer.data(), tspl::kSpaceReplySize, &received, kSpaceReadPauseMs, kSpaceReadTries);
  // The session is told of a short reply before the bytes are parsed or the reply is confirmed.
  if (received < tspl::kSpaceReplySize) session.PortReplyCut();
  const auto space = tspl::ParseSpace(bytesOf(buffer, received));
  if (!space) return ReadFailure();
  if (!session.PortConfirmLastReply()) return DoubtfulReplyFailure().withDetail("memory figures");
  return *space;
}

Result<TsplMemoryView> TsplRefresh(PrinterLink &link, tspl::Memory memory) {
  if (const Status held = TsplHoldPort(link); !held.ok()) return held.failure();
  TsplMemoryView view;
  const Result<QStringList> names = TsplListFiles(link, memory);
  // A list that got no answer leaves the names empty and the figures are still asked for; any
  // other failure ends the refresh.
  if (names.ok()) view.names = names.value();
  else if (names.failure().cause != Failure::Cause::NoAnswer) return names.failure();
  // Failed figures travel inside the view, so the names are still delivered; only a cancel
  // discards both.
  view.space = TsplReadSpace(link);
  if (view.space.cancelled()) return CancelledFailure();
  return view;
}

Status TsplSendCommand(PrinterLink &link, const QByteArray &command) {
  if (const Status held = TsplHoldPort(link); !held.ok()) return held;
  if (link.cancelled()) return CancelledFailure();
  const int w = link.session().PortWrite(command);
  if (w != 0) return WriteFailure(w);
  return Done{};
}

Status TsplDownloadFiles(PrinterLink &link, tspl::Memory memory, const QStringList &paths,
                         TsplDownloadProgress *progress) {
  // Stands in when the caller passes no progress, so the counting below needs no null checks.
  TsplDownloadProgress unwatched;
  TsplDownloadProgress &p = progress ? *progress : unwatched;
  const int count = static_cast<int>(paths.size());
  // The total is known before anything is read, from the sizes the files have now.
  std::vector<qint64> sizes;
  for (const QString &path : paths) sizes.push_back(std::max<qint64>(QFileInfo(path).size(), 0));
  p.fileCount = count;
  p.filesSent = 0;
  p.currentFile = -1;
  p.bytesTotal = std::accumulate(sizes.begin(), sizes.end(), qint64{0});
  p.bytesSent = 0;

  if (link.cancelled()) return CancelledFailure();
  Session &s = link.session();
  const int opened = link.PortHold();
  if (opened != 0) return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", opened, Failure::Shape::TextOnly);

  for (int i = 0; i < count; ++i) {
    const QString &path = paths[i];
    p.currentFile = i;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fileFailure(i, count, path, file.errorString());
    // The whole file is in memory before its first write, so a read error sends nothing of this
    // file, though earlier ones have already gone out.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) return fileFailure(i, count, path, file.errorString());
    // A file measured at 1000 bytes but read as 1200 raises the total by 200.
    p.bytesTotal += data.size() - sizes[static_cast<size_t>(i)];  // a file that changed meanwhile counts as read
    const QList<QByteArray> writes = tspl::DownloadWrites(memory, data);
    for (qsizetype w = 0; w < writes.size(); ++w) {
      if (link.cancelled()) return CancelledFailure();
      const int r = s.PortWrite(writes[w]);
      if (r != 0) return WriteFailure(r).withDetail(fileDetail(i, count, path));
      // The prefix is not file content: afterWrite runs for it too, but with bytesSent unchanged.
      if (w > 0) p.bytesSent += writes[w].size();  // the first write is the prefix
      if (p.afterWrite) p.afterWrite(p);
    }
    p.filesSent = i + 1;
  }
  // Reset only on success; after a failure or cancel inside the loop it still holds the index of
  // the file that was being handled.
  p.currentFile = -1;
  return Done{};
}

}  // namespace ops
