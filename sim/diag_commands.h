#pragma once
// What the diagnostics windows send: TSPL label lines (CLS, SIZE, TEXT, PRINT), ZPL labels and,
// for profiles with the command set "CPCL" or "ESC", plain text lines are logged; console
// answers reply to given byte sequences.
//
// Console answers live in the profile's variables under "console:<request hex>", the value
// being the reply in hex, so a profile file can carry them:
//   name = console
//   var.console:10 04 01 = 12
// A profile named "console" without answers of its own gets the default ones (ConsoleProfile).
#include "printer.h"

namespace labelsim {

inline constexpr const char *kConsoleAnswerPrefix = "console:";

// Registers the handlers of this file on a printer.
void installDiagCommands(Printer &printer);

// The "console" profile: ESC/POS-style status queries with fixed answers.
Profile ConsoleProfile();
// Adds or replaces one answer of a profile.
void setConsoleAnswer(Profile &profile, const QByteArray &request, const QByteArray &reply);

}  // namespace labelsim
