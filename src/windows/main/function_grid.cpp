#include "windows/main/function_grid.h"

QList<FunctionButtonState> FunctionButtons(MainLayout layout, const std::function<bool(const QString &)> &inList,
                                           bool tspl) {
  const bool noLearn = inList(QStringLiteral("NIsbtnStartLearn"));
  const bool fonts = inList(QStringLiteral("IsbtnDLF")) || inList(QStringLiteral("x1"));
  if (layout == MainLayout::Normal) {
    // The seven fixed buttons keep their places; auto-learn stays visible when it cannot be used.
    return {{"btnPrinterInformation"}, {"btnPrintText"},     {"btnPrintConfigInfo"},
            {"btnStartLearn", true, !noLearn},             {"btnParameterSetting"}, {"btnModelTest"},
            {"btnFactorySetting"},     {"Button1", fonts}};
  }
  return {
      {"btnPrinterInformation"},
      {"btnPrintText"},
      {"btnPrintConfigInfo"},
      {"btnParameterSetting"},
      {"btnModelTest"},
      {"btnFactorySetting"},
      {"btnStartLearn", !noLearn},
      {"Button1", fonts},
      {"Button2", inList(QStringLiteral("IsbtnDLFile"))},
      {"btnLabelSensorPrintImage", inList(QStringLiteral("IsbtnLabelSensorPrintImage"))},
      {"btnCommandTest"},
      {"btnDFU"},
      // TSPL memories belong to printers that speak TSPL; a variable-protocol printer's command
      // set is unknown until it is asked, so it never shows the template manager.
      {"btnTemplateManager", tspl && !inList(QStringLiteral("GDS"))},
  };
}

int FunctionGridRows(const QList<FunctionButtonState> &buttons) {
  int shown = 0;
  for (const FunctionButtonState &b : buttons) shown += b.shown;
  return shown / 2 + shown % 2;
}
