#include "ops/app_context.h"

#include "base/services.h"

AppContext::AppContext(const AppFolders &folders, const Services &s)
    : Folders(folders),
      AppFolder(folders.AppFolder),
      FilesFolder(folders.FilesFolder),
      IconsFolder(folders.IconsFolder),
      WriteFolder(folders.WriteFolder),
      ScratchFolder(folders.ScratchFolder),
      services(s),
      ini(FilesFolder),
      modelLists(&ini),
      language(&ini),
      worker(*s.devices, *s.clock) {}

void AppContext::Start(const QStringList &arguments, int systemLanguageId) {
  // A folder that cannot be made shows when the printer list cannot be written.
  PrepareWriteFolder(Folders);
  CompanyPrinterNames = LoadTextLines(FilesFolder + "CompanyPrinterList_Label.txt");
  language.Resolve(systemLanguageId, LanguageFromCommandLine(arguments));
  language.LoadSharedTexts();
  language.LoadFont();
  current.ProtocolKind = CommandSet::Tspl;
  modelLists.load();
}

QString AppContext::SdkModelFor(const QString &printerName) const {
  const QString model = ReadIniString("PrinterMap.ini", "Map", printerName);
  return model.isEmpty() ? QStringLiteral("NB10") : model;
}

void AppContext::ShowCodeError(const QString &key, int code) const {
  services.messages->error(LangText("_MSG_Title_Error"), LangText(key) + ":" + QString::number(code));
}

QString AppContext::FailureText(const Failure &failure) const {
  if (failure.cause == Failure::Cause::Cancelled) return {};
  QString text;
  switch (failure.shape) {
    case Failure::Shape::TextColonCode:
      // A failure without a link code (0) reads as its text alone.
      text = failure.code != 0 ? LangText(failure.key) + ":" + QString::number(failure.code) : LangText(failure.key);
      break;
    case Failure::Shape::CodeColonText: text = QString::number(failure.code) + ":" + LangText(failure.key); break;
    case Failure::Shape::TextOnly: text = LangText(failure.key); break;
  }
  if (!failure.detail.isEmpty()) text += "\n" + failure.detail;
  return text;
}

void AppContext::ShowFailure(const Failure &failure) const {
  if (failure.cause == Failure::Cause::Cancelled) return;
  ShowError(FailureText(failure));
}
void AppContext::ShowError(const QString &text) const { services.messages->error(LangText("_MSG_Title_Error"), text); }
void AppContext::ShowInfo(const QString &text) const {
  services.messages->information(LangText("_MSG_Title_Message"), text);
}
bool AppContext::Confirm(const QString &text) const { return services.messages->confirm(LangText("_MSG_Title_Warn"), text); }
