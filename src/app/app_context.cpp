/*
 * Builds the object the windows share and runs its start-up loading, then serves lookups and
 * message boxes through it. The constructor only wires the parts together; Start fills the company
 * names, language and model lists, so it has to run before they are used.
 */
#include "app/app_context.h"

#include "app/services.h"

// Members are built in the order the header declares them, so FilesFolder must stay ahead of ini,
// and ini ahead of modelLists and language. The devices and clock pointers are dereferenced here
// and must not be null.
AppContext::AppContext(const QString &appFolder, const Services &s, const QString &filesFolder)
    : AppFolder(appFolder),
      FilesFolder(filesFolder.isEmpty() ? appFolder + "files/" : filesFolder),
      IconsFolder(appFolder + "icons/"),
      services(s),
      ini(FilesFolder),
      modelLists(&ini),
      language(&ini),
      session(*s.devices, *s.clock, current) {
  session.setReporter(s.messages, &language);
}

void AppContext::Start(const QStringList &arguments, int systemLanguageId) {
  CompanyPrinterNames = LoadTextLines(FilesFolder + "CompanyPrinterList_Label.txt");
  language.Resolve(systemLanguageId, LanguageFromCommandLine(arguments));
  language.LoadSharedTexts();
  language.LoadFont();
  current.ProtocolKind = 1;
  modelLists.load();
}

QString AppContext::SdkModelFor(const QString &printerName) const {
  const QString model = ReadIniString("PrinterMap.ini", "Map", printerName);
  return model.isEmpty() ? QStringLiteral("NB10") : model;
}

void AppContext::ShowCodeError(const QString &key, int code) const {
  ::ShowCodeError(*services.messages, language, key, code);
}
void AppContext::ShowError(const QString &text) const { services.messages->error(LangText("_MSG_Title_Error"), text); }
void AppContext::ShowInfo(const QString &text) const {
  services.messages->information(LangText("_MSG_Title_Message"), text);
}
bool AppContext::Confirm(const QString &text) const { return services.messages->confirm(LangText("_MSG_Title_Warn"), text); }
