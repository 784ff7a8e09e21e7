#pragma once
// Named printer variables: lines ESC FS "& V1 " getval / setval / do with double-quoted
// arguments, ended by CR LF. getval answers the value and a NUL byte, setval stores, do logs.
#include "printer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace labelsim {

// A variable line taken apart: its keyword and the texts between the quotes (bytes kept as
// Latin-1 characters, so that every byte survives).
struct VariableLine {
  QString keyword;
  QStringList arguments;
};

// Finds one variable line (prefix to CR LF) at the start of the input.
Printer::Match matchVariableLine(const QByteArray &in, int *length);
// The whole line, prefix and CR LF included; nothing when it is not keyword + quoted arguments.
std::optional<VariableLine> parseVariableLine(const QByteArray &line);

// Registers the variable lines on a printer; its profile's variables are the printer's store.
void installVariableCommands(Printer &printer);

// Profiles of the two variable-protocol families: "zqa" and "zqu" (Bluetooth present, DHCP off,
// command language "tsc"), with any of the variants "-nobt", "-dhcp", "-zpl" appended
// ("zqu-nobt-zpl").
bool variableProfile(const QString &name, Profile *out);
QStringList variableProfileNames();

}  // namespace labelsim
