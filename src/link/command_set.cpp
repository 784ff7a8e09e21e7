/*
 * The switch has no default, so a number cast to the enum without a name leaves it and reaches the
 * last return.
 */
#include "link/command_set.h"

QString CommandSetName(CommandSet set) {
  switch (set) {
    case CommandSet::Esc: return QStringLiteral("ESC");
    case CommandSet::Tspl: return QStringLiteral("TSPL");
    case CommandSet::Cpcl: return QStringLiteral("CPCL");
    case CommandSet::Zpl: return QStringLiteral("ZPL");
  }
  return QStringLiteral("other");
}
