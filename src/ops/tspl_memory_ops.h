#pragma once
// The exchanges of the TSPL template manager and its download window, also run by labelctl's
// `files` commands: the two memories listed and measured, stored files run and deleted, and
// computer files downloaded into a memory.
//
// The manager holds the printer's port from the moment it is shown until it closes. Every
// exchange here begins by making sure the port is held, so one that follows a failed opening
// tries to open it again, and a held port is never opened a second time.
#include "base/outcome.h"
#include "printer/tspl.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <functional>

class PrinterLink;

namespace ops {

// Holds the printer's port ("_Err_OpenPort" with the code when it does not open).
Status TsplHoldPort(PrinterLink &link);
// Closes the port if it is held.
Status TsplReleasePort(PrinterLink &link);

// The names one memory holds, as the printer lists them (tspl::ParseFileList). The port
// must be held. NoAnswer when not a byte came (an empty memory answers its end byte).
Result<QStringList> TsplListFiles(PrinterLink &link, tspl::Memory memory);
// The figures of both memories. The port must be held. "_Err_ReadData" unless 16 bytes came.
Result<tspl::Space> TsplReadSpace(PrinterLink &link);

// What the manager shows for one memory.
struct TsplMemoryView {
  QStringList names;                 // empty also when the listing went unanswered
  Result<tspl::Space> space;  // or why it could not be read
};
// Holds the port, lists the memory and reads the space. Fails only when the port does not open
// or the listing query cannot be written; the space's own failure comes with the names.
Result<TsplMemoryView> TsplRefresh(PrinterLink &link, tspl::Memory memory);

// Holds the port and writes one command (RUN, KILL); nothing is read back.
Status TsplSendCommand(PrinterLink &link, const QByteArray &command);

// How far a download is. The sender updates it on the worker; a window reads it on its ticks.
struct TsplDownloadProgress {
  std::atomic<int> fileCount{0};
  std::atomic<int> filesSent{0};      // sent in full
  std::atomic<int> currentFile{-1};   // index of the file being sent
  std::atomic<qint64> bytesTotal{0};  // of all files, as their sizes were when the download began
  std::atomic<qint64> bytesSent{0};
  // Called on the worker after every write (labelctl's progress line); may be empty.
  std::function<void(const TsplDownloadProgress &)> afterWrite;
};

// Sends each file in list order: read whole, then the memory's DOWNLOAD prefix and the file's
// bytes in pieces of at most 1024 bytes (the file itself holds the rest of the command). A port
// that does not open is "_Err_OpenPort" without the code; a file that cannot be read, or a write
// that fails, stops the download there (the detail names the file), as does a cancel, which is
// looked at before every write.
Status TsplDownloadFiles(PrinterLink &link, tspl::Memory memory, const QStringList &paths,
                         TsplDownloadProgress *progress = nullptr);

}  // namespace ops
