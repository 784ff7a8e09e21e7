/*
 * Chooses the window class by whether the form's entry names a variable family; without one, a
 * BlockForm runs the form's table.
 */
#include "windows/forms/form_factory.h"

#include "windows/forms/block_form.h"
#include "windows/forms/variable_forms.h"

std::unique_ptr<QDialog> CreateParameterForm(ParameterForm form, AppContext &ctx, QWidget *parent) {
  if (const std::optional<VariableFamily> family = FormInfo(form).family)
    return std::make_unique<VariableSettingsForm>(ctx, *family, parent);
  return std::make_unique<BlockForm>(ctx, *blockform::BlockFormSpec(form), parent);
}
