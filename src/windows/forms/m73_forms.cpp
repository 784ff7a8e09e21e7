/*
 * Ties each form class of this layout to its table; the constructors do nothing else, so behaviour
 * is changed in the table or in BlockForm.
 */
#include "windows/forms/m73_forms.h"

#include "settings/form_tables.h"

namespace {
// BlockForm stores a reference to this table, so it must live longer than the window. The pointer
// is not checked: pass only forms that have a block table.
const blockform::FormSpec &tableOf(ParameterForm form) { return *blockform::BlockFormSpec(form); }
}  // namespace

using F = ParameterForm;
T_frmParaSet_M73::T_frmParaSet_M73(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::M73), parent) {}
T_frmParaSet_U5K::T_frmParaSet_U5K(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::U5K), parent) {}
T_frmParaSet_F67::T_frmParaSet_F67(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::F67), parent) {}
T_frmParaSet_Qado::T_frmParaSet_Qado(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::Qado), parent) {}
T_frmParaSet_K57M::T_frmParaSet_K57M(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::K57M), parent) {}
T_frmParaSet_BVMLum::T_frmParaSet_BVMLum(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::BVMLum), parent) {}
T_frmParaSet_TZR9_Vuvedaz::T_frmParaSet_TZR9_Vuvedaz(AppContext &ctx, QWidget *parent)
    : BlockForm(ctx, tableOf(F::TZR9_Vuvedaz), parent) {}
T_frmParaSet_TZR9::T_frmParaSet_TZR9(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::TZR9), parent) {}
