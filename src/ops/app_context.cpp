/*
 * Builds the process-wide context and turns failures into the text the user reads. Construction
 * only wires the members together; Start then reads the company names, settles the language and
 * loads the texts, font and model lists. A failure passes through FailureWords for its wording,
 * FailureText for code and detail, and ShowFailure for the box. The boxes go through
 * services.messages, which must be set before one is shown.
 */
#include "ops/app_context.h"

#include "base/control_chars.h"
#include "base/services.h"

// Members are initialised in the header's declaration order, not this list's: FilesFolder must
// precede ini, and ini must precede modelLists and language, which take its address. The devices
// and clock pointers are dereferenced here, so neither may be null.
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

QString AppContext::FailureWords(const Failure &failure) const {
  QString text = LangText(failure.key);
  if (!failure.figures.isEmpty()) text = FillFigures(text, failure.figures);
  // The finished text becomes the first figure of the frame's text, ahead of the frame's own
  // figures.
  if (!failure.frame.key.isEmpty()) text = FillFigures(LangText(failure.frame.key), QStringList{text} + failure.frame.figures);
  return text;
}

QString AppContext::FailureText(const Failure &failure) const {
  if (failure.cause == Failure::Cause::Cancelled) return {};
  const QString words = FailureWords(failure);
  QString text;
  // With code 5, the shapes give "words:5", "5:words" and "words"; only the first drops a zero
  // code.
  switch (failure.shape) {
    case Failure::Shape::TextColonCode:
      // A failure without a link code (0) reads as its text alone.
      text = failure.code != 0 ? words + ":" + QString::number(failure.code) : words;
      break;
    case Failure::Shape::CodeColonText: text = QString::number(failure.code) + ":" + words; break;
    case Failure::Shape::TextOnly: text = words; break;
  }
  // The detail may carry what a printer or a file said: shown, never obeyed.
  if (!failure.detail.isEmpty()) text += "\n" + VisibleText(failure.detail);
  return text;
}

void AppContext::ShowFailure(const Failure &failure) const {
  // FailureText is empty for a cancel, so without this return an empty error box would appear.
  if (failure.cause == Failure::Cause::Cancelled) return;
  ShowError(FailureText(failure));
}
void AppContext::ShowError(const QString &text) const { services.messages->error(LangText("_MSG_Title_Error"), text); }
void AppContext::ShowInfo(const QString &text) const {
  services.messages->information(LangText("_MSG_Title_Message"), text);
}
bool AppContext::Confirm(const QString &text) const { return services.messages->confirm(LangText("_MSG_Title_Warn"), text); }
