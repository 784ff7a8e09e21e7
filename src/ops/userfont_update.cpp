#include "ops/userfont_update.h"

#include "link/printer_link.h"
#include "ops/packet_link.h"
#include "printer/variable_lines.h"
#include "printer/packet_transfer.h"
#include "storage/transfer_loops.h"

#include <algorithm>
#include <climits>

namespace ops {

namespace {

bool opened(int r) { return r == 0 || r == Session::kAlreadyOpen; }

Failure openFailure(int code) {
  return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", code, Failure::Shape::TextOnly);
}

void note(DownloadProgress *progress) {
  if (progress && progress->changed) progress->changed();
}

// The session's packet link, counting for the progress display what the loops send and how often
// the final status has been asked for (the loops' only single reads).
class WatchedLink : public SessionPacketLink {
 public:
  WatchedLink(PrinterLink &link, DownloadProgress *progress) : SessionPacketLink(link), progress_(progress) {}
  int read(int count, QByteArray *out) override {
    const int r = SessionPacketLink::read(count, out);
    if (progress_) {
      ++progress_->finalReads;
      note(progress_);
    }
    return r;
  }
  storage::TransferProgress stepCounter() {
    return [this](qint64 sent) {
      if (!progress_) return;
      progress_->steps = sent;
      note(progress_);
    };
  }

 private:
  DownloadProgress *progress_;
};

// The end of a transfer loop: completed or cancelled closes the port; a failure leaves it open for
// the window's cancel or close, as the printer may still be sending.
DownloadOutcome finish(PrinterLink &link, const Status &status) {
  if (status.ok() || status.cancelled()) link.session().PortClose();
  return {status, true};
}

}  // namespace

DownloadOutcome DownloadUserFont(PrinterLink &link, const QByteArray &font, const QString &charset,
                                 DownloadProgress *progress, storage::Pacing pacing) {
  if (font.isEmpty()) return {Failure::of(Failure::Cause::Local, kFileEmpty, 0, Failure::Shape::TextOnly)};
  if (link.cancelled()) return {CancelledFailure()};
  Session &session = link.session();
  const int created = session.PrinterCreate(link.printer().SdkModel);
  const int open = session.PortOpen(link.printer().PortString);
  if (open != 0) return {openFailure(open), false, created};

  // From here a cancel closes the port again; a printer that did not accept the start keeps it.
  auto stopped = [&](const Status &status) {
    if (status.cancelled()) session.PortClose();
    return DownloadOutcome{status, false, created};
  };
  const Status announced = GdsDoArg(link, "userfont_download", charset.toLower());
  if (!announced.ok()) return stopped(announced);
  link.wait(storage::kStartReplyWaitMs);
  WatchedLink packets(link, progress);
  QByteArray reply;
  packets.readRepeated(storage::kStartReplySize, storage::kStartReplyPauseMs, storage::kStartReplyTries, &reply);
  if (link.cancelled()) return stopped(CancelledFailure());
  if (!storage::IsStartReplyOk(reply))
    return stopped(Failure::of(reply.isEmpty() ? Failure::Cause::NoAnswer : Failure::Cause::BadAnswer,
                               storage::kUserFontErrIO, 0, Failure::Shape::TextOnly));

  const storage::TransferOutcome sent = storage::SendUserFont(packets, font, packets.stepCounter(), pacing);
  DownloadOutcome done = finish(link, TransferStatus(sent));
  done.createCode = created;
  done.fellBackAfter = sent.fellBackAfter;
  return done;
}

DownloadOutcome InstallUpdateFile(PrinterLink &link, const QByteArray &file, DownloadProgress *progress) {
  const storage::UpdateFileLayout layout = storage::WalkUpdateFile(file);
  if (!layout.ok || !storage::TilesExactly(layout, file.size())) {
    const int offset = static_cast<int>(std::min<qint64>(layout.errorOffset, INT_MAX));
    const QString key = layout.ok ? storage::kUpdateLayoutError : layout.errorKey;
    return {Failure::of(Failure::Cause::Local, key, offset, Failure::Shape::TextOnly)};
  }
  if (link.cancelled()) return {CancelledFailure()};
  // "dfu" ends its exchange by releasing the printer object; the port below opens on a new one.
  const Status dfu = GdsDo(link, "dfu");
  // Without the switch the printer would take the sections for commands.
  if (!dfu.ok()) return {dfu};
  const int open = link.session().PortOpen(link.printer().PortString);
  if (!opened(open)) return {openFailure(open)};

  WatchedLink steps(link, progress);
  const storage::TransferOutcome sent = storage::SendUpdateFile(steps, file, layout, steps.stepCounter());
  const Status status = TransferStatus(sent);
  if (status.ok() || status.cancelled()) return finish(link, status);
  // A step of an update is a header or a piece, so the failure names its section (none for the
  // final status); a status the printer sent is already in its text.
  Failure f = status.failure();
  f.detail.clear();  // the packet's number says less than its section
  if (sent.packetIndex < layout.packetCount) {
    const UpdatePosition at = UpdatePositionAt(layout, sent.packetIndex);
    f.frame = {kUpdateAtSection, {QString::number(at.section), QString::number(at.sections)}};
  }
  if (f.cause == Failure::Cause::Refused) f.shape = Failure::Shape::TextOnly;
  return finish(link, f);
}

UpdatePosition UpdatePositionAt(const storage::UpdateFileLayout &layout, qint64 steps) {
  UpdatePosition p;
  p.sections = static_cast<int>(layout.sections.size());
  for (const storage::UpdateSection &s : layout.sections) p.totalBytes += storage::kUpdateHeaderSize + s.dataSize;
  qint64 left = std::max<qint64>(steps, 0);
  for (const storage::UpdateSection &s : layout.sections) {
    ++p.section;
    const qint64 sectionSteps = storage::UpdateSectionSteps(s.dataSize);
    if (left < sectionSteps) {
      // The header, then whole pieces: only the section's last piece may be shorter.
      if (left > 0)
        p.bytes += storage::kUpdateHeaderSize + std::min<qint64>((left - 1) * storage::kUpdatePieceSize, s.dataSize);
      return p;
    }
    left -= sectionSteps;
    p.bytes += storage::kUpdateHeaderSize + s.dataSize;
  }
  return p;
}

int FinalStatusReadsLeft(int reads) { return std::clamp(storage::kFinalStatusAttempts - reads, 0, storage::kFinalStatusAttempts); }

QString FillFailureText(const Failure &failure, const QString &text) {
  return text.contains(QLatin1String("%1")) ? text.arg(failure.code) : text;
}

}  // namespace ops
