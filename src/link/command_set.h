#pragma once
// The command set a printer speaks. Detection stores the printer's own answer byte for printers
// that are probed, so a value outside the named ones is possible and kept as it came.
#include <QString>

enum class CommandSet : int {
  Esc = 0,   // ESC-style binary commands
  Tspl = 1,  // TSPL text commands (the start value of every printer)
  Cpcl = 3,
  Zpl = 4,   // a variable-protocol printer whose command language is not TSPL
};

inline int CommandSetNumber(CommandSet set) { return static_cast<int>(set); }
inline CommandSet CommandSetFromNumber(int number) { return static_cast<CommandSet>(number); }
// "ESC", "TSPL", "CPCL", "ZPL", or "other" for a detected value without a name.
QString CommandSetName(CommandSet set);
