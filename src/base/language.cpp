/*
 * Turns a locale name into a Windows language id and serves texts from the section of the language
 * file named by the chosen id. Resolve or setId must come before LoadSharedTexts and LoadFont,
 * which read with the id current at that moment. Once the shared texts are loaded they are
 * answered from memory, so a later change of id reaches them only through another load.
 */
#include "base/language.h"

#include "base/data_files.h"

int WindowsLanguageId(const QString &localeName) {
  // Drops the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
  const QString name = localeName.section('.', 0, 0).section('@', 0, 0);
  const QString lang = name.section('_', 0, 0).toLower();
  const QString country = name.section('_', 1, 1).toUpper();
  if (lang == "zh") {
    if (country == "TW") return 1028;
    if (country == "HK") return 3076;
    if (country == "MO") return 5124;
    if (country == "SG") return 4100;
    return 2052;
  }
  struct Row { const char *lang; const char *country; int id; };
  static const Row rows[] = {
      {"en", "GB", 2057}, {"en", "AU", 3081}, {"en", "CA", 4105}, {"en", "", 1033}, {"ja", "", 1041},
      {"ko", "", 1042},   {"de", "", 1031},   {"fr", "", 1036},   {"es", "", 3082}, {"it", "", 1040},
      {"pt", "BR", 1046}, {"pt", "", 2070},   {"ru", "", 1049},   {"pl", "", 1045}, {"cs", "", 1029},
      {"nl", "", 1043},   {"tr", "", 1055},   {"th", "", 1054},   {"vi", "", 1066}, {"ar", "", 1025},
      {"he", "", 1037},   {"el", "", 1032},   {"hu", "", 1038},   {"sv", "", 1053}, {"fi", "", 1035},
      {"da", "", 1030},   {"nb", "", 1044},   {"uk", "", 1058},   {"id", "", 1057}, {"ms", "", 1086}};
  // An empty country matches any, so rows with a country must stand before the plain row of their
  // language: "pt_BR" stops at 1046, "pt_PT" goes on to 2070.
  for (const Row &r : rows)
    if (lang == r.lang && (*r.country == 0 || country == r.country)) return r.id;
  return 1033;
}

void Language::Resolve(int systemId, const QString &commandLineId) {
  // The Hong Kong and Macau ids share the texts of 1028; an id from the command line is not
  // mapped.
  if (systemId == 5124 || systemId == 3076) systemId = 1028;
  id_ = commandLineId.isEmpty() ? QString::number(systemId) : commandLineId;
  const QString list = reader_ ? reader_->read(kFile, "LanguageCollect", "List") : QString();
  if (!list.contains(id_)) id_ = reader_ ? reader_->read(kFile, "LanguageCollect", "DefaultLanguageID") : QString();
}

const QStringList &Language::sharedKeys() {
  static const QStringList k = {
      "_MSG_Title_Message", "_MSG_Title_Error", "_MSG_Title_Warn", "_Set", "_Print", "_Close", "_ParaSet",
      "_ParaSet_OK", "_ConnectOK", "_DownloadSuccess", "_Support", "_UnSupport", "_Enable", "_Disable", "_On",
      "_Off", "_PaperType_Auto", "_PaperType_Receipt", "_PaperType_Label", "_PaperType_BlackMark", "_PrintType1",
      "_PrintType2", "_BTSet", "_BTName", "_BTPWD", "_Err_CreatePrinter", "_Err_OpenPort", "_Err_WriteData",
      "_Err_ReadData", "_Err_FileNotExist", "_Err_ImportNull", "_Err_CheckSum", "_Err_ParaSet",
      "_Err_ProtocolFunction", "_E_IC", "_E_ITW"};
  return k;
}

void Language::LoadSharedTexts() {
  shared_.clear();
  for (const QString &key : sharedKeys()) shared_.insert(key, reader_ ? reader_->read(kFile, id_, key) : QString());
  sharedLoaded_ = true;
}

void Language::LoadFont() {
  if (!reader_) return;
  font_ = {reader_->read(kFile, id_, "_FontName"), reader_->read(kFile, id_, "_FontSize"),
           reader_->read(kFile, id_, "_FontCharset")};
}

QString Language::text(const QString &key) const {
  if (sharedLoaded_) {
    auto it = shared_.constFind(key);
    // A shared key found empty is returned empty, without another read of the file.
    if (it != shared_.constEnd()) return *it;
  }
  return reader_ ? reader_->read(kFile, id_, key) : QString();
}

