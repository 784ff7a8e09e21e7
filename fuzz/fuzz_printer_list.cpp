// The printer list: any file loads; adding and changing a printer keep every other byte, and a
// save followed by a load gives back the very same entries, also written afresh.
#include "base/data_files.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "the list can be written");
  f.write(bytes);
}

QList<PrinterEntry> loaded(const PrinterListFile &list) {
  const PrinterListFile::Loaded l = list.loadEntries(QString());
  fuzz::check(l.errorKey.isEmpty(), "a readable list loads without error");
  return l.entries;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QTemporaryDir dir(fuzz::scratchFolder());
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  const QByteArray raw = in.rest();
  const PrinterListFile list(dir.filePath("PrinterList.txt"));
  writeFile(list.path(), raw);
  const QList<PrinterEntry> entries = loaded(list);
  for (const PrinterEntry &e : entries)
    fuzz::check(!e.name.contains('|') && !e.portKind.contains('|') && !e.portString.contains('|'),
                "no field holds the separator");

  // Adding keeps every byte there was.
  fuzz::check(list.append("Z|USB|USB"), "a printer can be added");
  fuzz::check(bytesOf(list.path()).startsWith(raw), "adding a printer keeps the bytes before it");
  fuzz::check(loaded(list) == entries + QList<PrinterEntry>{{"Z", "USB", "USB"}}, "the added printer comes last");

  // Changing the first keeps the others.
  if (!entries.isEmpty()) {
    fuzz::check(list.replaceLine(0, "Y|NET|NET,127.0.0.1"), "a printer can be changed");
    QList<PrinterEntry> changed = entries;
    changed[0] = {"Y", "NET", "NET,127.0.0.1"};
    fuzz::check(loaded(list) == changed + QList<PrinterEntry>{{"Z", "USB", "USB"}}, "only the changed printer differs");
  }

  // Saving the entries back, over the list and into a new file, changes none of them.
  fuzz::check(list.save(entries), "the list can be saved");
  fuzz::check(loaded(list) == entries, "save then load gives the same entries");
  const PrinterListFile fresh(dir.filePath("Fresh.txt"));
  QFile::remove(fresh.path());
  fuzz::check(fresh.save(entries), "a new list can be saved");
  fuzz::check(loaded(fresh) == entries, "entries written afresh load the same");

  // An empty list gets the default line, nothing else.
  if (entries.isEmpty()) {
    writeFile(list.path(), raw);
    const PrinterListFile::Loaded withDefault = list.loadEntries("KV-M730");
    fuzz::check(withDefault.entries == QList<PrinterEntry>{{"KV-M730", "USB", "USB"}}, "an empty list gets the default");
  }
  return 0;
}
