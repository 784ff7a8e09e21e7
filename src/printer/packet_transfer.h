#pragma once
// The acknowledged packet transfer that stores fonts, pictures and templates in a printer:
// numbered 1036-byte packets, each guarded by a 16-bit sum and answered by a 12-byte
// acknowledgement. The user-font download uses the same formats with its own padding and sum.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace storage {

inline constexpr int kPacketSize = 1036;
inline constexpr int kPacketHeaderSize = 10;   // start bytes, index, n
inline constexpr int kPacketDataSize = 1024;   // file bytes a packet can carry
inline constexpr int kPacketChecksumAt = 1034;
inline constexpr int kAckSize = 12;
inline constexpr int kAckCompared = 8;         // start bytes and index, echoed by the printer
inline const QByteArray kPacketStart("\xDD\xCC\xBB\xAA", 4);

// Packets for a file of `fileSize` bytes: size / 1024 rounded down, plus one, so a file whose
// size is a multiple of 1024 ends with a packet of 0 file bytes. An empty file has none.
qint64 PacketCount(qint64 fileSize);

// Data packet `index` of `file`: start bytes, index (LE32), n (LE16) = the file bytes left from
// index × 1024 (at most 1024, 0 past the end), the n bytes, zeros, and the sum of the first
// 10 + n bytes at 1034 (low byte first). Always 1036 bytes.
QByteArray BuildDataPacket(const QByteArray &file, qint64 index);

// The user-font variant: bytes 10-1035 start as FF, and the sum covers the first 1034 bytes
// (header and the whole data area with its padding) whatever n is.
QByteArray BuildUserFontPacket(const QByteArray &file, qint64 index);

// Verdict on an acknowledgement, tested in this order: exactly 12 bytes; its first 8 bytes equal
// the packet's; then, only when the read reported 0, the status (bytes 8-9 both zero) and the
// sum of bytes 0-9 at 10-11. A read that reported another result but brought 12 matching bytes
// is accepted without looking at status and sum.
enum class AckVerdict { Accepted, WrongLength, ForeignPacket, Refused, BadChecksum };
AckVerdict CheckAck(const QByteArray &packet, const QByteArray &ack, int readResult);

// Language keys of the failures of a transfer: every verdict but BadChecksum is the transfer's
// own I/O error ("FormGDL_ErrIO" for the stored-file transfer, "FormDownloadFont_ErrIO" for user
// fonts); BadChecksum is "_Err_CheckSum" for both.
inline const QString kStoredFileErrIO = QStringLiteral("FormGDL_ErrIO");
inline const QString kUserFontErrIO = QStringLiteral("FormDownloadFont_ErrIO");
inline const QString kErrCheckSum = QStringLiteral("_Err_CheckSum");
QString AckErrorKey(AckVerdict verdict, const QString &ioErrorKey);

// The printer's answer to a start command: exactly the two bytes "OK".
bool IsStartReplyOk(const QByteArray &reply);

// The start command's answer is read as 2 bytes, at most 2 tries 100 ms apart, after 100 ms.
inline constexpr int kStartReplySize = 2;
inline constexpr int kStartReplyWaitMs = 100;
inline constexpr int kStartReplyPauseMs = 100;
inline constexpr int kStartReplyTries = 2;

// The file is larger than the printer's remaining capacity (0 until the printer told it).
inline bool ExceedsCapacity(qint64 fileSize, qint64 remainingCapacity) { return fileSize > remainingCapacity; }

}  // namespace storage
