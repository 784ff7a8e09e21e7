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

}  // namespace storage
