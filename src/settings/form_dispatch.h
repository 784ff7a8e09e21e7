#pragma once
// Which parameter form serves a printer model: the dispatch lists of the model-list file,
// tested in a fixed order, and for three model groups the printer's firmware version.
#include "printer/block_layouts.h"
#include "settings/variable_rules.h"

#include <QString>
#include <functional>
#include <optional>
#include <span>

class ModelLists;

enum class ParameterForm {
  Kesh_Tavo, C76, U5K, K57M, Qado, F67, ZQA, J58, J58_Vuvedaz, BVM, BVMLum, M73, Kesh, Kesh_Vuvedaz, TZR9,
  TZR9_Vuvedaz, ZQU
};

// The one table of the parameter forms: class, what they edit, and the step before their read.
// The windows' factory (CreateParameterForm) makes the form from this row and its table; the
// class name is the form's object name and the name labelctl shows.
struct ParameterFormInfo {
  ParameterForm form;
  const char *className;                 // "T_frmParaSet_M73"
  std::optional<BlockLayout> layout;     // the block layout of a block form
  std::optional<VariableFamily> family;  // the variable family of a variable-protocol form
  bool probesCommandSet = false;         // asks the printer its command set before reading
};
std::span<const ParameterFormInfo> ParameterForms();
const ParameterFormInfo &FormInfo(ParameterForm form);

// The form class name, e.g. "T_frmParaSet_M73".
QString ParameterFormClassName(ParameterForm form);

// `firmwareAtLeast` is asked only for models in the J58, Rinko and TZR9 lists, with "1.0.0"
// or "1.03.0"; a false answer (also when the printer cannot be asked) picks the customer-edition form.
ParameterForm ChooseParameterForm(const QString &model, const ModelLists &lists,
                                  const std::function<bool(const QString &version)> &firmwareAtLeast);

// Layout used by a parameter form class ("T_frmParaSet_Kesh_Tavo" -> Kesh).
std::optional<BlockLayout> LayoutOfForm(const QString &formClass);
