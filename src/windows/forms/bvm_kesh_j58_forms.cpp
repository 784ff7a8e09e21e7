/*
 * Builds the block forms by handing each constructor's table to its base class, which does the
 * reading, showing and writing. What is added here is a layout step for the J58 forms: it looks up
 * the stop-print caption, sets its width by language and tightens the row that holds it. That step
 * works on finished widgets, so the form has to be built before it runs.
 */
#include "windows/forms/bvm_kesh_j58_forms.h"

#include "ops/app_context.h"
#include "settings/form_tables.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

using namespace blockform;
using F = ParameterForm;

namespace {

// Dereferenced unchecked, so `form` must have a block table, which must outlive the window because
// BlockForm keeps a reference.
const FormSpec &tableOf(ParameterForm form) { return *BlockFormSpec(form); }

// The row layout that holds `w`, searched through the form's nested layouts.
QBoxLayout *rowOf(QLayout *layout, QWidget *w) {
  // Items that are widgets or spacers have no layout, so null ends this branch of the search.
  if (!layout) return nullptr;
  if (layout->indexOf(w) >= 0) return qobject_cast<QBoxLayout *>(layout);
  for (int i = 0; i < layout->count(); ++i)
    if (QBoxLayout *found = rowOf(layout->itemAt(i)->layout(), w)) return found;
  return nullptr;
}

}  // namespace

T_frmParaSet_BVM::T_frmParaSet_BVM(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::BVM), parent) {}

T_frmParaSet_Kesh::T_frmParaSet_Kesh(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::Kesh), parent) {}
T_frmParaSet_Kesh_Vuvedaz::T_frmParaSet_Kesh_Vuvedaz(AppContext &ctx, QWidget *parent)
    : BlockForm(ctx, tableOf(F::Kesh_Vuvedaz), parent) {}
T_frmParaSet_Kesh_Tavo::T_frmParaSet_Kesh_Tavo(AppContext &ctx, QWidget *parent)
    : BlockForm(ctx, tableOf(F::Kesh_Tavo), parent) {}
T_frmParaSet_C76::T_frmParaSet_C76(AppContext &ctx, QWidget *parent) : BlockForm(ctx, tableOf(F::C76), parent) {}
T_frmParaSet_J58::T_frmParaSet_J58(AppContext &ctx, QWidget *parent) : J58FormBase(ctx, tableOf(F::J58), parent) {}
T_frmParaSet_J58_Vuvedaz::T_frmParaSet_J58_Vuvedaz(AppContext &ctx, QWidget *parent)
    : J58FormBase(ctx, tableOf(F::J58_Vuvedaz), parent) {}

void J58FormBase::ModelSteps() {
  // The English caption needs the wider label; the box and its note follow 5 pixels apart.
  auto *caption = child<QLabel>("lblStopPrint1");
  if (!caption) return;
  caption->setFixedWidth(ctx_.language.id() == "1033" ? 108 : 65);
  caption->setWordWrap(true);
  if (QBoxLayout *row = rowOf(layout(), caption)) row->setSpacing(5);
}
