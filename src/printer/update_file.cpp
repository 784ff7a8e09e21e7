/*
 * Cuts an update file into its sections and turns the printer's update status into a language key.
 * WalkUpdateFile goes from header to header by the stated data sizes and stops at the first that
 * does not fit, keeping what it found so far. TilesExactly later compares such a layout with a
 * file size, without reading the file again.
 */
#include "printer/update_file.h"

namespace storage {
namespace {

quint32 le32(const char *at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uchar>(at[i]);
  return v;
}

// Bytes up to the first of value 32 or less, within `size` bytes.
QString headerText(const char *at, int size) {
  QString text;
  // A text that fills its whole field needs no end byte, because the size stops the loop.
  for (int i = 0; i < size && static_cast<uchar>(at[i]) > 32; ++i) text += QChar(static_cast<uchar>(at[i]));
  return text;
}

}  // namespace

qint64 UpdateSectionSteps(quint32 dataSize) {
  // Widened before the addition, so sizes near 4 GiB do not wrap. 0 bytes take 1 step, 1024 take 2
  // and 1025 take 3.
  return 1 + (static_cast<qint64>(dataSize) + kUpdatePieceSize - 1) / kUpdatePieceSize;
}

UpdateFileLayout WalkUpdateFile(const QByteArray &file) {
  UpdateFileLayout layout;
  const qint64 size = file.size();
  qint64 at = 0;
  // The body runs at least once, so an empty file fails the header check at offset 0 and is not
  // accepted as having no sections.
  do {
    if (size - at < kUpdateHeaderSize) {
      layout.errorKey = kUpdateLayoutError;
      layout.errorOffset = at;
      return layout;
    }
    const char *h = file.constData() + at;
    UpdateSection s;
    s.offset = at;
    s.dataSize = le32(h + 4);
    s.type = static_cast<uchar>(h[8]);
    s.name = headerText(h + 12, 32);
    s.version = headerText(h + 44, 32);
    // The right side cannot be negative after the header check. In a 200-byte file the first
    // section may hold 124 bytes; 125 are refused.
    if (static_cast<qint64>(s.dataSize) > size - at - kUpdateHeaderSize) {
      layout.errorKey = kUpdateLayoutError;
      layout.errorOffset = at;
      return layout;
    }
    layout.packetCount += UpdateSectionSteps(s.dataSize);
    layout.sections << s;
    at += kUpdateHeaderSize + s.dataSize;
  } while (at < size);
  layout.ok = true;
  return layout;
}

bool TilesExactly(const UpdateFileLayout &layout, qint64 fileSize) {
  qint64 at = 0;
  for (const UpdateSection &s : layout.sections) {
    // With data sizes 100 and 50 the offsets must be 0 and 176, and the file size 302.
    if (s.offset != at) return false;
    at += kUpdateHeaderSize + static_cast<qint64>(s.dataSize);
  }
  return !layout.sections.isEmpty() && at == fileSize;
}

QString UpdateStatusKey(int status) {
  switch (status) {
    case 0:
      return {};
    case 1:
      return QStringLiteral("FormGDL_err_Type");
    case 2:
      return QStringLiteral("FormGDL_err_Head");
    case 3:
      return QStringLiteral("FormGDL_err_Crc");
    case 4:
      // Named with a trailing blank in the printer's documentation; a profile file drops blanks
      // around key names, so that name would never find its text.
      return QStringLiteral("FormGDL_err_Storage");
    case 5:
      return QStringLiteral("FormGDL_err_StorageCheck");
    case 6:
      return QStringLiteral("FormGDL_err_Name");
    default:
      return kUpdateStatusUnknown;
  }
}

}  // namespace storage
