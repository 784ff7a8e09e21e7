#pragma once
// The language of the run: chosen once at start, its shared texts read once, window texts
// read each time a window is shown.
#include <QHash>
#include <QString>
#include <QStringList>

class IniReader;

// Windows language id of a locale name ("zh_CN" -> 2052, "en_US" -> 1033, ...).
int WindowsLanguageId(const QString &localeName);

struct FontSpec {
  QString name;
  QString size;
  QString charset;
};

class Language {
 public:
  static constexpr const char *kFile = "UtilityForLabelLanguage.ini";

  Language() = default;
  explicit Language(const IniReader *reader) : reader_(reader) {}

  // systemId: the system's default language id; commandLineId: from the command line or empty.
  void Resolve(int systemId, const QString &commandLineId);
  void LoadSharedTexts();
  void LoadFont();

  const QString &id() const { return id_; }
  void setId(const QString &id) { id_ = id; }
  // The text of a key: shared keys ("_...") from the texts read at start, others from the file.
  QString text(const QString &key) const;
  const FontSpec &font() const { return font_; }
  static const QStringList &sharedKeys();

 private:
  const IniReader *reader_ = nullptr;
  QString id_;
  QHash<QString, QString> shared_;
  bool sharedLoaded_ = false;
  FontSpec font_;
};
