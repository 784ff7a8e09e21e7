#pragma once
// Whether a window shows its texts whole: every visible label, button, group title, edit box
// and drop-down list is measured with its own font against the room its style gives the text,
// and lies whole inside the group or window that holds it.
#include <QStringList>

class QWidget;

// One line per control whose text does not fit: "lblBaudrate: 'Baud rate:' needs 61 px, has 40".
// Drop-down lists are measured with their current entry and their longest entry: in the closed
// box, or, for a box at the width it is bounded to, in the open list.
QStringList TextsThatDoNotFit(QWidget *window);
