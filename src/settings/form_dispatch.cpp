/*
 * Holds the table of parameter forms and picks the form for a printer model. ChooseParameterForm
 * turns a model into an enumerator by testing the model lists in turn; FormInfo then finds the row
 * for it, and ParameterFormClassName takes the class name from that row. LayoutOfForm goes the
 * other way, from a class name to its block layout.
 */
#include "settings/form_dispatch.h"

#include "base/data_files.h"

std::span<const ParameterFormInfo> ParameterForms() {
  using F = ParameterForm;
  using L = BlockLayout;
  // The table is static because the returned span only points at it. Each row fills either the
  // layout or the variable family and leaves the other empty with {}.
  static const ParameterFormInfo table[] = {
      {F::Kesh_Tavo, "T_frmParaSet_Kesh_Tavo", L::Kesh, {}},
      {F::C76, "T_frmParaSet_C76", L::J58, {}},
      {F::U5K, "T_frmParaSet_U5K", L::M73, {}},
      {F::K57M, "T_frmParaSet_K57M", L::M73, {}},
      {F::Qado, "T_frmParaSet_Qado", L::M73, {}},
      {F::F67, "T_frmParaSet_F67", L::M73, {}},
      {F::ZQA, "T_frmParaSet_ZQA", {}, VariableFamily::ZQA},
      {F::J58, "T_frmParaSet_J58", L::J58, {}},
      {F::J58_Vuvedaz, "T_frmParaSet_J58_Vuvedaz", L::J58, {}},
      {F::BVM, "T_frmParaSet_BVM", L::BVM, {}, true},
      {F::BVMLum, "T_frmParaSet_BVMLum", L::M73, {}},
      {F::M73, "T_frmParaSet_M73", L::M73, {}},
      {F::Kesh, "T_frmParaSet_Kesh", L::Kesh, {}},
      {F::Kesh_Vuvedaz, "T_frmParaSet_Kesh_Vuvedaz", L::Kesh, {}},
      {F::TZR9, "T_frmParaSet_TZR9", L::M73, {}},
      {F::TZR9_Vuvedaz, "T_frmParaSet_TZR9_Vuvedaz", L::M73, {}},
      {F::ZQU, "T_frmParaSet_ZQU", {}, VariableFamily::ZQU},
  };
  return table;
}

const ParameterFormInfo &FormInfo(ParameterForm form) {
  for (const ParameterFormInfo &info : ParameterForms())
    if (info.form == form) return info;
  return ParameterForms().front();  // every enumerator has a row; a test holds it
}

QString ParameterFormClassName(ParameterForm form) { return QString::fromLatin1(FormInfo(form).className); }

// The first list that holds the model decides, so the order of the tests is part of the result: a
// model in both the J58 and the M73 list gets a J58 form. Moving a line can change the form of
// such a model.
ParameterForm ChooseParameterForm(const QString &model, const ModelLists &lists,
                                  const std::function<bool(const QString &)> &firmwareAtLeast) {
  auto in = [&](const char *key) { return lists.contains(QLatin1String(key), model); };
  using F = ParameterForm;
  if (in("Rinko_NoNetParameterSetting")) return F::Kesh_Tavo;
  if (in("C76_ParameterSetting")) return F::C76;
  if (in("U5K_ParameterSetting")) return F::U5K;
  if (in("K57M_ParameterSetting")) return F::K57M;
  if (in("Qado_ParameterSetting")) return F::Qado;
  if (in("F67_ParameterSetting")) return F::F67;
  if (in("ZQA_ParameterSetting")) return F::ZQA;
  // The firmware question comes after the list test, so other models do not cause it to be asked.
  if (in("J58_ParameterSetting")) return firmwareAtLeast("1.0.0") ? F::J58 : F::J58_Vuvedaz;
  if (in("BVM_ParameterSetting") || in("ZQO_ParameterSetting")) return F::BVM;
  if (in("BVMLum_ParameterSetting")) return F::BVMLum;
  if (in("M73_ParameterSetting")) return F::M73;
  if (in("Rinko_ParameterSetting")) return firmwareAtLeast("1.03.0") ? F::Kesh : F::Kesh_Vuvedaz;
  if (in("TZR9_ParameterSetting")) return firmwareAtLeast("1.0.0") ? F::TZR9 : F::TZR9_Vuvedaz;
  if (in("ZQU_ParameterSetting")) return F::ZQU;
  // A model in none of the lists still gets a form, so callers need no case for "not found".
  return F::BVM;
}

std::optional<BlockLayout> LayoutOfForm(const QString &formClass) {
  // The comparison is exact, case included. An empty result has two meanings: the class name is
  // unknown, or its form has no block layout, as with T_frmParaSet_ZQA.
  for (const ParameterFormInfo &info : ParameterForms())
    if (formClass == QLatin1String(info.className)) return info.layout;
  return std::nullopt;
}
