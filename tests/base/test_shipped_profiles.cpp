// Every key of every profile file shipped in data/files reads as recorded in
// tests/base/data/shipped_profiles.tsv, so a change to the profile reader cannot quietly change
// what the program reads from its own files. After a deliberate change to a shipped file, run
// this test once with LABELTOOL_WRITE_PROFILE_SNAPSHOT=1 to record the new values, and review
// the difference.
#include "base/data_files.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {
const QString kSnapshot = testsupport::SourceTree() + "/tests/base/data/shipped_profiles.tsv";
const QStringList kProfileFiles = {"PrinterTypeList_Label.ini", "PrinterMap.ini", "UtilityForLabelLanguage.ini"};

// One field of a snapshot line: backslash, tab and the other control characters escaped.
QString escaped(const QString &s) {
  QString out;
  for (QChar c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c.unicode() < 0x20 || c.unicode() == 0x7F) out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else out += c;
  }
  return out;
}

// "file<TAB>section<TAB>key" -> value, every key the reader finds in the shipped files.
QMap<QString, QString> readShippedFiles() {
  QMap<QString, QString> values;
  for (const QString &name : kProfileFiles) {
    QFile f(testsupport::DataFiles() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const IniFile ini = IniFile::parse(f.readAll());
    for (const QString &section : ini.sectionNames())
      for (const QString &key : ini.keyNames(section))
        values.insert(name + '\t' + escaped(section) + '\t' + escaped(key), escaped(ini.value(section, key)));
  }
  return values;
}
}  // namespace

TEST(ShippedProfiles, EveryKeyReadsAsRecorded) {
  const QMap<QString, QString> now = readShippedFiles();
  if (qEnvironmentVariableIsSet("LABELTOOL_WRITE_PROFILE_SNAPSHOT")) {
    QFile out(kSnapshot);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "# file\tsection\tkey\tvalue (names case folded; \\\\ \\t \\r \\n \\uXXXX escaped)\n";
    for (auto it = now.cbegin(); it != now.cend(); ++it) text += (it.key() + '\t' + it.value()).toUtf8() + '\n';
    ASSERT_EQ(out.write(text), text.size());
    GTEST_SKIP() << "recorded " << now.size() << " keys in " << kSnapshot.toStdString();
  }
  QFile f(kSnapshot);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kSnapshot.toStdString();
  QMap<QString, QString> recorded;
  for (const QByteArray &line : f.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QString text = QString::fromUtf8(line);
    const qsizetype lastTab = text.lastIndexOf('\t');
    recorded.insert(text.left(lastTab), text.mid(lastTab + 1));
  }
  // Recorded from the reader before its rules changed: 41 model-list keys, 18 map keys, the texts.
  EXPECT_GE(recorded.size(), 990);
  for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
    const auto found = now.constFind(it.key());
    if (found == now.cend()) ADD_FAILURE() << "no longer read: " << it.key().toStdString();
    else EXPECT_EQ(found.value(), it.value()) << it.key().toStdString();
  }
  // Keys added to the files since are new texts, not a change of how the files read.
}
