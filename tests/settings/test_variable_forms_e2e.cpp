/*
 * Runs the settings window against a simulated printer that keeps its variables and a log on its
 * own thread. Two tests first check the simulator itself: how it takes command lines apart and how
 * it answers, stores and logs them. The others start the printer, build the form on the resulting
 * context and run it modally, with a callback that checks and changes controls before Set is
 * pressed. As the printer may still be working when the window closes, they wait for the restart
 * in its log before they look at its variables.
 */
#include "windows/forms/variable_forms.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "support/modal.h"
#include "variable_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
const QByteArray kPrefix("\x1B\x1C& V1 ", 7);
QByteArray line(const QByteArray &body) { return kPrefix + body + "\r\n"; }
}  // namespace

TEST(LabelsimVariableLines, ParsesKeywordAndQuotedArguments) {
  using labelsim::parseVariableLine;
  // One blank stands before each quoted argument, and the count of arguments is free. An empty
  // pair of quotes is an argument of its own and is not dropped.
  const auto item = parseVariableLine(line("do \"download\" \"fonts\" \"V01arial.ttf\""));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->keyword, QString("do"));
  EXPECT_EQ(item->arguments, QStringList({"download", "fonts", "V01arial.ttf"}));
  const auto empty = parseVariableLine(line("setval \"bt_name\" \"\""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->arguments, QStringList({"bt_name", ""}));
  // Bytes above 127 are taken one for one as Latin-1, so the single byte E9 comes back as one
  // character.
  EXPECT_EQ(parseVariableLine(line("setval \"a\" \"b\xE9\""))->arguments.value(1), QString::fromLatin1("b\xE9"));
  // Refused in turn: an argument without quotes, a missing closing quote, two blanks, text behind
  // the closing quote, a line with nothing but prefix and line end, and a line without the prefix.
  for (const QByteArray &bad : {line("getval ppl"), line("getval \"ppl"), line("getval  \"ppl\""),
                                line("getval \"ppl\"x"), line(""), QByteArray("getval \"ppl\"\r\n")})
    EXPECT_FALSE(parseVariableLine(bad)) << bad.toStdString();
}

TEST(LabelsimVariableLines, GetvalAnswersSetvalStoresDoLogs) {
  labelsim::Profile profile;
  ASSERT_TRUE(labelsim::variableProfile("zqa-zpl-nobt", &profile));
  labelsim::Printer printer(profile);
  QByteArray input = line("getval \"ppl\"") + line("getval \"bt_mac\"") + line("setval \"density\" \"22\"") +
                     line("getval \"density\"") + line("getval \"nothing\"") + line("do \"reset_printer\"") +
                     kPrefix + "getval \"ver";  // incomplete: waits for the rest
  const labelsim::Output out = printer.feed(input);
  // Each answer ends with a zero byte: "zpl", an empty bt_mac, the 22 stored just before, and an
  // unknown name that is answered as empty, nine bytes in all. The literal is split because "\022"
  // would be read as one octal character.
  EXPECT_EQ(out.reply, QByteArray("zpl\0\0" "22\0\0", 9));
  // feed() takes the complete lines out of the buffer and leaves the unfinished one, so the caller
  // adds the missing bytes to the same buffer and feeds it again.
  EXPECT_EQ(input, kPrefix + "getval \"ver") << out.log.join("\n").toStdString();
  EXPECT_TRUE(out.log.contains("do \"reset_printer\": restart")) << out.log.join('\n').toStdString();
  input += "sion\"\r\n";
  EXPECT_EQ(printer.feed(input).reply, QByteArray("1.05.2\0", 7));

  EXPECT_FALSE(labelsim::variableProfile("zqx", &profile));
  EXPECT_FALSE(labelsim::variableProfile("zqu-wifi", &profile));
  for (const QString &name : labelsim::variableProfileNames()) EXPECT_TRUE(labelsim::variableProfile(name, &profile));
}

namespace {
// A window run modally against the virtual printer: the printer is read when it opens, `edit`
// then changes controls and presses Set.
struct LiveRun {
  // The context is declared after the server and folder it uses and is therefore destroyed before
  // them.
  TempAppFolder app;
  LivePrinter server;
  std::unique_ptr<TestContext> t;

  explicit LiveRun(const QString &profileName, const std::function<void(labelsim::Profile &)> &change = {})
      : server(profile(profileName, change)) {}
  // Lets a test change the profile before the server is built from it. It is static because it
  // runs while the members are still being initialised.
  static labelsim::Profile profile(const QString &name, const std::function<void(labelsim::Profile &)> &change) {
    labelsim::Profile p = LivePrinter::ProfileOf(name);
    if (change) change(p);
    return p;
  }
  // Must succeed before a form is built, since the context does not exist until then. False means
  // that the server did not start or the printer object could not be made.
  bool start(const QString &model) {
    app.setModelList("ZQUParaSetProList", "");
    if (!server.tryStart()) return false;
    t = std::make_unique<TestContext>(app.path(), true);
    t->ctx->Start({"labeltool"}, 1033);
    t->ctx->current = {model, "SIM", server.net(), CommandSet::Zpl};
    return MakePrinterObject(*t->ctx) == 0;
  }
  int exec(VariableSettingsForm &form, const std::function<void()> &edit) {
    // The answer has to be set up before exec(), which does not return until the window is closed;
    // the checks and the press of Set run from inside that call.
    ModalAnswer answer(
        [&](QDialog *) {
          edit();
          form.findChild<QPushButton *>("btnSet")->click();
        },
        20000);
    return form.exec();
  }
  // The server works on its own thread: the log shows when it has taken every line.
  QStringList logUntilRestart() {
    QStringList log;
    // At most 300 rounds of 10 ms, so about three seconds. After that the log is returned as it
    // is, and the caller has to check that its last line is the restart.
    for (int i = 0; i < 300; ++i) {
      log = server.log();
      if (!log.isEmpty() && log.last().startsWith("do \"reset_printer\"")) break;
      QTest::qWait(10);
    }
    return log;
  }
  QString variable(const QString &name) { return server.variables().value(name); }
};
}  // namespace

