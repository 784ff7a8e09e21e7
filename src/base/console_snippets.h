#pragma once
// The command console's named snippets, kept in the program's settings file (section
// "ConsoleSnippets", beside the settings of ProgramSettings, which keeps them when it writes).
#include "base/program_settings.h"

#include <QList>
#include <QString>

struct ConsoleSnippet {
  QString name;
  QString text;
  bool operator==(const ConsoleSnippet &) const = default;
};

// In the order they were kept; a pair that does not decode is skipped, never shown half.
QList<ConsoleSnippet> ConsoleSnippets(const ProgramSettings &settings);
// Writes the whole list, keeping the other settings; false, with the reason, when the file could
// not be written (the old file then stays).
bool SetConsoleSnippets(const ProgramSettings &settings, const QList<ConsoleSnippet> &snippets, QString *error);
// A name that is not blank, and a name and text that fit into one value of the file each.
bool ConsoleSnippetFits(const ConsoleSnippet &snippet);
