/*
 * Picks the parameter form for a printer model by testing the model lists one after another, and
 * turns the choice into a class name. The second overload supplies the context's lists and a
 * firmware query to the first.
 */
#include "paraset/form_dispatch.h"

#include "app/app_context.h"
#include "app/data_files.h"
#include "protocol/variable_protocol.h"

QString ParameterFormClassName(ParameterForm form) {
  // Indexed by the enum's value, so the names must stay in the order of ParameterForm.
  static const char *names[] = {"Kesh_Tavo", "C76",  "U5K",    "K57M", "Qado",         "F67",
                                "ZQA",       "J58",  "J58_Vuvedaz", "BVM", "BVMLum",   "M73",
                                "Kesh",      "Kesh_Vuvedaz", "TZR9", "TZR9_Vuvedaz", "ZQU"};
  return QStringLiteral("T_frmParaSet_") + QLatin1String(names[static_cast<int>(form)]);
}

ParameterForm ChooseParameterForm(const QString &model, const ModelLists &lists,
                                  const std::function<bool(const QString &)> &firmwareAtLeast) {
  auto in = [&](const char *key) { return lists.contains(QLatin1String(key), model); };
  using F = ParameterForm;
  // The first list that holds the model wins, so the order matters for a model in several. The
  // firmware is asked only after a list has matched, sparing other models the query.
  if (in("Rinko_NoNetParameterSetting")) return F::Kesh_Tavo;
  if (in("C76_ParameterSetting")) return F::C76;
  if (in("U5K_ParameterSetting")) return F::U5K;
  if (in("K57M_ParameterSetting")) return F::K57M;
  if (in("Qado_ParameterSetting")) return F::Qado;
  if (in("F67_ParameterSetting")) return F::F67;
  if (in("ZQA_ParameterSetting")) return F::ZQA;
  if (in("J58_ParameterSetting")) return firmwareAtLeast("1.0.0") ? F::J58 : F::J58_Vuvedaz;
  if (in("BVM_ParameterSetting") || in("ZQO_ParameterSetting")) return F::BVM;
  if (in("BVMLum_ParameterSetting")) return F::BVMLum;
  if (in("M73_ParameterSetting")) return F::M73;
  if (in("Rinko_ParameterSetting")) return firmwareAtLeast("1.03.0") ? F::Kesh : F::Kesh_Vuvedaz;
  if (in("TZR9_ParameterSetting")) return firmwareAtLeast("1.0.0") ? F::TZR9 : F::TZR9_Vuvedaz;
  if (in("ZQU_ParameterSetting")) return F::ZQU;
  // A model in none of the lists gets the BVM form.
  return F::BVM;
}

ParameterForm ChooseParameterForm(AppContext &ctx, const QString &model) {
  return ChooseParameterForm(model, ctx.modelLists,
                             [&ctx](const QString &version) { return IsFirmwareAtLeast(ctx, version); });
}
