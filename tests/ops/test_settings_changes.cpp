// What a variable-form set or restore writes, decided before anything is sent, and the words
// each refusal has in the language file.
#include "ops/settings_changes.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

struct SettingsChanges : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  VariableFormContext context;
  QList<VariableField> fields;
  QMap<QString, std::optional<QString>> replies;

  void SetUp() override {
    t = std::make_unique<TestContext>(app.path());
    t->ctx->Start({"labeltool"}, 1033);
    context = ContextAfterRead(VariableFamily::ZQU, "KV-U410", t->ctx->modelLists, QString("tsc"));
    fields = VariableFields(context);
    replies = {{"density", "8"},       {"eth_dhcp", "on"},         {"eth_ip", "192.168.1.20"},
               {"heat_adj", "-5"},     {"bt_name", "MyPrn"},       {"speed", std::nullopt}};
  }
  QString words(const Failure &f) const { return t->ctx->FailureWords(f); }
  SettingsBackup backup(const QStringList &body, const QStringList &notRead = {}) const {
    return *ParseBackup(BackupText({"KV-U410", "ZQU", "ZQU", {}, body, notRead}), "b.bak");
  }
};

}  // namespace

// Each refusal of a value given by name, in the English the command line has always shown.
TEST_F(SettingsChanges, SetRefusalsAreLanguageKeysThatReadAsBefore) {
  const struct {
    QList<std::pair<QString, QString>> set;
    QString key, english;
  } cases[] = {
      {{{"Nope", "1"}}, "_Var_NoSetting", "the ZQU form has no setting Nope; its settings: "},
      {{{"Density", "99"}}, "_Var_TakesOneOf", "Density takes one of 0, 1, 2"},
      {{{"IP", "10.0.0"}}, "_Var_TakesAddress", "IP takes an address a.b.c.d of numbers 0-255, not \"10.0.0\""},
      {{{"IP", "10.0.0.7"}}, "_Var_AddressNeedsDhcpOff", "IP is written only while DHCP is off, as the form writes it"},
      {{{"BTName", "a\"b"}}, "_Err_LineShape", "BTName: The value must not contain double quotes"},
      {{{"BTPWD", "abcde"}}, "FormParaSet_MSGTooLong", "BTPWD: 'abcde' is longer than 4 characters."},
  };
  for (const auto &c : cases) {
    VariableFormContext after;
    const auto planned = ops::PlanVariableSet("ZQU", fields, context, replies, c.set, &after);
    const auto *refused = std::get_if<Failure>(&planned);
    ASSERT_TRUE(refused) << c.key.toStdString();
    EXPECT_EQ(refused->cause, Failure::Cause::Invalid);
    EXPECT_EQ(refused->key, c.key);
    EXPECT_TRUE(words(*refused).startsWith(c.english)) << words(*refused).toStdString();
  }
}

// The DHCP setting of the same command decides whether an address is written.
TEST_F(SettingsChanges, AnAddressIsWrittenWhenTheSameCommandTurnsDhcpOff) {
  VariableFormContext after;
  const auto planned = ops::PlanVariableSet("ZQU", fields, context, replies, {{"IP", "10.0.0.7"}, {"DHCP", "off"}}, &after);
  ASSERT_TRUE(std::holds_alternative<QList<VariableWrite>>(planned)) << words(std::get<Failure>(planned)).toStdString();
  const auto writes = std::get<QList<VariableWrite>>(planned);
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[0], (VariableWrite{"eth_ip", "10.0.0.7.", false}));
}

// A restore writes what differs, as it was read; it leaves and names what it must not write, and
// never writes a value the backup does not hold.
TEST_F(SettingsChanges, RestoreWritesWhatDiffersAndSaysWhyItSkipsTheRest) {
  const auto plan = ops::PlanVariableRestore(
      VariableFamily::ZQU, fields, replies,
      backup({"var.density=8", "var.heat_adj=", "var.bt_name=Bad\tName", "var.eth_ip=10.0.0.7", "var.speed=6",
              "var.print_mode=Peel"},
             {"var.com_baud"}));
  QStringList skipped;
  for (const Failure &f : plan.skipped) {
    EXPECT_EQ(f.cause, Failure::Cause::Refused);
    skipped << words(f);
  }
  EXPECT_EQ(skipped, QStringList({"BTName (bt_name): The value must not contain double quotes, line breaks or other control characters",
                                  "IP (eth_ip): written only while DHCP is off",
                                  "HeatAdj (heat_adj): empty in the backup",
                                  "BaudRate (com_baud): not read when the backup was saved"}))
      << skipped.join("\n").toStdString();
  // Density is the same; speed was not read from the printer, so it is written, without a before.
  EXPECT_EQ(plan.writes, (QList<VariableWrite>{{"speed", "6", true}, {"print_mode", "Peel", true}}));
  ASSERT_EQ(plan.changes.size(), 2);
  EXPECT_EQ(plan.changes[0].label, "PrintSpeed (speed)");
  EXPECT_FALSE(plan.changes[0].before);
  // With DHCP off in the backup, the address goes back with it.
  const auto off = ops::PlanVariableRestore(VariableFamily::ZQU, fields, replies, backup({"var.eth_dhcp=off", "var.eth_ip=10.0.0.7"}));
  EXPECT_TRUE(off.skipped.isEmpty());
  EXPECT_EQ(off.writes, (QList<VariableWrite>{{"eth_dhcp", "off", true}, {"eth_ip", "10.0.0.7", true}}));
}

TEST_F(SettingsChanges, ApplyComparesOnlyWithValuesReadAndReadBackForgivesTheAddressDot) {
  const QList<VariableWrite> planned = {{"density", "8", false}, {"heat_adj", "3", false}, {"speed", "6", false}};
  const auto plan = ops::PlanVariableApply(fields, planned, replies);
  EXPECT_FALSE(plan.refused);
  EXPECT_EQ(plan.writes, (QList<VariableWrite>{{"heat_adj", "3", false}}));
  EXPECT_EQ(plan.notRead, QStringList({"PrintSpeed"}));
  // A setting the printer was not asked refuses the whole.
  QMap<QString, std::optional<QString>> noBluetooth = replies;
  noBluetooth.remove("bt_name");
  const auto refused = ops::PlanVariableApply(fields, {{"bt_name", "X", true}}, noBluetooth);
  ASSERT_TRUE(refused.refused);
  EXPECT_EQ(words(*refused.refused), "BTName is not asked on this printer (it has no Bluetooth)");

  const QList<VariableWrite> writes = {{"eth_ip", "10.0.0.7.", false}, {"bt_name", "MyPrn", true}, {"print_mode", "Peel", false}};
  auto read = [](const char *variable, const char *value) {
    return VariableReply{variable, VariableAnswer{VariableAnswer::State::Read, value}};
  };
  const auto back = ops::CheckVariableReadBack(writes, {read("eth_ip", "10.0.0.7"), read("bt_name", "myprn"), read("print_mode", "peel")});
  ASSERT_EQ(back.size(), 3);
  EXPECT_TRUE(back[0].kept);
  EXPECT_FALSE(back[1].kept);  // sent as typed: the printer must keep the letter case
  EXPECT_TRUE(back[2].kept);   // sent lower-cased
  EXPECT_EQ(words(ops::NotKeptFailure(back[1], "BTName")), "BTName is \"myprn\", not \"MyPrn\"");
  const auto none = ops::CheckVariableReadBack(writes, {});
  EXPECT_FALSE(none[0].now);
  EXPECT_FALSE(none[0].kept);
  EXPECT_EQ(words(ops::NotKeptFailure(none[0], "IP")), "IP was not read back");
}
