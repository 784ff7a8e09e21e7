#pragma once
// Update files: sections of a 76-byte header and its data, walked before anything is sent. The
// sections must tile the file exactly; a file that does not is refused with the offset at which
// it stops making sense. Also the printer's status codes of an update.
#include <QByteArray>
#include <QList>
#include <QString>

namespace storage {

inline constexpr int kUpdateHeaderSize = 76;
inline constexpr int kUpdatePieceSize = 1024;

struct UpdateSection {
  qint64 offset = 0;     // of the header in the file
  quint32 dataSize = 0;  // d, the data bytes after the header
  int type = 0;          // byte 8
  QString name;          // bytes 12-43 up to the first byte of 32 or less, one character per byte
  QString version;       // bytes 44-75, read the same way
};

struct UpdateFileLayout {
  bool ok = false;
  QList<UpdateSection> sections;  // the sections before the fault as well, when not ok
  qint64 packetCount = 0;         // 1 + ceil(d / 1024) per section
  // When not ok: "FormGDL_err_Layout" ("%1" the offset), and the offset of the section header
  // that does not fit (0 for an empty file).
  QString errorKey;
  qint64 errorOffset = 0;
};

inline const QString kUpdateLayoutError = QStringLiteral("FormGDL_err_Layout");

// Walks the sections from offset 0. Refused: an empty file, a header running past the end (also
// trailing bytes too few for a header), a data size larger than the bytes left after its header.
UpdateFileLayout WalkUpdateFile(const QByteArray &file);

// Whether the sections lie one after the other from offset 0 to exactly `fileSize` (a layout
// walked from another file fails this).
bool TilesExactly(const UpdateFileLayout &layout, qint64 fileSize);

// Steps one section takes in the transfer: its header and its data pieces.
qint64 UpdateSectionSteps(quint32 dataSize);

// Language key of an update status: empty for 0 (accepted), the printer's texts for 1-6,
// "FormGDL_err_Unknown" ("%1" the number) above 6.
QString UpdateStatusKey(int status);
inline const QString kUpdateStatusUnknown = QStringLiteral("FormGDL_err_Unknown");

}  // namespace storage
