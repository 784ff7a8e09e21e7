#pragma once
// The desired-settings file of `labelctl apply`: which settings a fleet's printers must have.
// INI-like text, one setting a line, as `params get` shows it:
//
//   # comment (also ;)
//   [all]                    every printer
//   [form ZQA]               printers served by that parameter form
//   [model KV-M730]          printers of that model
//   [port NET,10.0.0.7]      the printer on that port string
//   [serial KVM7352304]      the printer with that serial number
//   [printer 3]              the printer of that index in the printer list (or of that name:
//                            the list names printers by their model)
//   Density=8
//
// A printer takes every section that names it; where two give the same field the more
// specific one wins, in the order above (a printer section last), and FIELD=VALUE on the
// command line wins over the file.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

struct DesiredSetting {
  QString field;   // as written ("Density")
  QString value;   // trimmed
  QString origin;  // "fleet.ini:12", or "command line"
};

struct DesiredSection {
  // Weakest first: the order in which a printer's sections are laid over each other.
  enum class Kind { All, Form, Model, Port, Serial, Printer };
  Kind kind = Kind::All;
  QString name;  // empty for All
  int line = 0;
  QList<DesiredSetting> settings;
};

// What a printer is known by when its sections are chosen.
struct SettingsTarget {
  int listIndex = -1;  // -1 for a printer not in the printer list
  QString model;
  QString form;      // "M73", "ZQA", "TZR9_Vuvedaz"
  QString port;
  std::optional<QString> serial;  // asked only when a section names serial numbers
};

class DesiredSettings {
 public:
  // The file's text; an error naming `fileName` and the line, or the settings.
  static std::variant<DesiredSettings, QString> parse(const QByteArray &text, const QString &fileName);

  // FIELD=VALUE of the command line, over everything of the file.
  void addCommandLine(const QString &field, const QString &value);
  bool needsSerial() const;
  bool isEmpty() const { return sections_.isEmpty() && commandLine_.isEmpty(); }
  // The settings of one printer, each field once (by name, regardless of case), in the order
  // they first appear; the strongest section's value.
  QList<DesiredSetting> settingsFor(const SettingsTarget &printer) const;

 private:
  QList<DesiredSection> sections_;
  QList<DesiredSetting> commandLine_;
};
