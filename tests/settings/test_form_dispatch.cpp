/*
 * Checks which parameter form a printer model gets. One test calls the chooser directly, with
 * model lists written for the purpose and a firmware answer supplied by a lambda. The other runs
 * the whole open-form operation over a fake device, where the firmware answer comes from a version
 * query and its reply.
 */
#include "base/data_files.h"
#include "settings/form_dispatch.h"
#include "ops/param_forms.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {
// Model lists over a file of our own.
struct Lists {
  // Members are built in this order: the folder must exist before the reader takes its files, and
  // the lists keep using the reader.
  TempAppFolder app;
  IniReader reader{app.files()};
  ModelLists lists{&reader};
  explicit Lists(const QByteArray &section) {
    app.writeFile("files/PrinterTypeList_Label.ini", "[ParameterSet]\r\n" + section);
    lists.load();
  }
};
}  // namespace

TEST(ChooseParameterForm, TestsTheListsInOrderAndAsksFirmwareOnlyWhereNeeded) {
  // BOTH stands under C76 and M73 to show which list is tried first. The C76 key appears twice,
  // and the BOTH case also shows that the later line does not replace the earlier one; otherwise
  // M73 would be chosen.
  Lists l("C76_ParameterSetting=BOTH,\r\nM73_ParameterSetting=BOTH,M7,\r\nJ58_ParameterSetting=J5,\r\n"
          "Rinko_ParameterSetting=R4,\r\nTZR9_ParameterSetting=Z9,\r\nZQO_ParameterSetting=ZO,\r\n"
          "ZQU_ParameterSetting=ZU,\r\nZQA_ParameterSetting=ZA,ZU,\r\nRinko_NoNetParameterSetting=T2,C7,\r\n"
          "C76_ParameterSetting=C7,\r\n");
  struct Case { const char *model; bool firmware; ParameterForm expected; QStringList asked; };
  const Case cases[] = {
      {"BOTH", true, ParameterForm::C76, {}},  // the earlier step wins
      {"M7", true, ParameterForm::M73, {}},
      {"T2", true, ParameterForm::Kesh_Tavo, {}},
      {"J5", true, ParameterForm::J58, {"1.0.0"}},
      {"J5", false, ParameterForm::J58_Vuvedaz, {"1.0.0"}},
      {"R4", true, ParameterForm::Kesh, {"1.03.0"}},
      {"R4", false, ParameterForm::Kesh_Vuvedaz, {"1.03.0"}},
      {"Z9", true, ParameterForm::TZR9, {"1.0.0"}},
      {"Z9", false, ParameterForm::TZR9_Vuvedaz, {"1.0.0"}},
      {"ZO", true, ParameterForm::BVM, {}},
      {"ZU", true, ParameterForm::ZQA, {}},  // ZQA comes before ZQU
      {"Unknown", true, ParameterForm::BVM, {}},
  };
  for (const Case &c : cases) {
    QStringList asked;
    // Recording each version asked for lets the test fail on a needless or repeated query as well
    // as on a wrong form.
    const ParameterForm f = ChooseParameterForm(c.model, l.lists, [&](const QString &v) {
      asked << v;
      return c.firmware;
    });
    EXPECT_EQ(ParameterFormClassName(f), ParameterFormClassName(c.expected)) << c.model;
    EXPECT_EQ(asked, c.asked) << c.model;
  }
}

TEST(ChooseParameterForm, EveryShippedModelHasAForm) {
  TempAppFolder app;
  TestContext t(app.path());
  t.ctx->Start({"labeltool"}, 1033);
  // A J58 printer that does not answer the version query gets the customer-edition form.
  auto choose = [&](const QString &model) {
    t.ctx->current.PrinterName = model;
    t.ctx->current.SdkModel = "KVJ58";
    MakePrinterObject(*t.ctx);
    const Result<FormChoice> r = t.ctx->RunNow<Result<FormChoice>>(t.ctx->current, ops::OpenParameterForm);
    // A failed operation becomes an empty string, which fails the comparison without reading a
    // missing result.
    return r.ok() ? ParameterFormClassName(r->form) : QString();
  };
  EXPECT_EQ(choose("KV-J580"), QString("T_frmParaSet_J58_Vuvedaz"));
  // Exactly one query has gone out so far, and its silence counted as firmware that is too old.
  EXPECT_EQ(t.devices.writes(), QList<QByteArray>({"ZZZGETVERSION\r\n"}));
  // The reply must be queued before the next call. Its three bytes are the version parts 1, 0 and
  // 0, just enough for the 1.0.0 that a J58 model needs.
  t.devices.reply(QByteArray("\x01\x00\x00", 3));
  EXPECT_EQ(choose("KV-J580"), QString("T_frmParaSet_J58"));
  struct Case { const char *model; const char *form; };
  const Case shipped[] = {{"KV-T200", "Kesh_Tavo"}, {"KV-C760", "C76"}, {"KV-U500", "U5K"}, {"KV-MQA-940", "K57M"},
                          {"KV-Q300", "Qado"},      {"KV-F670", "F67"}, {"KV-A410", "ZQA"}, {"KV-B200", "BVM"},
                          {"KV-O100", "BVM"},       {"KV-L300", "BVMLum"}, {"KV-M730", "M73"}, {"KV-U410", "ZQU"},
                          {"KV-E58", "BVM"}};
  for (const Case &c : shipped)
    EXPECT_EQ(choose(c.model), "T_frmParaSet_" + QString(c.form)) << c.model;
}
