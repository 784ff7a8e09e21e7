#pragma once
// The TSPL language as our printers speak it: the maker's ZZZ commands, the commands and replies
// of the two memories (listing, space, RUN, KILL, DOWNLOAD), and the test label's lines. Stored
// names go between double quotes in a command line, so a name that would end the quotes or the
// line is refused.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tspl {
inline const QByteArray kParamRead("ZZZCR\n");      // answered with the 256-byte parameter block
inline const QByteArray kParamWrite("ZZZCW ");      // followed by the 256-byte block, no answer
inline const QByteArray kLearn("ZZZLEARN\r\n");     // label auto-learn
inline const QByteArray kDensityTest("ZZZDENSITYTST\r\n");  // print-module test page
inline const QByteArray kUpdateMode("ZZZDFUMODE\r\n");      // before the external update program
inline const QByteArray kGetVersion("ZZZGETVERSION\r\n");   // 3 or 4 bytes: major, minor, build, beta
inline const QByteArray kGetJourney("ZZZGETJOURNEY\r\n");   // 4 bytes, printed length, big-endian


// The memory choice; the values are the positions in the memory drop-down.
enum class Memory { Flash = 0, Dram = 1 };

// "ZZZFILES F\r\n" or "ZZZFILES N\r\n"; the reply is read up to CR, at most 1024 bytes.
QByteArray ListFilesCommand(Memory memory);
inline constexpr int kListReplyMax = 1024;
inline constexpr char kListReplyEnd = '\r';
// "ZZZFILESSIZE\r\n"; the reply is 16 bytes.
QByteArray SpaceCommand();
inline constexpr int kSpaceReplySize = 16;
inline constexpr int kQueryWaitMs = 300;  // after each query, before its reply is read

// The listing reply (the bytes that came, at most 1024 are looked at): none for 0 or 1 byte;
// otherwise the bytes up to the first of value 0x20 or less, one character per byte, cut at every
// "," with empty pieces kept.
QStringList ParseFileList(const QByteArray &reply);

// The space reply: four little-endian signed 32-bit numbers, FLASH's first and second, then
// DRAM's. Nothing unless exactly 16 bytes came ("_Err_ReadData").
struct Space {
  qint32 flashFirst = 0, flashSecond = 0, dramFirst = 0, dramSecond = 0;
};
std::optional<Space> ParseSpace(const QByteArray &reply);

// Why a name cannot go into a quoted command line: "_Err_LineShape" for a double quote, CR, LF
// or any other control character; empty when it can.
QString NameRefusal(const QString &name);

// Commands in the system ANSI code page. Those with a name give nothing for a refused name.
std::optional<QByteArray> RunCommand(const QString &name);                      // RUN "name"
std::optional<QByteArray> KillCommand(Memory memory, const QString &name);  // KILL F,"name" / KILL "name"
QByteArray KillAllCommand(Memory memory);                                   // KILL F,"*" / KILL "*"
QByteArray KillBothMemoriesCommand();  // one write: KILL "*" then KILL F,"*"

// "DOWNLOAD F," or "DOWNLOAD "; the file itself holds the rest of the command.
QByteArray DownloadPrefix(Memory memory);
// Writes of one file download: the prefix, then the file in consecutive pieces of at most 1024 bytes.
QList<QByteArray> DownloadWrites(Memory memory, const QByteArray &file);
inline constexpr int kPieceSize = 1024;


// Text inside a quoted TEXT field: a double quote becomes \["] (the language's escape), so the
// printer prints it instead of ending the field. Other characters stay.
QString EscapeText(const QString &line);
// The test label: CLS, SIZE w mm,h mm, one TEXT line per text line (10 dots in, 54 dots apart,
// font "9", magnification 1,1 or 50,50 for the vector font), PRINT 1; one write per command.
QList<QByteArray> TextLabel(const QString &widthMm, const QString &heightMm, const QStringList &lines, bool vectorFont);

}  // namespace tspl
