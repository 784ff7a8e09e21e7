/*
 * Checks how the interface language is chosen, when its texts are read and whether the shipped
 * language file is complete. The small tests write their own ini file into a temporary folder and
 * run a Language on it through an IniReader, in the order Resolve, LoadSharedTexts, text. The last
 * test gathers keys from the source text and from windows it builds, then looks each one up in the
 * shipped file under each listed language id. The windows have to be built because some of their
 * keys are put together from control names, so no search of the source would find them.
 */
#include "base/language.h"
#include "windows/forms/block_form.h"
#include "windows/forms/form_factory.h"
#include "windows/forms/variable_forms.h"
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "windows/diag/test_text_window.h"
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"
#include "windows/storage/template_manager_window.h"
#include "windows/storage/tspl_download_window.h"
#include "windows/storage/file_manager_window.h"
#include "support/fakes.h"
#include "windows/main/find_printers.h"
#include "windows/main/main_window.h"
#include "windows/main/printer_manage.h"
#include "windows/common/window_texts.h"
#include "support/source_tree.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(ResolveLanguage, FollowsSystemCommandLineAndList) {
  TempAppFolder app;
  IniReader reader(app.files());
  // An empty commandLine leaves the choice to the system id; otherwise the command line decides,
  // even when the system id is listed. In the last case 1033 wins over 2052 although the list
  // holds both.
  struct Case { const char *list; const char *fallback; int system; const char *commandLine; const char *expected; };
  const Case cases[] = {
      {"2052,1033,1028,1041", "1033", 3076, "", "1028"},   // Hong Kong counts as traditional Chinese
      {"2052,1033,1028,1041", "1033", 5124, "", "1028"},   // so does Macao
      {"2052,1033,1028", "1033", 2052, "1041", "1033"},    // "-JP" not listed: the default
      {"2052,10330", "2052", 1033, "", "1033"},            // plain containment: "10330" holds "1033"
      {"2052,1033", "", 1041, "", ""},                     // no default: every lookup empty
      {"2052,1033,1028,1041", "1033", 2052, "1033", "1033"},
  };
  for (const Case &c : cases) {
    // One reader serves all cases, so it has to notice that the file was rewritten: the third case
    // passes only if the list without 1041 is the one read.
    app.writeFile("files/UtilityForLabelLanguage.ini",
                  Utf16File(QString("[LanguageCollect]\r\nList=%1\r\nDefaultLanguageID=%2\r\n").arg(c.list, c.fallback)));
    Language lang(&reader);
    lang.Resolve(c.system, c.commandLine);
    EXPECT_EQ(lang.id(), QString(c.expected)) << c.list << " system " << c.system << " cmd " << c.commandLine;
  }
}

TEST(ResolveLanguage, MapsLocalesToWindowsIds) {
  EXPECT_EQ(WindowsLanguageId("zh_CN.UTF-8"), 2052);
  EXPECT_EQ(WindowsLanguageId("zh_TW"), 1028);
  // Hong Kong keeps its own id here. Folding it into 1028 is left to Resolve, as the first case of
  // the test above shows.
  EXPECT_EQ(WindowsLanguageId("zh_HK"), 3076);
  EXPECT_EQ(WindowsLanguageId("ja_JP.UTF-8"), 1041);
  EXPECT_EQ(WindowsLanguageId("en_US.UTF-8"), 1033);
  // The "C" locale names no language and still maps to English, not to an empty or zero id.
  EXPECT_EQ(WindowsLanguageId("C"), 1033);
}

TEST(Language, SharedTextsAreReadOnceWindowTextsAtEachLookup) {
  TempAppFolder app;
  IniReader reader(app.files());
  app.writeFile("files/UtilityForLabelLanguage.ini",
                Utf16File("[LanguageCollect]\r\nList=1033\r\n[1033]\r\n_Close=Close\r\nFormX_Caption=One\r\n"));
  Language lang(&reader);
  lang.Resolve(1033, {});
  // Has to follow Resolve, since the id picks the section to read, and come before the file is
  // rewritten, since the test tells a kept text from a fresh one by its old value.
  lang.LoadSharedTexts();
  app.writeFile("files/UtilityForLabelLanguage.ini",
                Utf16File("[LanguageCollect]\r\nList=1033\r\n[1033]\r\n_Close=Shut\r\nFormX_Caption=Two, longer\r\n"));
  EXPECT_EQ(lang.text("_Close"), QString("Close"));
  EXPECT_EQ(lang.text("FormX_Caption"), QString("Two, longer"));
  // A key that the section lacks gives an empty text, which is also how the last test recognises a
  // missing translation.
  EXPECT_EQ(lang.text("FormX_Missing"), QString());
}

TEST(ApplyFormFont, ReportsASizeThatIsNotANumberAndKeepsTheFont) {
  ScriptedMessages messages;
  QWidget w;
  const QFont before = w.font();
  ApplyFormFont(&w, FontSpec{"Sans", "", "0"}, messages);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(w.font(), before);
  ApplyFormFont(&w, FontSpec{"Sans", "14", "0"}, messages);
  // The count is still one, so a valid size adds no message of its own.
  EXPECT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(w.font().pointSize(), 14);
}

