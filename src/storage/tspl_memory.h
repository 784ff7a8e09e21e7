#pragma once
// What a TSPL printer stores in its two memories: the listing and space queries and their
// replies, and the RUN, KILL and DOWNLOAD commands of the template manager and the download
// window. Stored names go between double quotes in a command line, so a name that would end
// the quotes or the line is refused.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace storage {

// The memory choice; the values are the positions in the memory drop-down.
enum class TsplMemory { Flash = 0, Dram = 1 };

// "ZZZFILES F\r\n" or "ZZZFILES N\r\n"; the reply is read up to CR, at most 1024 bytes.
QByteArray TsplListCommand(TsplMemory memory);
inline constexpr int kTsplListReplyMax = 1024;
inline constexpr char kTsplListReplyEnd = '\r';
// "ZZZFILESSIZE\r\n"; the reply is 16 bytes.
QByteArray TsplSizeCommand();
inline constexpr int kTsplSizeReplySize = 16;
inline constexpr int kTsplQueryWaitMs = 300;  // after each query, before its reply is read

// The listing reply (the bytes that came, at most 1024 are looked at): none for 0 or 1 byte;
// otherwise the bytes up to the first of value 0x20 or less, one character per byte, cut at every
// "," with empty pieces kept.
QStringList ParseTsplFileList(const QByteArray &reply);

// The space reply: four little-endian signed 32-bit numbers, FLASH's first and second, then
// DRAM's. Nothing unless exactly 16 bytes came ("_Err_ReadData").
struct TsplSpace {
  qint32 flashFirst = 0, flashSecond = 0, dramFirst = 0, dramSecond = 0;
};
std::optional<TsplSpace> ParseTsplSpace(const QByteArray &reply);

// The "FormTempletManage_lblSpaceInfo" text for one memory: "{0}" its second number / 1024 and
// "{1}" its first / 1024, both truncated toward zero.
QString TsplSpaceLine(const QString &pattern, const TsplSpace &space, TsplMemory memory);

// Why a name cannot go into a quoted command line: "_Err_LineShape" for a double quote, CR, LF
// or any other control character; empty when it can.
QString TsplNameRefusal(const QString &name);

// Commands in the system ANSI code page. Those with a name give nothing for a refused name.
std::optional<QByteArray> BuildTsplRun(const QString &name);                      // RUN "name"
std::optional<QByteArray> BuildTsplKill(TsplMemory memory, const QString &name);  // KILL F,"name" / KILL "name"
QByteArray BuildTsplKillAll(TsplMemory memory);                                   // KILL F,"*" / KILL "*"
QByteArray BuildTsplKillBothMemories();  // one write: KILL "*" then KILL F,"*"

// "DOWNLOAD F," or "DOWNLOAD "; the file itself holds the rest of the command.
QByteArray TsplDownloadPrefix(TsplMemory memory);
// The name a file is stored under: the quoted name its bytes begin with ("NAME",SIZE,DATA or
// "NAME" and program lines), one character per byte; nothing when the file does not begin with a
// quoted name of one line (its bytes would reach the printer as commands of their own).
std::optional<QString> TsplDownloadName(const QByteArray &file);
// Whether a listing reply names `name` (letter case aside): the names as the printer sent them,
// the bytes up to the end byte cut at every ",", so a name with a space counts too.
bool TsplListingHolds(const QByteArray &reply, const QString &name);

// Writes of one file download: the prefix, then the file in consecutive pieces of at most 1024 bytes.
QList<QByteArray> TsplDownloadWrites(TsplMemory memory, const QByteArray &file);
inline constexpr int kTsplPieceSize = 1024;

}  // namespace storage
