#pragma once
// The ESC language of our printers: byte commands as they go on the wire, and plain text.
#include "base/ansi_codepage.h"

#include <QByteArray>
#include <QString>

namespace esc {
inline const QByteArray kProbe("\x1B\x1B\x08", 3);  // ESC ESC BS: answered with the command-set byte
inline const QByteArray kParamRead("\x12" "b", 2);  // DC2 b: answered with the 256-byte parameter block
inline const QByteArray kParamWrite("\x12" "c", 2);  // DC2 c: followed by the block, no answer
// GS ( A 2 0 0 with function 1 (the BVM printers' configuration page) or 2.
inline const QByteArray kConfigPageBvm("\x1D\x28\x41\x02\x00\x00\x01", 7);
inline const QByteArray kConfigPage("\x1D\x28\x41\x02\x00\x00\x02", 7);
inline const QByteArray kModelTest("\x12\x56", 2);        // DC2 V
inline const QByteArray kModelTestOther("\x1B\x1B\x04", 3);  // ESC ESC EOT
inline const QByteArray kFactoryResetBvm("\x1B\x1B\x20", 3);  // ESC ESC SP
inline const QByteArray kFactoryReset("\x1B\x21\x52", 3);     // ESC ! R
// Typed text as an ESC printer prints it: in the ANSI code page, ended by a line feed.
inline QByteArray PlainText(const QString &crlfLines) { return ansi::encode(crlfLines + "\n"); }
}  // namespace esc
