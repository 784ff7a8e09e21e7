#pragma once
// Makes the parameter form that the dispatch chose.
#include "settings/form_dispatch.h"

#include <QDialog>
#include <memory>

class AppContext;

std::unique_ptr<QDialog> CreateParameterForm(ParameterForm form, AppContext &ctx, QWidget *parent);
