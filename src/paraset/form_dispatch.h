#pragma once
// Which parameter form serves a printer model: the dispatch lists of the model-list file,
// tested in a fixed order, and for three model groups the printer's firmware version.
#include <QString>
#include <functional>

class ModelLists;
class AppContext;

enum class ParameterForm {
  Kesh_Tavo, C76, U5K, K57M, Qado, F67, ZQA, J58, J58_Vuvedaz, BVM, BVMLum, M73, Kesh, Kesh_Vuvedaz, TZR9,
  TZR9_Vuvedaz, ZQU
};

// The form class name, e.g. "T_frmParaSet_M73".
QString ParameterFormClassName(ParameterForm form);

// `firmwareAtLeast` is asked only for models in the J58, Rinko and TZR9 lists, with "1.0.0"
// or "1.03.0"; a false answer (also when the printer cannot be asked) picks the customer-edition form.
ParameterForm ChooseParameterForm(const QString &model, const ModelLists &lists,
                                  const std::function<bool(const QString &version)> &firmwareAtLeast);
// The same, asking the current printer through its session.
ParameterForm ChooseParameterForm(AppContext &ctx, const QString &model);
