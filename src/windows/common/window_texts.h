#pragma once
// Applies the language of the run to a window: its title from the window key + "_Caption",
// each captioned control's text from the window key + "_" + its object name, with per-window
// exceptions, then the language's font.
#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;
class Language;
class MessageService;
struct FontSpec;

struct WindowTextRules {
  QString windowKey;
  // objectName -> key to use instead of windowKey_objectName; an empty key leaves the
  // control's text as it is (set by the window itself).
  QHash<QString, QString> exceptions;
  // Title key instead of windowKey + "_Caption" (empty: the default).
  QString titleKey;
};

// Every key that ApplyWindowTexts looks up for this window.
QStringList WindowTextKeys(QWidget *window, const WindowTextRules &rules);
void ApplyWindowTexts(QWidget *window, const WindowTextRules &rules, const Language &language);

// Sets the language's face, size and character set on the window and its captioned controls.
// A size or character set that is not an integer is reported and the font is left as it is.
void ApplyFormFont(QWidget *window, const FontSpec &font, MessageService &messages);
