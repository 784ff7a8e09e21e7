#pragma once
// Which function buttons the main window shows for a printer, in the slot order of its
// two-column grid (slot n: row n / 2, column n % 2), for its two layouts: the normal one and the
// service (dealer) layout, which also reaches the file manager, the label-sensor graph, the
// command console and the firmware update. A button that is not shown takes no slot.
#include <QList>
#include <QString>
#include <functional>

enum class MainLayout { Normal, Service };

struct FunctionButtonState {
  QString name;  // the button's object name
  bool shown = true;
  bool enabled = true;
  bool operator==(const FunctionButtonState &) const = default;
};

// Every function button the layout places in its grid, in slot order; `inList(key)` tells whether
// the selected printer is in the model list of that key; `tspl` whether it speaks TSPL as far as
// is known (the template manager's button). The normal layout keeps its extra buttons (btnDFU,
// btnCommandTest, btnLabelSensorPrintImage, Button2, btnTemplateManager) out of the grid, hidden.
QList<FunctionButtonState> FunctionButtons(MainLayout layout, const std::function<bool(const QString &)> &inList,
                                           bool tspl);

// Rows the shown buttons need.
int FunctionGridRows(const QList<FunctionButtonState> &buttons);
