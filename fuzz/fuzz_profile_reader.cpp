// Profile files: any bytes parse; names are stored folded and trimmed, lookups ignore ASCII
// case and blanks around names, and values keep to the line and to 2047 characters.
#include "base/data_files.h"
#include "fuzz_support.h"

namespace {
QString asciiUpper(QString s) {
  for (QChar &c : s)
    if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - ('a' - 'A'));
  return s;
}

bool isFoldedAndTrimmed(const QString &name) {
  for (QChar c : name)
    if (c >= 'A' && c <= 'Z') return false;
  return name.isEmpty() || (name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  const uint8_t mode = in.byte();
  const IniFile ini = IniFile::parse(fuzz::profileFileFrom(mode, in.rest()));
  for (const QString &section : ini.sectionNames()) {
    fuzz::check(isFoldedAndTrimmed(section), "a section name is stored folded and trimmed");
    for (const QString &key : ini.keyNames(section)) {
      fuzz::check(isFoldedAndTrimmed(key), "a key name is stored folded and trimmed");
      const QString value = ini.value(section, key);
      fuzz::check(value.size() <= IniFile::kMaxValueLength, "a value is cut to 2047 characters");
      fuzz::check(!value.contains('\r') && !value.contains('\n'), "a value stays on its line");
      fuzz::check(ini.value(' ' + asciiUpper(section) + '\t', asciiUpper(key) + ' ') == value,
                  "lookups ignore ASCII case and blanks around names");
    }
  }
  return 0;
}
