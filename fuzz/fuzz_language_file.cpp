// The language file: any file resolves a language and gives texts; the language is the one
// asked for when the file lists it, else the file's default, and every text is the file's value.
#include "base/data_files.h"
#include "base/language.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every input is written to a file.
  static QTemporaryDir dir(fuzz::scratchFolder());
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  static const int systemIds[] = {2052, 1033, 1028, 1041, 3076, 5124, 1031};
  const int systemId = systemIds[in.byte() % 7];
  const QString commandLineId = QString::fromUtf8(in.piece('\0'));
  const uint8_t mode = in.byte();
  QFile file(dir.filePath(Language::kFile));
  fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the language file can be written");
  file.write(fuzz::profileFileFrom(mode, in.rest()));
  file.close();

  const IniReader reader(dir.path() + '/');  // a reader of its own: no copy cached from the last input
  Language language(&reader);
  language.Resolve(systemId, commandLineId);
  language.LoadSharedTexts();
  language.LoadFont();
  const QString wanted = commandLineId.isEmpty() ? QString::number(systemId == 3076 || systemId == 5124 ? 1028 : systemId)
                                                 : commandLineId;
  const QString list = reader.read(Language::kFile, "LanguageCollect", "List");
  const QString expected = list.contains(wanted) ? wanted : reader.read(Language::kFile, "LanguageCollect", "DefaultLanguageID");
  fuzz::check(language.id() == expected, "the language is the wanted one when listed, else the default");
  for (const QString &key : Language::sharedKeys())
    fuzz::check(language.text(key) == reader.read(Language::kFile, language.id(), key), "a shared text is the file's");
  fuzz::check(language.font().size == reader.read(Language::kFile, language.id(), "_FontSize"), "the font is the file's");
  fuzz::check(language.text("FormMain_Label_Caption") == reader.read(Language::kFile, language.id(), "FormMain_Label_Caption"),
              "a window text is the file's");
  return 0;
}
