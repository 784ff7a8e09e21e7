#pragma once
// The CPCL language as the program writes it: plain text lines.
#include "base/ansi_codepage.h"

#include <QByteArray>
#include <QString>

namespace cpcl {
// Typed text as a CPCL printer prints it: in the ANSI code page, ended by CR LF.
inline QByteArray PlainText(const QString &crlfLines) { return ansi::encode(crlfLines + "\r\n"); }
}  // namespace cpcl
