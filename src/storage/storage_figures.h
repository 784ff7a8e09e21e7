#pragma once
// The used and free storage of a variable-protocol printer as the storage windows show it, and
// how a capacity reply is read.
#include "printer/tspl.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace storage {

// An integer text with thousands separators, in `locale`'s number format: the text gets two
// decimals appended, is read as a number, formatted with group separators and two decimals, and
// the decimals are cut again. Text that cannot be read (not a number, a fraction, separators
// of its own) gives the empty text.
QString GroupThousands(const QString &integerText, const QLocale &locale = QLocale());

// Replaces the first "{0}" and the first "{1}" of `pattern` in one pass, so a value can never
// be taken for a placeholder.
QString FillPattern(const QString &pattern, const QString &value0, const QString &value1);

// The storage line: the "FormDLF_SpaceInfo" text with "{0}" the remaining and "{1}" the used
// figure, both grouped by thousands.
QString StorageLine(const QString &spaceInfoPattern, const QString &remainingReply, const QString &usedReply,
                    const QLocale &locale = QLocale());

// A number reply ("remain_capacity", "dpi") as a 32-bit signed integer (decimal, optional sign, blanks around
// it allowed); nothing when it is not one ("_Err_NotNumber", "%1" the reply).
std::optional<qint32> ParseIntegerReply(const QString &reply);
inline const QString kErrNotNumber = QStringLiteral("_Err_NotNumber");

// The "FormTempletManage_lblSpaceInfo" text for one memory: "{0}" its second number / 1024 and
// "{1}" its first / 1024, both truncated toward zero.
QString TsplSpaceLine(const QString &pattern, const tspl::Space &space, tspl::Memory memory);

// A storage's free and total size in bytes, as the printer told them.
struct Figures {
  qint64 freeBytes = 0;
  qint64 totalBytes = 0;
};

// Variable-protocol printers: free is the "remain_capacity" reply, total that plus the
// "use_capacity" reply. Nothing unless both are non-negative integers.
std::optional<Figures> FiguresFromReplies(const QString &remainingReply, const QString &usedReply);
// TSPL printers: the memory's second number is its free space, the first its size. Nothing for a
// negative figure or one that has more free than there is.
std::optional<Figures> TsplFigures(const tspl::Space &space, tspl::Memory memory);

// A size for people: whole KB below 1 MB ("512 KB"), MB with one decimal from 1 MB on ("3.2 MB"),
// in `locale`'s number format. Both are cut, never rounded up, so free space is never shown
// larger than it is. Negative sizes give the empty text.
QString FormatSize(qint64 bytes, const QLocale &locale);

// The figures line: `pattern` ("{0} free of {1}") filled with the formatted free and total sizes,
// or `notRead` when there are no figures.
QString FiguresText(const QString &pattern, const QString &notRead, const std::optional<Figures> &figures,
                    const QLocale &locale);
// The used share in whole percent (0 to 100); nothing without figures or for a total of 0.
std::optional<int> UsedPercent(const std::optional<Figures> &figures);

// The number format of the language of the run (its Windows language id: "2052", "1033", "1028",
// "1041"); the system's for any other.
QLocale LanguageLocale(const QString &languageId);

// The key of the figures line's pattern, and of its text when the figures were not read.
inline const QString kFreeOfTotalKey = QStringLiteral("Storage_FreeOfTotal");
inline const QString kFiguresNotReadKey = QStringLiteral("Storage_FiguresNotRead");

}  // namespace storage
