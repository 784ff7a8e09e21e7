#pragma once
// The user-font download and the update-file download as operations: each runs from its start
// command to its last acknowledgement (or final status) on the printer's session, one packet or
// step after the other with the fixed waits of the transfer, and reports how far it got through
// atomic counters that a window polls or labelctl prints. The windows and labelctl run these.
#include "base/outcome.h"
#include "printer/update_file.h"
#include "storage/transfer_loops.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class PrinterLink;

namespace ops {

// The character sets a user font is made for, as the windows list them; the printer is told the
// set in lower case ("gbk").
inline const QStringList kUserFontCharsets{"GBK", "BIG5", "JIS", "EUC", "ASCII"};

// How far a running download is. Written on the printer's worker, read from any thread.
struct DownloadProgress {
  std::atomic<qint64> steps{0};      // packets (user font) or headers and data pieces (update) sent
  std::atomic<int> finalReads{0};    // update: reads of the final status so far (1 s apart when empty)
  // Called on the worker after each change (labelctl prints from here; windows poll instead).
  std::function<void()> changed;
};

struct DownloadOutcome {
  Status status;
  // The transfer itself had begun ("OK" to the user-font start, the update's port opened): after a
  // failure the port stays open and the window's button keeps its cancel caption.
  bool started = false;
  // User font: the result of PrinterCreate when it failed; the download went on regardless.
  int createCode = 0;
  // User font in ack pacing: the packet whose acknowledgement came late; the packets after it
  // went on the fixed schedule (-1: none did).
  qint64 fellBackAfter = -1;
};

// Refused before anything is sent: the user font is empty ("_Err_FileEmpty"), so the printer,
// which stores a font only once a packet with fewer than 1024 bytes ends it, would wait forever.
inline const QString kFileEmpty = QStringLiteral("_Err_FileEmpty");
// The frame of an update's failure: where it stopped ("%2" the section, "%3" how many there are).
inline const QString kUpdateAtSection = QStringLiteral("FormGDL_AtSection");

// The user-font download: PrinterCreate for the printer's model (a failure is noted and the
// download goes on), PortOpen (any other result than 0 is "_Err_OpenPort" alone),
// "userfont_download" with the set in lower case, 100 ms, the 2-byte answer (2 reads 100 ms
// apart) that must be "OK" ("FormDownloadFont_ErrIO" otherwise), then the user-font packets
// (storage::SendUserFont) in the given pacing. Completed or cancelled, the port is closed; after
// any other failure it stays open until the window's cancel or close.
DownloadOutcome DownloadUserFont(PrinterLink &link, const QByteArray &font, const QString &charset,
                                 DownloadProgress *progress, storage::Pacing pacing = storage::Pacing::Fixed);

// The update-file download. First the file is walked: sections that do not tile it exactly are
// refused ("FormGDL_err_Layout", its code the offset, Local) and nothing at all is sent. Then "dfu"
// (GdsDo; a line that did not go out stops here), PortOpen (0 or 5; else "_Err_OpenPort" alone),
// each section's header with its status byte and its data in pieces of at most 1024 bytes, and
// the final status (storage::SendUpdateFile). Completed or cancelled, the port is closed; after
// any other failure it stays open. A failure of a header or a piece names its section in the detail.
DownloadOutcome InstallUpdateFile(PrinterLink &link, const QByteArray &file, DownloadProgress *progress);

// Where an update stands after `steps` steps of `layout`: the section being sent (from 1; the last
// one once everything is sent) and the file bytes sent so far, headers included.
struct UpdatePosition {
  int section = 0;
  int sections = 0;
  qint64 bytes = 0;
  qint64 totalBytes = 0;
};
UpdatePosition UpdatePositionAt(const storage::UpdateFileLayout &layout, qint64 steps);

// Final-status reads left after `reads` of them (each empty one is followed by a second's wait).
int FinalStatusReadsLeft(int reads);

// The text of a download failure's key may hold "%1": the offset of a refused file or the number
// of an unknown status, both carried as the failure's code. Other texts pass unchanged.
QString FillFailureText(const Failure &failure, const QString &text);

}  // namespace ops