// Every key the program looks up must be in every language section of the shipped file.
TEST(LanguageFile, EveryLanguageHasEveryKeyTheProgramUses) {
  TempAppFolder app;
  TestContext t(app.path());
  // A set, because the same key often turns up both in the source and in a window's rules.
  QSet<QString> keys;
  // Keys written in the code.
  const QRegularExpression literal(R"re("((?:_[A-Za-z][A-Za-z0-9_]*)|(?:Form[A-Za-z0-9]+_[A-Za-z0-9_]+))")re");
  QDirIterator it(testsupport::SourceTree() + "/src", {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Matches only literals that are a key from quote to quote, and captures them without the
    // quotes. The search runs over plain text, so a quoted key inside a source comment counts too.
    for (auto m = literal.globalMatch(text); m.hasNext();) {
      const QString key = m.next().captured(1);
      if (key.endsWith('_')) continue;  // a prefix that the code completes
      if (key == "_Caption" || key == "_Version" || key == "FormMain_Label" || key == "FormDownloadFile_TSPL")
        continue;  // pieces, not keys
      keys.insert(key);
    }
  }
  for (const QString &k : Language::sharedKeys()) keys.insert(k);
  for (const char *k : {"_FontName", "_FontSize", "_FontCharset"}) keys.insert(k);
  // Keys that windows build from their control names.
  MainWindow main(*t.ctx, {"prog"}, 1033);
  for (const QString &k : WindowTextKeys(&main, MainWindow::textRules()))
    keys.insert(k);
  PrinterDialog manage(*t.ctx);
  for (const QString &k : WindowTextKeys(&manage, PrinterDialog::textRules())) keys.insert(k);
  FindPrintersDialog finder(*t.ctx);
  for (const QString &k : WindowTextKeys(&finder, FindPrintersDialog::textRules())) keys.insert(k);
  // The block parameter forms: captions by control name plus the keys of their list entries.
  for (const ParameterFormInfo &info : ParameterForms()) {
    // Each form lives for one round only; its keys are copied into the set before it is destroyed.
    // A form that is neither of the two types below adds no keys.
    const std::unique_ptr<QDialog> form = CreateParameterForm(info.form, *t.ctx, nullptr);
    if (auto *block = qobject_cast<BlockForm *>(form.get()))
      for (const QString &k : block->languageKeys()) keys.insert(k);
    else if (auto *variable = qobject_cast<VariableSettingsForm *>(form.get()))
      for (const QString &k : WindowTextKeys(variable, variable->textRules())) keys.insert(k);
  }
  PrinterInfoWindow info(*t.ctx);
  LabelTestTextWindow label(*t.ctx, "48");
  PlainTestTextWindow plain(*t.ctx);
  CommandConsoleWindow console(*t.ctx);
  TemplateManagerWindow templets(*t.ctx);
  TsplDownloadWindow download(*t.ctx, tspl::Memory::Flash);
  FileManagerWindow fileManager(*t.ctx);
  const std::pair<QWidget *, const WindowTextRules *> diagWindows[] = {
      {&fileManager, &FileManagerWindow::textRules()},
      {&info, &PrinterInfoWindow::textRules()},
      {&label, &LabelTestTextWindow::textRules()},
      {&plain, &PlainTestTextWindow::textRules()},
      {&console, &CommandConsoleWindow::textRules()},
      {&templets, &TemplateManagerWindow::textRules()},
      {&download, &TsplDownloadWindow::textRules()}};
  for (const auto &[window, rules] : diagWindows)
    for (const QString &k : WindowTextKeys(window, *rules)) keys.insert(k);
  UserFontWindow userFont(*t.ctx);
  UpdateFileWindow update(*t.ctx);
  for (const auto &[window, rules] : {std::pair<QWidget *, const WindowTextRules *>{&userFont, &UserFontWindow::textRules()},
                                      {&update, &UpdateFileWindow::textRules()}})
    for (const QString &k : WindowTextKeys(window, *rules)) keys.insert(k);

  // Reads the shipped data folder, not the temporary one that the windows above were given.
  IniReader reader(testsupport::DataFiles() + "/");
  const QStringList ids = reader.read(Language::kFile, "LanguageCollect", "List").split(',', Qt::SkipEmptyParts);
  // Also guards the loops below: with an empty list they would check nothing and the test would
  // pass.
  ASSERT_EQ(ids, QStringList({"2052", "1033", "1028", "1041"}));
  // Uses EXPECT, so one run names every gap in every language. A key that is there with an empty
  // value fails like an absent one.
  for (const QString &id : ids)
    for (const QString &key : keys)
      EXPECT_FALSE(reader.read(Language::kFile, id, key).isEmpty()) << "language " << id.toStdString() << " lacks "
                                                                    << key.toStdString();
}
