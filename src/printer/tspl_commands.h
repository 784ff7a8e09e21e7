#pragma once
// Command texts of the TSPL printers (the maker's ZZZ commands included), as they go on the wire.
#include <QByteArray>

namespace tspl {
inline const QByteArray kParamRead("ZZZCR\n");      // answered with the 256-byte parameter block
inline const QByteArray kParamWrite("ZZZCW ");      // followed by the 256-byte block, no answer
inline const QByteArray kLearn("ZZZLEARN\r\n");     // label auto-learn
inline const QByteArray kDensityTest("ZZZDENSITYTST\r\n");  // print-module test page
inline const QByteArray kUpdateMode("ZZZDFUMODE\r\n");      // before the external update program
inline const QByteArray kGetVersion("ZZZGETVERSION\r\n");   // 3 or 4 bytes: major, minor, build, beta
inline const QByteArray kGetJourney("ZZZGETJOURNEY\r\n");   // 4 bytes, printed length, big-endian
}  // namespace tspl
