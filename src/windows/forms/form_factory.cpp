#include "windows/forms/form_factory.h"

#include "windows/forms/bvm_kesh_j58_forms.h"
#include "windows/forms/m73_forms.h"
#include "windows/forms/variable_forms.h"

std::unique_ptr<QDialog> CreateParameterForm(ParameterForm form, AppContext &ctx, QWidget *parent) {
  using F = ParameterForm;
  switch (form) {
    case F::M73: return std::make_unique<T_frmParaSet_M73>(ctx, parent);
    case F::U5K: return std::make_unique<T_frmParaSet_U5K>(ctx, parent);
    case F::F67: return std::make_unique<T_frmParaSet_F67>(ctx, parent);
    case F::Qado: return std::make_unique<T_frmParaSet_Qado>(ctx, parent);
    case F::K57M: return std::make_unique<T_frmParaSet_K57M>(ctx, parent);
    case F::BVMLum: return std::make_unique<T_frmParaSet_BVMLum>(ctx, parent);
    case F::TZR9: return std::make_unique<T_frmParaSet_TZR9>(ctx, parent);
    case F::TZR9_Vuvedaz: return std::make_unique<T_frmParaSet_TZR9_Vuvedaz>(ctx, parent);
    case F::ZQA: return std::make_unique<T_frmParaSet_ZQA>(ctx, parent);
    case F::ZQU: return std::make_unique<T_frmParaSet_ZQU>(ctx, parent);
    case F::BVM: return std::make_unique<T_frmParaSet_BVM>(ctx, parent);
    case F::Kesh: return std::make_unique<T_frmParaSet_Kesh>(ctx, parent);
    case F::Kesh_Vuvedaz: return std::make_unique<T_frmParaSet_Kesh_Vuvedaz>(ctx, parent);
    case F::Kesh_Tavo: return std::make_unique<T_frmParaSet_Kesh_Tavo>(ctx, parent);
    case F::C76: return std::make_unique<T_frmParaSet_C76>(ctx, parent);
    case F::J58: return std::make_unique<T_frmParaSet_J58>(ctx, parent);
    case F::J58_Vuvedaz: return std::make_unique<T_frmParaSet_J58_Vuvedaz>(ctx, parent);
  }
  return nullptr;
}