TEST(VariableFormsEndToEnd, ZqaReadsWritesAndRestarts) {
  LiveRun run("zqa");
  ASSERT_TRUE(run.start("KV-A410"));
  VariableSettingsForm form(*run.t->ctx, VariableFamily::ZQA);
  const int result = run.exec(form, [&] {
    EXPECT_EQ(form.findChild<QLineEdit *>("txtBTName")->text(), QString("KV-A410"));
    EXPECT_EQ(form.findChild<QComboBox *>("cmbCodepage")->currentText(), QString("Multilingual(850)"));
    form.findChild<QComboBox *>("cmbDensity")->setCurrentIndex(12);
    // Changing one box sends the whole row anew, so the printer ends up with "192.168.1.77."
    // including the form's final dot.
    form.findChild<QLineEdit *>("txtIP4")->setText("77");
    form.findChild<QLineEdit *>("txtBTName")->setText("Shelf-B");
  });
  EXPECT_EQ(result, QDialog::Accepted);
  const QStringList log = run.logUntilRestart();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.last().startsWith("do \"reset_printer\"")) << log.join('\n').toStdString();
  EXPECT_EQ(run.variable("density"), QString("12"));
  EXPECT_EQ(run.variable("eth_ip"), QString("192.168.1.77."));
  EXPECT_EQ(run.variable("bt_name"), QString("Shelf-B"));
  // Not touched in the window, so it has to come through the round trip with the value it had.
  EXPECT_EQ(run.variable("code_page"), QString("850"));
  EXPECT_TRUE(run.t->messages.shown.isEmpty());
}

TEST(VariableFormsEndToEnd, ZquWithDhcpAndZplReadsWritesAndRestarts) {
  LiveRun run("zqu-dhcp-zpl");
  ASSERT_TRUE(run.start("KV-U410"));
  VariableSettingsForm form(*run.t->ctx, VariableFamily::ZQU);
  const int result = run.exec(form, [&] {
    // The profile speaks ZPL, which gives densities 0 to 30. The 15 checked below is the printer's
    // own value, as this test changes the print mode only.
    EXPECT_EQ(form.findChild<QComboBox *>("cmbDensity")->count(), 31);
    EXPECT_FALSE(form.findChild<QLineEdit *>("txtIP1")->isEnabled());
    form.findChild<QComboBox *>("cmbPrintMode")->setCurrentIndex(2);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  const QStringList log = run.logUntilRestart();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.last().startsWith("do \"reset_printer\"")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("setval \"sw_ribbon\" \"on\""));
  EXPECT_EQ(run.variable("print_mode"), QString("cutter"));
  EXPECT_EQ(run.variable("density"), QString("15"));
  EXPECT_EQ(run.variable("ppl"), QString("zpl"));
  EXPECT_EQ(run.variable("eth_ip"), QString("192.168.1.20"));  // not sent while DHCP is on
}

TEST(VariableFormsEndToEnd, ASettingAnsweredLateIsShownNotReadAndSetLeavesItAlone) {
  // Density answers 700 ms late: its answer must answer nothing else, and Set must not write it.
  LiveRun run("zqa", [](labelsim::Profile &p) {
    p.variables.insert("density", "14");
    // Long enough for the form to give up on density and go on, so the late "14" arrives while
    // other variables are being read.
    p.slowVariables.insert("density", 700);
  });
  ASSERT_TRUE(run.start("KV-A410"));
  // Taken before the form exists, so that the comparison at the end covers both the reading and
  // the setting.
  const QMap<QString, QString> before = run.server.variables();
  VariableSettingsForm form(*run.t->ctx, VariableFamily::ZQA);
  const int result = run.exec(form, [&] {
    EXPECT_EQ(form.findChild<QComboBox *>("cmbDHCP")->currentText(), QString("OFF"));  // not density's "14"
    const QLabel *notRead = form.findChild<QLabel *>("lblNotRead");
    EXPECT_TRUE(notRead->isVisibleTo(&form));
    // The note names the setting by its label in the window, without the label's colon.
    EXPECT_TRUE(notRead->text().contains(form.findChild<QLabel *>("lblDensity")->text().remove(':')))
        << notRead->text().toStdString();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  const QStringList log = run.logUntilRestart();
  for (const QString &line : log) EXPECT_FALSE(line.startsWith("setval \"density\"")) << line.toStdString();
  // Read after the wait for the restart; earlier, some settings might not have been stored yet and
  // would pass as unchanged.
  const QMap<QString, QString> after = run.server.variables();
  // Every other setting went back exactly as the printer answered it.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}
